/*
 * Checks that Framer cuts a stream fed in arbitrary chunks into the same messages however it is
 * cut. Tab, LF, FF, CR and space end a message, NULs are dropped, and every other byte is taken as
 * one character and written out as UTF-8, so bytes from 0x80 up grow to two. A limit counts those
 * output bytes. Past the limit, next returns the text up to the character that crossed it, or in
 * skip mode only its length, and the bytes after it stay for the next call.
 */
#include "core/channel/framing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel_fakes.hpp"

namespace {

using namespace std::string_literals;
using Status = vx::channel::Framer::Status;

// Everything run observed; the defaulted == lets one EXPECT_EQ compare a whole outcome, and
// operator<< prints it when they differ.
struct Outcome {
  std::vector<std::string> messages;
  std::string partial;
  bool over_limit = false;
  std::string over_text;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  for (const auto& m : o.messages) os << '[' << m << ']';
  return os << " partial [" << o.partial << "] over " << o.over_limit << " [" << o.over_text << ']';
}

// Feeds the chunks, taking every message after each; stops at the first
// over_limit, as the token reader does.
Outcome run(const std::vector<vx::test::Step>& chunks, std::size_t limit) {
  vx::channel::Framer framer;
  Outcome o;
  for (const auto& chunk : chunks) {
    framer.feed(chunk.bytes);
    for (;;) {
      auto next = framer.next(limit);
      if (next.status == Status::need_more) break;
      // Returning here leaves partial empty in the outcome, which every over-limit case expects.
      if (next.status == Status::over_limit) {
        o.over_limit = true;
        o.over_text = next.text;
        return o;
      }
      o.messages.push_back(next.text);
    }
  }
  o.partial = framer.partial();
  return o;
}

TEST(Framer, SameMessagesHoweverTheStreamIsCut) {
  struct Case {
    const char* name;
    std::string stream;
    std::size_t limit;
    Outcome expected;
  } cases[] = {
      {"token and LF", "AbCd\n", vx::channel::Framer::NO_LIMIT, {{"AbCd"}, "", false, ""}},
      {"NULs ignored", "\0A\0b\0\0C\0\n"s, vx::channel::Framer::NO_LIMIT, {{"AbC"}, "", false, ""}},
      {"each terminator", "a\tb\nc\fd\re f", vx::channel::Framer::NO_LIMIT, {{"a", "b", "c", "d", "e"}, "f", false, ""}},
      {"VT is no terminator", "a\vb\n", vx::channel::Framer::NO_LIMIT, {{"a\vb"}, "", false, ""}},
      {"0xE9 as U+00E9", "\xe9\n", vx::channel::Framer::NO_LIMIT, {{"\xc3\xa9"}, "", false, ""}},
      {"raw UTF-8 byte by byte", "\xc3\xa9\n", vx::channel::Framer::NO_LIMIT, {{"\xc3\x83\xc2\xa9"}, "", false, ""}},
      {"0x7F 0x80 0xFF", "\x7f\x80\xff\n", vx::channel::Framer::NO_LIMIT, {{"\x7f\xc2\x80\xc3\xbf"}, "", false, ""}},
      {"CR LF leaves an empty message", "tok\r\nreq\r\n", vx::channel::Framer::NO_LIMIT,
       {{"tok", "", "req", ""}, "", false, ""}},
      {"empty first message", "\ntok\n", vx::channel::Framer::NO_LIMIT, {{"", "tok"}, "", false, ""}},
      {"pipelined", "TOKEN\nmethod=a\nmethod=b\nmeth", vx::channel::Framer::NO_LIMIT,
       {{"TOKEN", "method=a", "method=b"}, "meth", false, ""}},
      {"no terminator yet", "abc", vx::channel::Framer::NO_LIMIT, {{}, "abc", false, ""}},
      {"at the limit", "abcd\n", 4, {{"abcd"}, "", false, ""}},
      {"over the limit", "abcdefgh", 4, {{}, "", true, "abcde"}},
      {"over the limit, NULs not counted", "ab\0\0cd\0ef"s, 4, {{}, "", true, "abcde"}},
      {"over the limit by a two-byte character", "ab\xe9\xe9xyz", 4, {{}, "", true, "ab\xc3\xa9\xc3\xa9"}},
      {"limit zero", "\nx", 0, {{""}, "", true, "x"}},
  };
  // Each split that every_split yields is run from a fresh framer and must give the identical
  // outcome.
  for (const auto& c : cases) {
    for (const auto& chunks : vx::test::every_split(c.stream))
      EXPECT_EQ(run(chunks, c.limit), c.expected) << c.name << " in " << chunks.size() << " chunks";
  }
}

// The over-limit text is the first five characters; reading resumes right after it, so fg, the
// rest of that line, comes out as a message of its own.
TEST(Framer, BytesAfterTheLimitStayForLater) {
  vx::channel::Framer framer;
  framer.feed("abcdefg\nnext\n");
  auto first = framer.next(4);
  EXPECT_EQ(first.status, Status::over_limit);
  EXPECT_EQ(first.text, "abcde");
  auto second = framer.next();
  EXPECT_EQ(second.status, Status::message);
  EXPECT_EQ(second.text, "fg");
  // next and its LF are still buffered here; once they are taken nothing unread remains and next
  // asks for more.
  EXPECT_TRUE(framer.has_unread());
  EXPECT_EQ(framer.next().text, "next");
  EXPECT_FALSE(framer.has_unread());
  EXPECT_EQ(framer.next().status, Status::need_more);
}

TEST(Framer, SkippedMessagesAreCountedNotKept) {
  using Over = vx::channel::Framer::OverLimit;
  // Worked count: a, b, c, d, e and f make six, 0xE9 widens to two for eight, and g makes nine
  // before the space ends it; hi then fits.
  for (const auto& chunks : vx::test::every_split("ab\nabcde\0f\xe9g hi\n"s)) {
    vx::channel::Framer framer;
    std::vector<std::string> out;  // messages, and "#n" for a skipped one of n bytes
    for (const auto& chunk : chunks) {
      framer.feed(chunk.bytes);
      for (auto next = framer.next(4, Over::skip); next.status != Status::need_more; next = framer.next(4, Over::skip))
        out.push_back(next.status == Status::too_long ? "#" + std::to_string(next.length) : next.text);
      // Nothing of a message being skipped is held.
      EXPECT_LE(framer.partial().size(), 4u);
    }
    // NUL not counted, 0xE9 counted as its two bytes.
    EXPECT_EQ(out, (std::vector<std::string>{"ab", "#9", "hi"})) << chunks.size() << " chunks";
  }
}

}  // namespace
