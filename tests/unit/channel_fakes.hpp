// Fakes for the control channel's tests: a connection that delivers a
// scripted byte stream and records what is sent, an output that records
// standard error and standard output as they would appear, and a
// create-link operation that records its calls and returns a chosen
// report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel/connection.hpp"
#include "core/channel/dispatch.hpp"
#include "core/channel/output.hpp"
#include "core/io_error.hpp"

namespace vx::test {

// One step of what the peer does, as the receives see it.
struct Step {
  std::string bytes;              // delivered over as many receives as it takes
  std::optional<IoError> error;   // or: one receive fails with this error

  static Step data(std::string_view b) { return {std::string(b), std::nullopt}; }
  static Step fail(IoError e) { return {{}, std::move(e)}; }
};

// The stream cut into chunks at the given offsets (ascending); empty
// chunks are left out, since a receive of 0 bytes means end of stream.
inline std::vector<Step> split_at(std::string_view stream, std::vector<std::size_t> offsets) {
  std::vector<Step> steps;
  std::size_t from = 0;
  offsets.push_back(stream.size());
  for (std::size_t to : offsets) {
    if (to > from) steps.push_back(Step::data(stream.substr(from, to - from)));
    from = std::max(from, to);
  }
  return steps;
}

// Every way of cutting `stream` that the tests try: whole, in two at every
// offset, and one byte per receive.
inline std::vector<std::vector<Step>> every_split(std::string_view stream) {
  std::vector<std::vector<Step>> out;
  for (std::size_t k = 0; k < stream.size(); ++k) out.push_back(split_at(stream, {k}));
  std::vector<std::size_t> each;
  for (std::size_t k = 1; k < stream.size(); ++k) each.push_back(k);
  out.push_back(split_at(stream, each));
  return out;
}

class FakeConnection : public channel::Connection {
 public:
  explicit FakeConnection(std::vector<Step> script = {}) : script_(script.begin(), script.end()) {}

  // Receives follow the script, at most buffer.size() bytes each and never
  // across two steps; after the script, end of stream.
  Result<std::size_t> receive(std::span<char> buffer) override {
    ++receives;
    asked.push_back(buffer.size());
    if (script_.empty()) return std::size_t{0};
    Step& step = script_.front();
    if (step.error) {
      IoError e = *step.error;
      script_.pop_front();
      return e;
    }
    const std::size_t n = std::min(buffer.size(), step.bytes.size() - offset_);
    std::copy_n(step.bytes.data() + offset_, n, buffer.data());
    offset_ += n;
    received += n;
    if (offset_ == step.bytes.size()) {
      script_.pop_front();
      offset_ = 0;
    }
    return n;
  }

  // Each send takes the next scripted result (a count of at most what was
  // asked, or an error); after the script, at most max_per_send bytes.
  Result<std::size_t> send(std::string_view bytes) override {
    ++sends;
    std::size_t n = std::min(bytes.size(), max_per_send);
    if (!send_script.empty()) {
      Result<std::size_t> r = send_script.front();
      send_script.pop_front();
      if (!r) return r;
      n = std::min(bytes.size(), r.value());
    }
    sent.append(bytes.substr(0, n));
    return n;
  }

  std::deque<Result<std::size_t>> send_script;
  std::size_t max_per_send = static_cast<std::size_t>(-1);
  std::string sent;
  std::size_t received = 0;
  int receives = 0;
  std::vector<std::size_t> asked;  // the size of each receive's buffer
  int sends = 0;

 private:
  std::deque<Step> script_;
  std::size_t offset_ = 0;
};

// Standard error and standard output as the launcher would write them.
class RecordingOutput : public channel::Output {
 public:
  void trace(std::string_view prefix, std::string_view rendered) override {
    err += prefix;
    err += rendered;
    err += '\n';
  }
  void error_line(std::string_view line) override { err += line; }
  void notice(std::string_view line) override { out += line; }

  std::string err;
  std::string out;
};

// The create-link operation, recording each call and how much had been sent
// when it happened, and returning `report` (by default: written).
class FakeCreateLink : public channel::CreateLink {
 public:
  explicit FakeCreateLink(const FakeConnection* connection = nullptr) : connection_(connection) {}

  channel::LinkReport operator()(std::string_view source, std::string_view target) override {
    calls.push_back("create_link(" + std::string(source) + "|" + std::string(target) + ")");
    sent_before.push_back(connection_ ? connection_->sent.size() : 0);
    return report;
  }

  channel::LinkReport report;
  std::vector<std::string> calls;
  std::vector<std::size_t> sent_before;  // bytes sent before each call

 private:
  const FakeConnection* connection_;
};

inline IoError os_error(std::uint32_t code) { return IoError::os(code, "text of " + std::to_string(code)); }
inline IoError interrupted() { return IoError::from_kind(ErrorKind::Interrupted); }

}  // namespace vx::test
