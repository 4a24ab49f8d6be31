// The framing state machine (core/channel/framing.hpp) fed with arbitrary chunk
// sequences, against a one-pass model of the byte mapping over the whole
// stream.
//
// The input gives a message-length limit (or none), what becomes of a
// message over it (handed out, or skipped and counted), the stream, and
// where to cut it into chunks and how many next() calls to make between
// feeds (draining the framer or not, as a pipelining caller might).
// Properties:
//   - the messages, over-limit texts and skipped lengths that come out, and
//     their order, are the model's, however the stream was cut and fed;
//   - every text is valid UTF-8 and holds no NUL and no terminator byte; a
//     complete message is at most the limit, an over-limit text longer than
//     it by at most the two bytes of one mapped character, a skipped
//     message longer than it and without text;
//   - partial() is the model's text of the message not yet complete,
//     skipping() whether the model is skipping one over the limit, and
//     once next() asks for more, no fed byte is left unread.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.hpp"
#include "core/channel/framing.hpp"
#include "unicode_reference.hpp"

namespace {

using Status = vx::channel::Framer::Status;
using OverLimit = vx::channel::Framer::OverLimit;

struct Out {
  Status status;
  std::string text;
  std::size_t length = 0;  // too_long
  bool operator==(const Out&) const = default;
};

std::string show_outs(const std::vector<Out>& v) {
  std::string s;
  for (const Out& o : v) {
    if (o.status == Status::too_long) s += "too_long " + std::to_string(o.length) + " ";
    else s += (o.status == Status::message ? "msg \"" : "over \"") + fuzz::show(o.text) + "\" ";
  }
  return s;
}

bool is_terminator(unsigned char b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

// The whole stream in one pass: NUL dropped, a terminator ends the message,
// a byte from 0x80 up becomes the character of that code point, and a text
// that grows past the limit is handed out as it is, or (skipping) goes on
// to its terminator and comes out as its length alone.
struct Model {
  std::vector<Out> outs;
  std::string partial;
  bool skipping = false;

  Model(std::string_view stream, std::size_t limit, OverLimit over) {
    std::string message;  // the whole text, however long
    for (const char c : stream) {
      const auto b = static_cast<unsigned char>(c);
      if (b == 0x00) continue;
      if (is_terminator(b)) {
        if (message.size() > limit) outs.push_back({Status::too_long, "", message.size()});
        else outs.push_back({Status::message, message});
        message.clear();
        continue;
      }
      message += fuzz::ref::utf8(std::u32string(1, b));
      if (message.size() > limit && over == OverLimit::hand_out) {
        outs.push_back({Status::over_limit, std::move(message)});
        message.clear();
      }
    }
    partial = message.size() > limit ? "" : message;
    skipping = message.size() > limit && over == OverLimit::skip;
  }
};

void check_text(const Out& o, std::size_t limit, OverLimit over) {
  FUZZ_CHECK(fuzz::ref::is_valid_utf8(o.text));
  for (const char c : o.text) FUZZ_CHECK(c != '\0' && !is_terminator(static_cast<unsigned char>(c)));
  switch (o.status) {
    case Status::message: FUZZ_CHECK(o.text.size() <= limit); break;
    case Status::over_limit:
      FUZZ_CHECK(over == OverLimit::hand_out && o.text.size() > limit && o.text.size() <= limit + 2);
      break;
    case Status::too_long: FUZZ_CHECK(over == OverLimit::skip && o.text.empty() && o.length > limit); break;
    case Status::need_more: FUZZ_CHECK(false); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // A small limit makes over-limit texts common; 0 stands for none.
  const std::size_t limit_byte = in.ConsumeIntegral<std::uint8_t>();
  const std::size_t limit = limit_byte == 0 ? vx::channel::Framer::NO_LIMIT : limit_byte % 40;
  const OverLimit over = in.ConsumeBool() ? OverLimit::skip : OverLimit::hand_out;
  const std::string stream = in.ConsumeRandomLengthString(4096);
  const Model model(stream, limit, over);

  vx::channel::Framer framer;
  std::vector<Out> outs;
  std::size_t fed = 0;
  bool dry = true;  // the last next() asked for more
  while (fed < stream.size() || !dry) {
    if (fed < stream.size()) {
      // Chunks of 1 to 64 bytes, 0 for "feed nothing now"; once the cutting
      // instructions run out, 64 bytes (and then every call drains).
      const std::size_t want = in.remaining_bytes() ? in.ConsumeIntegralInRange<std::size_t>(0, 64) : 64;
      const std::size_t n = std::min(want, stream.size() - fed);
      framer.feed(std::string_view(stream).substr(fed, n));
      fed += n;
    }
    // Drain, or stop after a few calls and feed again (0: drain).
    const unsigned calls = in.ConsumeIntegralInRange<unsigned>(0, 3);
    for (unsigned k = 0; calls == 0 || k < calls; ++k) {
      vx::channel::Framer::Next next = framer.next(limit, over);
      dry = next.status == Status::need_more;
      if (dry) {
        FUZZ_CHECK(next.text.empty());
        FUZZ_CHECK(!framer.has_unread());
        break;
      }
      outs.push_back({next.status, std::move(next.text), next.length});
      check_text(outs.back(), limit, over);
    }
  }
  if (!(outs == model.outs))
    fuzz::fail(__FILE__, __LINE__, "outs == model.outs",
               "  actual:   " + show_outs(outs) + "\n  expected: " + show_outs(model.outs));
  FUZZ_CHECK_EQ(framer.partial(), model.partial);
  FUZZ_CHECK(framer.skipping() == model.skipping);
  FUZZ_CHECK(!framer.has_unread());
  return 0;
}
