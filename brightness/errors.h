// The errors of the brightness core and the changes built on it: a number
// that does not fit, and pixels that an operation cannot handle.
#ifndef BRIGHTNESS_ERRORS_H_
#define BRIGHTNESS_ERRORS_H_

#include <string>

#include "base/errors.h"

namespace brightness {

// A number that does not fit where it must be stored: a brightness beyond
// single precision, a table entry beyond 32 bits, a bound beyond 32 bits.
class OverflowError : public base::Error {
 public:
  using base::Error::Error;
};

// A brightness whose levels cannot be computed: a number too large for
// single precision, or a factor whose levels do not fit 32 bits. Its side
// says which way the number went too far, so that a message can say it in
// the user's words.
class BrightnessRangeError : public OverflowError {
 public:
  enum class Side { kTooLarge, kTooFarBelowZero };

  // `first_level` is the table entry at which building stopped, or -1 when
  // the number could not be read into single precision at all.
  BrightnessRangeError(const std::string& message, Side side, int first_level)
      : OverflowError(message), side_(side), first_level_(first_level) {}

  Side side() const { return side_; }
  int first_level() const { return first_level_; }

 private:
  Side side_;
  int first_level_;
};

// An operation asked of pixels it cannot handle, such as a pixel of fewer
// than three bytes, refused before any byte is touched.
class UnsupportedPixelsError : public base::Error {
 public:
  using base::Error::Error;
};

}  // namespace brightness

#endif  // BRIGHTNESS_ERRORS_H_
