// The error raised when the bytes of a picture or icon file do not follow
// its format, or do not have the facts the program's assets must have.
#ifndef ASSETS_FORMAT_ERROR_H_
#define ASSETS_FORMAT_ERROR_H_

#include "base/errors.h"

namespace assets {

class FormatError : public base::Error {
 public:
  using base::Error::Error;
};

}  // namespace assets

#endif  // ASSETS_FORMAT_ERROR_H_
