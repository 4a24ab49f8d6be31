/*
 * Wraps an ordered map whose transparent comparator lets insert and find look keys up by
 * string_view without building a string.
 */
#include "core/channel/param_map.hpp"

#include "core/render.hpp"

namespace vx::channel {

void ParamMap::insert(std::string_view key, std::string_view value) {
  // Assigning in place keeps a present key's entry and position.
  const auto it = entries_.find(key);
  if (it != entries_.end())
    it->second.assign(value);
  else
    entries_.emplace(std::string(key), std::string(value));
}

const std::string* ParamMap::find(std::string_view key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string pretty(const ParamMap& map) { return render::pretty_map(map); }

}  // namespace vx::channel
