// Percent-encoding of request and response texts.
//
// Requests arrive percent-encoded; the decoder is lenient (a "%" that does
// not start a valid escape stays as it is) but insists that what it decodes
// is UTF-8. Responses encode their values with uppercase hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

#include "core/io_error.hpp"
#include "core/result.hpp"

namespace vx::channel {

// Decoded bytes that are not valid UTF-8.
struct PercentDecodeError {
  std::string bytes;  // everything the decoder produced
  Utf8Error error;    // where the first invalid sequence starts, and its length
};

// The detail of the error, as fatal errors and refused-request lines show it:
// "FromUtf8Error { bytes: [..], error: Utf8Error { valid_up_to: N,
// error_len: Some(n) } }".
std::string detail(const PercentDecodeError& e);

// Decodes "%" followed by two hexadecimal digits (either case) to the byte
// they spell. A "%" not followed by two hexadecimal digits is kept, and
// scanning goes on at the first byte that is not part of a valid escape, so
// "%%41" gives "%A" and "%4%41" gives "%4A". "+" stays "+".
//
// A text without any "%" comes back unchanged and unchecked. Otherwise the
// decoded bytes must be valid UTF-8 ("%00" gives a NUL, which is valid);
// if they are not, the error holds them and the first invalid sequence.
Result<std::string, PercentDecodeError> percent_decode(std::string_view text);

// Copies the unreserved bytes A-Z a-z 0-9 - . _ ~ and writes every other
// byte as "%" and two uppercase hexadecimal digits: "a b" gives "a%20b",
// "é" gives "%C3%A9".
std::string percent_encode(std::string_view value);

}  // namespace vx::channel
