#include "core/channel/percent.hpp"

#include <optional>

#include "core/hex.hpp"

namespace vx::channel {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string detail(const PercentDecodeError& e) { return from_utf8_detail(e.bytes, e.error); }

Result<std::string, PercentDecodeError> percent_decode(std::string_view text) {
  // The fast path is also the rule: without a "%" nothing is checked.
  if (text.find('%') == std::string_view::npos) return std::string(text);

  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (text.size() - i < 3) {  // fewer than two bytes after the "%"
      out.append(text.substr(i));
      break;
    }
    const int high = hex::value(text[i + 1]);
    if (high < 0) {  // the byte after "%" may start an escape of its own
      out += '%';
      i += 1;
      continue;
    }
    const int low = hex::value(text[i + 2]);
    if (low < 0) {  // so may the second one
      out += '%';
      out += text[i + 1];
      i += 2;
      continue;
    }
    out += static_cast<char>(high * 16 + low);
    i += 3;
  }

  if (const std::optional<Utf8Error> bad = find_utf8_error(out))
    return PercentDecodeError{std::move(out), *bad};
  return out;
}

std::string percent_encode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += hex::upper(c >> 4);
      out += hex::upper(c);
    }
  }
  return out;
}

}  // namespace vx::channel
