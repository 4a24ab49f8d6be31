// Text conversions. Inside the launcher every text is UTF-8 in a std::string;
// UTF-16 appears only at the system boundary, as std::u16string (char16_t,
// because wchar_t is four bytes on Linux; the Windows layer reinterprets it
// as wchar_t).
//
// Both encodings are read by one walker each. The walkers take any input:
// a byte string that is not UTF-8, or UTF-16 with an unpaired surrogate, is
// reported step by step and never read past its end. Conversions replace
// what the walker reports as broken by U+FFFD; validation stops at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// --- UTF-8 -------------------------------------------------------------

// What one step of the UTF-8 walk found at a position.
enum class Utf8Status : unsigned char {
  valid,      // a well-formed sequence
  invalid,    // a byte that cannot start a sequence, or a sequence broken
              // by a byte that cannot continue it
  truncated,  // the text ends inside a sequence that could still have been
              // completed by more bytes
};

struct Utf8Step {
  char32_t scalar;     // the scalar value; U+FFFD unless valid
  std::size_t length;  // bytes taken, 1 to 4: the whole sequence when valid;
                       // otherwise the lead byte and the continuation bytes
                       // that still fitted (the maximal broken prefix)
  Utf8Status status;
};

// Length of the sequence a lead byte starts (2 for C2-DF, 3 for E0-EF, 4 for
// F0-F4); 1 for any other byte, so a stray byte never waits for bytes that
// won't come.
constexpr std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

// Decodes the sequence that starts at text[pos] (pos < text.size()) by the
// UTF-8 well-formedness rules: no overlong forms, no surrogates, nothing
// above U+10FFFF. Reads nothing at or past text.size().
Utf8Step decode_utf8(std::string_view text, std::size_t pos);

// The scalar value at text[pos] (pos < text.size()), advancing pos past it;
// a broken or cut sequence gives U+FFFD and pos advances past its maximal
// broken prefix, so a walk always ends.
inline char32_t next_scalar(std::string_view text, std::size_t& pos) {
  const Utf8Step step = decode_utf8(text, pos);
  pos += step.length;
  return step.scalar;
}

// Where bytes that should be UTF-8 go wrong.
struct Utf8Error {
  // Count of leading bytes that form valid UTF-8.
  std::size_t valid_up_to;
  // Length of the invalid sequence that follows (1 to 3 bytes: its lead
  // byte and the continuation bytes that still fitted); none when the
  // bytes end inside a sequence that could still have been completed.
  std::optional<std::size_t> error_len;
};

// The first error of the bytes by the walk above; none when the bytes are
// valid UTF-8.
std::optional<Utf8Error> find_utf8_error(std::string_view bytes);

// Appends the UTF-8 encoding of the scalar value `cp` (at most U+10FFFF,
// not a surrogate).
void append_utf8(std::string& out, char32_t cp);

// Appends the UTF-16 encoding of the scalar value `cp`: one unit, or a
// surrogate pair above U+FFFF.
void append_utf16(std::u16string& out, char32_t cp);

// UTF-8 to UTF-16 for the system. Characters above U+FFFF become surrogate
// pairs; each broken or cut sequence becomes one U+FFFD. A U+0000 is kept as
// a unit: callers that hand text to the system refuse it first.
std::u16string utf8_to_utf16(std::string_view text);

// --- UTF-16 ------------------------------------------------------------

constexpr bool is_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
constexpr bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

struct Utf16Step {
  char32_t scalar;     // the character; U+FFFD for an unpaired surrogate
  std::size_t length;  // units taken: 2 for a surrogate pair, else 1
  bool valid;          // false for an unpaired surrogate
};

// Decodes the character at text[pos] (pos < text.size()).
constexpr Utf16Step decode_utf16(std::u16string_view text, std::size_t pos) {
  const char32_t u = text[pos];
  if (!is_surrogate(u)) return {u, 1, true};
  if (is_high_surrogate(u) && pos + 1 < text.size() && is_low_surrogate(text[pos + 1])) {
    return {0x10000 + ((u - 0xD800) << 10) + (char32_t{text[pos + 1]} - 0xDC00), 2, true};
  }
  return {REPLACEMENT_CHARACTER, 1, false};
}

// True when the text holds a surrogate that is not part of a pair, which no
// UTF-8 text can carry.
bool has_unpaired_surrogate(std::u16string_view text);

// UTF-16 from the system to UTF-8. Well-formed surrogate pairs become their
// supplementary characters; every unpaired surrogate becomes U+FFFD.
// Nothing else is changed.
std::string utf16_to_utf8(std::u16string_view text);

// --- ASCII -------------------------------------------------------------

constexpr bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace vx
