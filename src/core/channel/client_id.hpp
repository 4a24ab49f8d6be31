// The client id: 16 characters derived from four facts about the device,
// computed once per process.
//
//   1-2    checksum pair of deviceName
//   3-4    checksum pair of deviceVersion
//   5-6    checksum pair of osName
//   7-8    "QE"
//   9-16   one character per group of four digits of the Md5Hex of deviceId
//
// A checksum pair of a text with byte sum S is ALPHABET[(S / 36) % 36] then
// ALPHABET[S % 36]. A digest character is ALPHABET[sum of the four ASCII
// codes % 36]. Example: deviceId "abc", deviceName "abc", deviceVersion
// "1.0", osName "Windows 10" give U4EMKPQEJNPP28RI; four empty texts give
// QQQQQQQE2K1BI1N4.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::channel {

inline constexpr std::string_view CLIENT_ID_ALPHABET = "QW1ERT4YU7IOP2AS5DFG8HJ0KL3ZX6CVB9NM";
static_assert(CLIENT_ID_ALPHABET.size() == 36);

inline constexpr std::size_t CLIENT_ID_LENGTH = 16;

// The sum of the text's bytes, each 0 to 255. Kept in 64 bits and unsigned:
// a 32-bit signed sum wraps negative once it passes 2^31 - 1, which a text
// of about 8 MiB of high bytes reaches, and a negative index falls outside
// the alphabet. Below 2^31 both sums are the same number, so ordinary texts
// give the same characters either way.
std::uint64_t byte_sum(std::string_view text);

// The derivation itself, without the cache. Always 16 characters.
std::string derive_client_id(std::string_view device_id, std::string_view device_name,
                             std::string_view device_version, std::string_view os_name);

// CLIENT_ID_CACHE: the first id derived in the process, kept for every later
// request. The launcher's serve_client owns the one of the process and hands
// it to the serving loop (main thread only, no lock); tests make fresh ones.
class ClientIdCache {
 public:
  using Derive = std::string (*)(std::string_view device_id, std::string_view device_name,
                                 std::string_view device_version, std::string_view os_name);

  // `derive` is for tests that watch when derivation happens.
  explicit ClientIdCache(Derive derive = &derive_client_id) : derive_(derive) {}

  // generate_client_id: on the first call, derives the id from the
  // arguments and keeps it; on every later call, returns the kept id
  // without looking at the arguments (no digest is computed). The view is
  // valid as long as the cache lives.
  std::string_view generate_client_id(std::string_view device_id, std::string_view device_name,
                                      std::string_view device_version, std::string_view os_name);

  bool filled() const { return !id_.empty(); }
  // The kept id; empty before the first call.
  std::string_view id() const { return id_; }

 private:
  Derive derive_;
  std::string id_;  // empty until the first call; never empty after it
};

}  // namespace vx::channel
