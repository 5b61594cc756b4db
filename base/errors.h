// The error base class that every layer of the program raises and catches:
// each failure is an Error, whose message is written for the user who will
// read it in a message box.
#ifndef BASE_ERRORS_H_
#define BASE_ERRORS_H_

#include <stdexcept>

namespace base {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace base

#endif  // BASE_ERRORS_H_
