// Whole-file reads and writes of raw bytes, failing loudly with FormatError
// rather than leaving a short or missing file unnoticed.
#ifndef TOOLS_FILE_BYTES_H_
#define TOOLS_FILE_BYTES_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brightness::assets {

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// Replaces the file's contents with `bytes`.
void WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace brightness::assets

#endif  // TOOLS_FILE_BYTES_H_
