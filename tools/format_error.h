// The error raised when the bytes of a picture or icon file do not follow
// its format, or do not have the facts the program's assets must have.
#ifndef TOOLS_FORMAT_ERROR_H_
#define TOOLS_FORMAT_ERROR_H_

#include "brightness/errors.h"

namespace brightness::assets {

class FormatError : public Error {
 public:
  using Error::Error;
};

}  // namespace brightness::assets

#endif  // TOOLS_FORMAT_ERROR_H_
