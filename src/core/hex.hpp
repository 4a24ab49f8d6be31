// Hexadecimal digits: the one table of them. Percent escapes, the MD5 hex,
// the \u{..} escapes of renderings and the temporary file names all spell
// their digits from here, and the one decoder reads both cases.
#pragma once

namespace vx::hex {

// The sixteen digits, uppercase. A lowercase digit is the same byte with
// the 0x20 bit set, a bit the decimal digits already have.
inline constexpr char DIGITS[] = "0123456789ABCDEF";

// The digit of the low four bits of `v`.
constexpr char upper(unsigned v) { return DIGITS[v & 0xF]; }
constexpr char lower(unsigned v) { return static_cast<char>(DIGITS[v & 0xF] | 0x20); }

// The value of a digit of either case, or -1 for any other byte.
constexpr int value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char l = static_cast<char>(c | 0x20);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

}  // namespace vx::hex
