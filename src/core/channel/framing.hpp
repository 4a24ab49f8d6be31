// Message framing of the control channel: received chunks in, messages out.
// No I/O: the serving loop receives and feeds; the framer maps and cuts.
//
// Byte mapping into the message text:
//   0x00                          ignored
//   0x09 0x0A 0x0C 0x0D 0x20      end the message (0x0B is not a terminator)
//   any other byte below 0x80     appended as it is
//   0x80 to 0xFF                  appended as U+0080 to U+00FF (two UTF-8 bytes)
// so every message is valid UTF-8; raw UTF-8 from a client is not passed
// through (0xC3 0xA9 arrives as U+00C3 U+00A9).
//
// Bytes after a terminator are kept for the next message, however they
// were split into chunks: a client may pipeline the token and requests in
// one write and every message comes out, in order. An empty message (a
// terminator right after another, such as the LF of CR LF) comes out like
// any other; the caller decides what it means.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace vx::channel {

// Every receive asks for at most this many bytes, but while a message over
// the limit is skipped.
inline constexpr std::size_t READ_CHUNK_SIZE = 64;

// What a receive asks for while a message over the limit is skipped
// (Framer::skipping): no peer that keeps to the protocol sends one, and
// taking its rest 64 bytes at a time costs a system call per 64 bytes, two
// minutes for a line of 64 MiB under Wine.
inline constexpr std::size_t SKIP_CHUNK_SIZE = std::size_t{64} << 10;

class Framer {
 public:
  static constexpr std::size_t NO_LIMIT = std::numeric_limits<std::size_t>::max();

  // What becomes of a message that grows longer than the limit.
  enum class OverLimit {
    hand_out,  // handed out at once as over_limit; a new message starts
    skip,      // its bytes are counted, not kept, up to its terminator;
               // then it comes out as too_long with its length
  };

  enum class Status {
    message,     // `text` is a complete message (possibly empty)
    need_more,   // every byte fed so far is used up; feed the next chunk
    over_limit,  // the message grew longer than the limit; `text` is what
                 // was collected, up to and including the byte that crossed it
    too_long,    // a skipped message ended: `length` is the length its text
                 // would have had; `text` is empty
  };
  struct Next {
    Status status;
    std::string text;        // empty for need_more and too_long
    std::size_t length = 0;  // too_long
  };

  // Keeps the received bytes for the following next() calls.
  void feed(std::string_view chunk);

  // Maps fed bytes into the current message until it ends, the fed bytes
  // run out, or the message's text exceeds `limit` bytes. Over the limit,
  // `over` says what follows: hand_out gives the collected text and starts
  // a new message at the next byte (the bytes fed after that point are
  // still there); skip drops the text and from then on only counts, so a
  // message of any length takes no more memory than the limit, and the
  // message's terminator gives too_long. A message being skipped is
  // skipped to its end whatever the later calls ask. Which bytes come out
  // does not depend on how they were split into chunks.
  Next next(std::size_t limit = NO_LIMIT, OverLimit over = OverLimit::hand_out);

  // The text of the message not yet complete (empty while skipping).
  const std::string& partial() const { return current_; }

  // Whether a message over the limit is being skipped: next() counts its
  // bytes until its terminator comes.
  bool skipping() const { return skipping_; }

  // Whether fed bytes remain that next() has not looked at.
  bool has_unread() const { return read_ < pending_.size(); }

 private:
  std::string pending_;  // fed bytes; those before read_ are used up
  std::size_t read_ = 0;
  std::string current_;  // mapped text of the message being collected
  bool skipping_ = false;
  std::size_t skipped_ = 0;  // mapped length of the message being skipped
};

}  // namespace vx::channel
