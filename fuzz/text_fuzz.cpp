// The UTF-8 and UTF-16 walkers and conversions (core/text.hpp) against the
// reference coding of the Unicode standard (unicode_reference.hpp).
//
// The input is read twice: as bytes that should be UTF-8, and as UTF-16
// code units (pairs of bytes, little-endian) that may hold unpaired
// surrogates. Properties:
//   - every step of the UTF-8 walk is the well-formed sequence or the
//     maximal subpart the standard finds at that position, and the first
//     error reported is the first ill-formed piece;
//   - UTF-8 to UTF-16 gives the reference scalars, one U+FFFD per maximal
//     subpart, and back again gives the same scalars: exactly the input
//     when it was valid;
//   - UTF-16 to UTF-8 gives valid UTF-8 with one U+FFFD per unpaired
//     surrogate and nothing else changed; back again gives exactly the
//     input when no surrogate was unpaired;
//   - has_unpaired_surrogate and is_ascii say what the input holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "core/text.hpp"
#include "unicode_reference.hpp"

namespace {

namespace ref = fuzz::ref;

vx::Utf8Status status_of(ref::Kind k) {
  switch (k) {
    case ref::Kind::valid: return vx::Utf8Status::valid;
    case ref::Kind::invalid: return vx::Utf8Status::invalid;
    case ref::Kind::truncated: break;
  }
  return vx::Utf8Status::truncated;
}

void check_utf8_side(std::string_view s) {
  const std::vector<ref::Piece> pieces = ref::pieces(s);

  std::size_t pos = 0;
  for (const ref::Piece& p : pieces) {
    const vx::Utf8Step step = vx::decode_utf8(s, pos);
    FUZZ_CHECK_EQ(static_cast<std::uint32_t>(step.scalar), static_cast<std::uint32_t>(p.scalar));
    FUZZ_CHECK_EQ(step.length, p.length);
    FUZZ_CHECK(step.status == status_of(p.kind));
    pos += p.length;
  }

  std::optional<vx::Utf8Error> expected_error;
  pos = 0;
  for (const ref::Piece& p : pieces) {
    if (p.kind != ref::Kind::valid) {
      expected_error = vx::Utf8Error{pos, p.kind == ref::Kind::invalid ? std::optional(p.length) : std::nullopt};
      break;
    }
    pos += p.length;
  }
  const std::optional<vx::Utf8Error> error = vx::find_utf8_error(s);
  FUZZ_CHECK_EQ(error.has_value(), expected_error.has_value());
  if (error) {
    FUZZ_CHECK_EQ(error->valid_up_to, expected_error->valid_up_to);
    FUZZ_CHECK(error->error_len == expected_error->error_len);
  }

  const std::u32string cps = ref::scalars(s);
  const std::u16string wide = vx::utf8_to_utf16(s);
  FUZZ_CHECK_EQ(wide, ref::utf16(cps));
  const std::string back = vx::utf16_to_utf8(wide);
  FUZZ_CHECK_EQ(back, ref::utf8(cps));
  if (!error) FUZZ_CHECK_EQ(back, std::string(s));

  bool ascii = true;
  for (const char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  FUZZ_CHECK_EQ(vx::is_ascii(s), ascii);
}

void check_utf16_side(std::u16string_view units) {
  std::size_t unpaired = 0;
  const std::u32string cps = ref::scalars(units, &unpaired);

  std::size_t pos = 0, walked_unpaired = 0, steps = 0;
  while (pos < units.size()) {
    const vx::Utf16Step step = vx::decode_utf16(units, pos);
    FUZZ_CHECK(steps < cps.size());
    FUZZ_CHECK_EQ(static_cast<std::uint32_t>(step.scalar), static_cast<std::uint32_t>(cps[steps]));
    FUZZ_CHECK(step.length == 1 || step.length == 2);
    walked_unpaired += step.valid ? 0 : 1;
    pos += step.length;
    ++steps;
  }
  FUZZ_CHECK_EQ(pos, units.size());
  FUZZ_CHECK_EQ(steps, cps.size());
  FUZZ_CHECK_EQ(walked_unpaired, unpaired);
  FUZZ_CHECK_EQ(vx::has_unpaired_surrogate(units), unpaired != 0);

  const std::string narrow = vx::utf16_to_utf8(units);
  FUZZ_CHECK(ref::is_valid_utf8(narrow));
  FUZZ_CHECK_EQ(narrow, ref::utf8(cps));
  const std::u16string back = vx::utf8_to_utf16(narrow);
  if (unpaired == 0)
    FUZZ_CHECK_EQ(back, std::u16string(units));
  else
    FUZZ_CHECK_EQ(back, ref::utf16(cps));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_utf8_side(std::string_view(reinterpret_cast<const char*>(data), size));

  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  check_utf16_side(units);
  return 0;
}
