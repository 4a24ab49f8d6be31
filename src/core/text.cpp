/*
 * Decodes and encodes UTF-8 and UTF-16 and converts between them. decode_utf8 is the only UTF-8
 * reader: find_utf8_error calls it directly and utf8_to_utf16 calls it through next_scalar, so
 * validation and conversion agree on where a sequence breaks and how many bytes it takes.
 * decode_utf16 serves has_unpaired_surrogate and utf16_to_utf8 in the same way.
 */
#include "core/text.hpp"

namespace vx {

Utf8Step decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, Utf8Status::valid};

  const std::size_t width = utf8_sequence_length(lead);
  if (width == 1) return {REPLACEMENT_CHARACTER, 1, Utf8Status::invalid};  // C0, C1, F5-FF or a continuation

  // The lead byte fixes, besides the length, the range of the second byte:
  // that is what rules out overlong forms (E0, F0), surrogates (ED) and
  // values above U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  // E.g. E0 80 would be an overlong form; lo = A0 refuses the 80, giving invalid with length 1.
  if (lead == 0xE0) lo = 0xA0;
  if (lead == 0xED) hi = 0x9F;
  if (lead == 0xF0) lo = 0x90;
  if (lead == 0xF4) hi = 0x8F;

  // The mask keeps the lead's payload bits: 0x1F, 0x0F, 0x07 for widths 2, 3, 4. E.g. E2 82 AC:
  // 0xE2 & 0x0F = 2, then (2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = U+20AC.
  char32_t cp = lead & (0x7Fu >> width);
  for (std::size_t k = 1; k < width; ++k) {
    // The only read past the lead, and only inside the text.
    if (pos + k >= text.size()) return {REPLACEMENT_CHARACTER, k, Utf8Status::truncated};
    const unsigned char b = byte(pos + k);
    const bool fits = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    // Length k leaves out the offending byte, so the next step starts at it.
    if (!fits) return {REPLACEMENT_CHARACTER, k, Utf8Status::invalid};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, width, Utf8Status::valid};
}

std::optional<Utf8Error> find_utf8_error(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Utf8Step step = decode_utf8(bytes, pos);
    switch (step.status) {
      case Utf8Status::valid: pos += step.length; break;
      case Utf8Status::invalid: return Utf8Error{pos, step.length};
      case Utf8Status::truncated: return Utf8Error{pos, std::nullopt};
    }
  }
  return std::nullopt;
}

void append_utf8(std::string& out, char32_t cp) {
  // cp is not checked; callers pass scalars. E.g. U+00E9 gives C3 A9.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // E.g. U+1F600: 0xF600 >> 10 = 0x3D gives D83D, 0xF600 & 0x3FF = 0x200 gives DE00.
    out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for every case: each sequence or broken prefix of n bytes yields at most n units.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) append_utf16(out, next_scalar(text, pos));
  return out;
}

bool has_unpaired_surrogate(std::u16string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf16Step step = decode_utf16(text, pos);
    if (!step.valid) return true;
    pos += step.length;
  }
  return false;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  // Only a lower bound, since each unit yields at least one byte.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf16Step step = decode_utf16(text, pos);
    append_utf8(out, step.scalar);
    pos += step.length;
  }
  return out;
}

}  // namespace vx
