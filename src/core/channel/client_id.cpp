/*
 * Builds the 16-character client id from byte sums and an MD5 digest, and caches the first id
 * derived.
 */
#include "core/channel/client_id.hpp"

#include "core/md5.hpp"

namespace vx::channel {
namespace {

inline constexpr std::uint64_t kBase = CLIENT_ID_ALPHABET.size();

void append_checksum_pair(std::string& out, std::string_view text) {
  const std::uint64_t s = byte_sum(text);
  // "abc" sums to 294. 294 / 36 = 8 picks 'U', and 294 % 36 = 6 picks '4'. Sums of 1296 and above
  // wrap around in the first character.
  out += CLIENT_ID_ALPHABET[(s / kBase) % kBase];
  out += CLIENT_ID_ALPHABET[s % kBase];
}

}  // namespace

std::uint64_t byte_sum(std::string_view text) {
  std::uint64_t sum = 0;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return sum;
}

std::string derive_client_id(std::string_view device_id, std::string_view device_name,
                             std::string_view device_version, std::string_view os_name) {
  std::string id;
  id.reserve(CLIENT_ID_LENGTH);
  append_checksum_pair(id, device_name);
  append_checksum_pair(id, device_version);
  append_checksum_pair(id, os_name);
  id += "QE";
  const std::string hex = md5_hex(device_id);  // 32 digits: eight groups of four
  for (std::size_t g = 0; g < 8; ++g) {
    // The four hex digits of a group are summed as ASCII codes, and that sum modulo 36 picks one
    // character.
    const std::uint64_t sum = byte_sum(std::string_view(hex).substr(4 * g, 4));
    id += CLIENT_ID_ALPHABET[sum % kBase];
  }
  return id;
}

std::string_view ClientIdCache::generate_client_id(std::string_view device_id,
                                                   std::string_view device_name,
                                                   std::string_view device_version,
                                                   std::string_view os_name) {
  // derive_client_id always returns 16 characters, so after the first call the emptiness check
  // stays false and the arguments are ignored.
  if (id_.empty()) id_ = derive_(device_id, device_name, device_version, os_name);
  return id_;
}

}  // namespace vx::channel
