// Reference UTF-8 and UTF-16 coding for the fuzz targets, written from the
// Unicode standard's own tables rather than from the code under test:
// well-formed UTF-8 by the table of well-formed byte sequences (Unicode
// 15.0, section 3.9, table 3-7), and ill-formed input cut into maximal
// subparts, each one standing for one U+FFFD (section 3.9, "U+FFFD
// Substitution of Maximal Subparts").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz::ref {

// One row of table 3-7: the first byte's range, the sequence length, and
// the range of the second byte (the third and fourth are always 80..BF).
struct Row {
  unsigned char first_lo, first_hi;
  std::size_t length;
  unsigned char second_lo, second_hi;
};
inline constexpr Row TABLE_3_7[] = {
    {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

enum class Kind { valid, invalid, truncated };

struct Piece {
  char32_t scalar;     // U+FFFD unless valid
  std::size_t length;  // bytes of the sequence, or of the maximal subpart
  Kind kind;
};

// The well-formed sequence or maximal subpart at s[pos].
inline Piece piece_at(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  const Row* row = nullptr;
  for (const Row& r : TABLE_3_7)
    if (b0 >= r.first_lo && b0 <= r.first_hi) row = &r;
  if (!row) return {U'\uFFFD', 1, Kind::invalid};
  if (row->length == 1) return {b0, 1, Kind::valid};
  // The payload bits of the first byte: 5, 4 or 3 for lengths 2, 3, 4.
  char32_t cp = b0 & ((1u << (7 - row->length)) - 1);
  for (std::size_t k = 1; k < row->length; ++k) {
    if (pos + k == s.size()) return {U'\uFFFD', k, Kind::truncated};
    const unsigned char lo = k == 1 ? row->second_lo : 0x80, hi = k == 1 ? row->second_hi : 0xBF;
    const unsigned char b = byte(pos + k);
    if (b < lo || b > hi) return {U'\uFFFD', k, Kind::invalid};
    cp = cp << 6 | (b & 0x3F);
  }
  return {cp, row->length, Kind::valid};
}

inline std::vector<Piece> pieces(std::string_view s) {
  std::vector<Piece> out;
  for (std::size_t pos = 0; pos < s.size(); pos += out.back().length) out.push_back(piece_at(s, pos));
  return out;
}

inline bool is_valid_utf8(std::string_view s) {
  for (const Piece& p : pieces(s))
    if (p.kind != Kind::valid) return false;
  return true;
}

// The scalar values of the text, U+FFFD for each maximal subpart.
inline std::u32string scalars(std::string_view s) {
  std::u32string out;
  for (const Piece& p : pieces(s)) out += p.scalar;
  return out;
}

// UTF-8 of scalar values by the bit patterns of table 3-6.
inline std::string utf8(std::u32string_view cps) {
  std::string out;
  for (const char32_t c : cps) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0b1100'0000 | c >> 6);
      out += static_cast<char>(0b1000'0000 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0b1110'0000 | c >> 12);
      out += static_cast<char>(0b1000'0000 | (c >> 6 & 0x3F));
      out += static_cast<char>(0b1000'0000 | (c & 0x3F));
    } else {
      out += static_cast<char>(0b1111'0000 | c >> 18);
      out += static_cast<char>(0b1000'0000 | (c >> 12 & 0x3F));
      out += static_cast<char>(0b1000'0000 | (c >> 6 & 0x3F));
      out += static_cast<char>(0b1000'0000 | (c & 0x3F));
    }
  }
  return out;
}

// UTF-16 of scalar values (section 3.9, D91).
inline std::u16string utf16(std::u32string_view cps) {
  std::u16string out;
  for (const char32_t c : cps) {
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      const char32_t v = c - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

// UTF-16 code units to scalar values, each unpaired surrogate (a high one
// not followed by a low one, or a low one not preceded by a high one) as
// U+FFFD. `unpaired` counts them.
inline std::u32string scalars(std::u16string_view units, std::size_t* unpaired = nullptr) {
  std::u32string out;
  std::size_t bad = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    const bool high = u >= 0xD800 && u < 0xDC00, low = u >= 0xDC00 && u < 0xE000;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      out += 0x10000 + ((u - 0xD800) << 10 | (units[i + 1] - 0xDC00));
      ++i;
    } else if (high || low) {
      out += U'\uFFFD';
      ++bad;
    } else {
      out += u;
    }
  }
  if (unpaired) *unpaired = bad;
  return out;
}

}  // namespace fuzz::ref
