// Sources of random bytes: the outcome type they report, the callable the
// generator is seeded from, and the fill rule of the system source (chunking
// and fallback) as logic over two injectable primitives, so the rule can be
// tested without the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/result.hpp"

namespace vx {

// Outcome of filling a buffer: success, or the operating system's error code.
using RandomStatus = Result<void, std::uint32_t>;

// Fills the whole span with random bytes, or reports why it could not. On
// failure the span's contents are unspecified. A plain function, not a
// std::function: the generator that keeps it is a function-local static
// and must stay trivially destructible (see chacha12.hpp).
using SeedSource = RandomStatus (*)(std::span<std::uint8_t>);

// The system source's rule. The buffer is requested in pieces of at most
// `max_piece` bytes (the primitives take a 32-bit length), in order. For each
// piece `primary(ptr, len)` returns an NTSTATUS; only a status of error
// severity (both top bits set) counts as a failure, and then
// `fallback(ptr, len)` (true on success) is asked for the same piece. When
// both fail the fill stops with the primary's status, top bit cleared, as the
// error code: that keeps it clear of the range of internal error codes and,
// since bit 30 stays set, never zero.
template <class Primary, class Fallback>
RandomStatus fill_in_pieces(std::span<std::uint8_t> buf, Primary&& primary, Fallback&& fallback,
                            std::size_t max_piece = 0xFFFFFFFFu) {
  std::uint8_t* p = buf.data();
  std::size_t left = buf.size();
  while (left != 0) {
    const std::size_t n = left < max_piece ? left : max_piece;
    const auto len = static_cast<std::uint32_t>(n);
    const auto status = static_cast<std::uint32_t>(primary(p, len));
    if ((status >> 30) == 3u && !fallback(p, len)) {
      return RandomStatus(status & 0x7FFFFFFFu);
    }
    p += n;
    left -= n;
  }
  return RandomStatus();
}

}  // namespace vx
