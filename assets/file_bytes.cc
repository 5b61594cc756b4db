/*
 * Moves a whole file between disk and memory in binary mode, so no newline translation alters the
 * bytes.
 */
#include "assets/file_bytes.h"

#include <fstream>
#include <iterator>

#include "assets/format_error.h"

namespace assets {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError("cannot open " + path);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw FormatError("cannot read " + path);
  return bytes;
}

void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late error such as a full disk reaches the check below, as
  // does a failed open.
  out.close();
  if (!out) throw FormatError("cannot write " + path);
}

}  // namespace assets
