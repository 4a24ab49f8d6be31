// How a fuzz target states a property: when it does not hold, the target
// prints what failed, with the values involved, and aborts, which libFuzzer
// reports as a crash and saves the input that caused it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fuzz {

// Bytes or code units shown unambiguously: printable ASCII as itself,
// everything else (and the backslash) as \x.. or \u.....
inline std::string show(std::string_view s) {
  std::string out;
  char buf[8];
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    }
  }
  return out;
}
inline std::string show(std::u16string_view s) {
  std::string out;
  char buf[8];
  for (const char16_t u : s) {
    if (u >= 0x20 && u < 0x7F && u != u'\\') {
      out += static_cast<char>(u);
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
      out += buf;
    }
  }
  return out;
}
inline std::string show(const std::vector<std::string>& v) {
  std::string out = "[";
  for (const auto& s : v) out += "\"" + show(s) + "\" ";
  return out + "]";
}
inline std::string show(const std::vector<std::u16string>& v) {
  std::string out = "[";
  for (const auto& s : v) out += "\"" + show(s) + "\" ";
  return out + "]";
}
template <class T>
  requires std::is_integral_v<T>
std::string show(T v) {
  return std::to_string(v);
}

[[noreturn]] inline void fail(const char* file, int line, const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "\n%s:%d: property failed: %s\n%s\n", file, line, what, detail.c_str());
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                   \
  do {                                                     \
    if (!(cond)) ::fuzz::fail(__FILE__, __LINE__, #cond); \
  } while (0)

// Equality with both sides shown on failure.
#define FUZZ_CHECK_EQ(actual, expected)                                                          \
  do {                                                                                           \
    const auto& fuzz_a_ = (actual);                                                              \
    const auto& fuzz_e_ = (expected);                                                            \
    if (!(fuzz_a_ == fuzz_e_))                                                                   \
      ::fuzz::fail(__FILE__, __LINE__, #actual " == " #expected,                                 \
                   "  actual:   " + ::fuzz::show(fuzz_a_) + "\n  expected: " + ::fuzz::show(fuzz_e_)); \
  } while (0)
