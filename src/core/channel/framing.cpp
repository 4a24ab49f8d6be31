/*
 * Cuts fed chunks into messages: feed appends to pending_, and next maps bytes from read_ into
 * current_, keeping read_, current_ and the skip count between calls so chunk boundaries change no
 * message.
 */
#include "core/channel/framing.hpp"

#include <utility>

namespace vx::channel {

void Framer::feed(std::string_view chunk) {
  // Drop the used-up bytes first, so pending_ holds at most one chunk and
  // what is left of the one before.
  if (read_ > 0) {
    pending_.erase(0, read_);
    read_ = 0;
  }
  pending_.append(chunk);
}

Framer::Next Framer::next(std::size_t limit, OverLimit over) {
  while (read_ < pending_.size()) {
    const auto b = static_cast<unsigned char>(pending_[read_++]);
    switch (b) {
      case 0x00:
        continue;
      case 0x09:
      case 0x0A:
      case 0x0C:
      case 0x0D:
      case 0x20:
        if (skipping_) {
          skipping_ = false;
          return {Status::too_long, {}, std::exchange(skipped_, 0)};
        }
        return {Status::message, std::exchange(current_, {})};
      default:
        break;
    }
    if (skipping_) {
      // Counts mapped length, so a byte from 0x80 up adds 2, as it would in current_.
      skipped_ += b < 0x80 ? 1 : 2;
      continue;
    }
    if (b < 0x80) {
      current_ += static_cast<char>(b);
    } else {
      // 0xE9 becomes 0xC3 0xA9: the top two bits go into the lead byte, the low six into the
      // continuation byte.
      current_ += static_cast<char>(0xC0 | (b >> 6));
      current_ += static_cast<char>(0x80 | (b & 0x3F));
    }
    if (current_.size() > limit) {
      if (over == OverLimit::hand_out) return {Status::over_limit, std::exchange(current_, {})};
      skipping_ = true;
      skipped_ = current_.size();
      current_ = std::string();  // its storage too
    }
  }
  // Every fed byte is used up here, so pending_ can be emptied.
  pending_.clear();
  read_ = 0;
  return {Status::need_more, {}};
}

}  // namespace vx::channel
