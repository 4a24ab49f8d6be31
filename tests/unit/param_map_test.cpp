/*
 * Checks ParamMap as an ordered map of byte-string keys: iteration follows a plain byte comparison
 * of keys whatever the insertion order, a repeated insert replaces the value, lookups match exact
 * bytes, and pretty renders the entries as a brace block with four-space indents, a comma after
 * every entry and escaped quotes, backslashes and tabs.
 */
#include "core/channel/param_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the map's iteration sequence into a vector, so a whole ordering can be compared with one
// EXPECT_EQ.
Entries entries(const vx::channel::ParamMap& map) { return Entries(map.begin(), map.end()); }

TEST(ParamMap, OrderIsTheKeysBytesWhateverTheInsertOrder) {
  const Entries inserted = {{"z", "1"}, {"\xc3\xa9", "2"}, {"a", "3"}, {"", "4"},
                            {"B", "5"}, {"ab", "6"},       {"a\x7f", "7"}};
  // Bytes compare as unsigned: the empty key comes first, 'B' (0x42) before 'a' (0x61), "ab"
  // before "a\x7f" since 0x62 < 0x7F, and the 0xC3 lead byte after every ASCII key.
  const Entries sorted = {{"", "4"},       {"B", "5"}, {"a", "3"},        {"ab", "6"},
                          {"a\x7f", "7"}, {"z", "1"}, {"\xc3\xa9", "2"}};  // high bytes last
  vx::channel::ParamMap forward, backward;
  for (const auto& [k, v] : inserted) forward.insert(k, v);
  for (auto it = inserted.rbegin(); it != inserted.rend(); ++it) backward.insert(it->first, it->second);
  EXPECT_EQ(entries(forward), sorted);
  EXPECT_EQ(entries(backward), sorted);
}

TEST(ParamMap, InsertReplacesTheValueAndKeysAreExactBytes) {
  vx::channel::ParamMap map;
  map.insert("a", "1");
  map.insert("b", "2");
  map.insert("a", "3");
  map.insert("A", "4");
  map.insert("a ", "5");
  EXPECT_EQ(entries(map), (Entries{{"A", "4"}, {"a", "3"}, {"a ", "5"}, {"b", "2"}}));
  ASSERT_NE(map.find("a"), nullptr);
  EXPECT_EQ(*map.find("a"), "3");
  EXPECT_EQ(map.find("c"), nullptr);
  EXPECT_EQ(map.find(""), nullptr);
  EXPECT_EQ(map.size(), 4u);
}

TEST(ParamMap, PrettyRendering) {
  vx::channel::ParamMap map;
  EXPECT_EQ(vx::channel::pretty(map), "{}");
  map.insert("method", "keepAlive");
  EXPECT_EQ(vx::channel::pretty(map), "{\n    \"method\": \"keepAlive\",\n}");
  map.insert("reqId", "a\tb\"");
  map.insert("deviceId", "C:\\x");
  EXPECT_EQ(vx::channel::pretty(map),
            "{\n"
            "    \"deviceId\": \"C:\\\\x\",\n"
            "    \"method\": \"keepAlive\",\n"
            "    \"reqId\": \"a\\tb\\\"\",\n"
            "}");
}

}  // namespace
