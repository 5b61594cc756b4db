// Whole-file reads and writes of raw bytes, failing loudly with FormatError
// rather than leaving a short or missing file unnoticed.
#ifndef ASSETS_FILE_BYTES_H_
#define ASSETS_FILE_BYTES_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace assets {

[[nodiscard]] std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Replaces the file's contents with `bytes`.
void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace assets

#endif  // ASSETS_FILE_BYTES_H_
