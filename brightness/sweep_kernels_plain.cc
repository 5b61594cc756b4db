// The plain sweep kernel: runs anywhere, and is the rule the others match.
#include "brightness/sweep_kernel_variants_internal.h"

namespace brightness::internal {

void MapRunPlain(std::span<uint8_t> run, const ByteTable& table, size_t bytes_per_pixel) {
  if (bytes_per_pixel == 3) {
    for (uint8_t& byte : run) byte = table[byte];
    return;
  }
  for (size_t i = 0; i + bytes_per_pixel <= run.size(); i += bytes_per_pixel) {
    for (size_t k = 0; k < 3; ++k) run[i + k] = table[run[i + k]];
  }
}

void MapBlockPlain(const RunBlock& block, const ByteTable& table) {
  const auto c = static_cast<size_t>(block.bytes_per_pixel);
  for (size_t r = 0; r < block.rows; ++r) {
    PrefetchRunAhead(block, r);
    MapRunPlain(block.bytes.subspan(r * block.stride, block.run_bytes), table, c);
  }
}

}  // namespace brightness::internal
