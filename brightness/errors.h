// The program's error hierarchy: every failure it raises is an Error, whose
// message is written for the user who will read it in a message box.
#ifndef BRIGHTNESS_ERRORS_H_
#define BRIGHTNESS_ERRORS_H_

#include <stdexcept>
#include <string>

namespace brightness {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number that does not fit where it must be stored: a brightness beyond
// single precision, a table entry beyond 32 bits, a bound beyond 32 bits.
class OverflowError : public Error {
 public:
  using Error::Error;
};

// An operation asked of pixels it cannot handle, such as a pixel of fewer
// than three bytes, refused before any byte is touched.
class UnsupportedPixelsError : public Error {
 public:
  using Error::Error;
};

}  // namespace brightness

#endif  // BRIGHTNESS_ERRORS_H_
