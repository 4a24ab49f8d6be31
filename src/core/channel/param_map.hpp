// ParamMap: the parameters of a request (req_map) or the results of a
// response (resp_map), text keys to text values.
//
// The order of entries is the order of the keys' bytes (as unsigned
// values), so traces and response lines are the same on every run, and a
// tree keeps every insert and lookup logarithmic: no input, however many
// keys it holds, can make them degrade, and no random seed is needed.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace vx::channel {

class ParamMap {
 public:
  // std::string orders by char_traits<char>::lt, which compares as
  // unsigned char: the keys' byte order. std::less<> lets lookups take a
  // string_view without building a string.
  using Entries = std::map<std::string, std::string, std::less<>>;
  using const_iterator = Entries::const_iterator;

  // Sets `key` to `value`. A key that is present keeps its place and gets
  // the new value. Keys are compared byte for byte: no case folding, no
  // trimming; the empty key is a key like any other.
  void insert(std::string_view key, std::string_view value);

  // The value of `key`, or nullptr when the key is absent. The pointer stays
  // valid until the map changes.
  const std::string* find(std::string_view key) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Entries (first: key, second: value) in key byte order.
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  Entries entries_;
};

// The pretty rendering for trace lines: "{}" when empty, otherwise
// "{\n" + per entry: four spaces, quoted key, ": ", quoted value, ",\n" + "}".
std::string pretty(const ParamMap& map);

}  // namespace vx::channel
