#include "core/unicode.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vx {
namespace {

struct PlaneRange {
  std::uint16_t first;
  std::uint16_t last;
};

// A set of code points as inclusive ranges within planes (the generator's
// layout, unicode_tables.inc): the ranges of plane p are
// ranges[plane_start[p]] up to ranges[plane_start[p + 1]], sorted.
template <std::size_t N>
struct PlaneRanges {
  std::uint16_t plane_start[18];
  PlaneRange ranges[N];
};

#include "core/unicode_tables.inc"

// cp at most U+10FFFF.
template <std::size_t N>
bool in_ranges(const PlaneRanges<N>& set, char32_t cp) {
  const std::size_t plane = cp >> 16;
  const PlaneRange* begin = set.ranges + set.plane_start[plane];
  const PlaneRange* end = set.ranges + set.plane_start[plane + 1];
  const std::uint16_t low = static_cast<std::uint16_t>(cp & 0xFFFF);
  // First range that starts after cp; the one before it is the only
  // candidate that can hold cp.
  const PlaneRange* after =
      std::upper_bound(begin, end, low, [](std::uint16_t c, const PlaneRange& r) { return c < r.first; });
  return after != begin && low <= (after - 1)->last;
}

}  // namespace

bool is_printable(char32_t cp) {
  // The table lists U+0020 (category Zs), but a plain space is shown as
  // itself; settle all of ASCII here.
  if (cp < 0x80) return cp >= 0x20 && cp < 0x7F;
  if (cp > 0x10FFFF) return false;
  return !in_ranges(NOT_PRINTABLE, cp);
}

bool is_grapheme_extend(char32_t cp) {
  // Every text is tested character by character when it is quoted; most of
  // them are ASCII, which the table starts well above.
  static_assert(GRAPHEME_EXTEND.plane_start[1] > 0 && GRAPHEME_EXTEND.ranges[0].first >= 0x80);
  if (cp < 0x80 || cp > 0x10FFFF) return false;
  return in_ranges(GRAPHEME_EXTEND, cp);
}

}  // namespace vx
