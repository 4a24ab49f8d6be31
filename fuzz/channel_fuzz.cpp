// The control channel from received bytes to responses: the token
// handshake, framing, request decoding and parsing, dispatch and the
// responses (core/channel/serve.hpp), over the unit tests' fake connection
// and fake create-link operation, against a straight-line model of the
// protocol written here.
//
// The input gives whether its own bytes meet the token handshake or a
// correct token goes first, the longest request kept (the launcher's 1 MiB
// or a small one, so that skipped requests are common), a script of
// receives (chunks of bytes and failed receives: interrupted, a broken
// connection, another error) and a script of sends (partial, taking
// nothing, failing the same ways). Properties, whatever the bytes:
//   - serving returns (nothing ends the process) with the model's ending
//     and the model's error;
//   - the bytes sent are exactly the model's response lines, cut where the
//     send script cuts them;
//   - standard error is exactly the model's: each trace line and each
//     refused-request line, in order;
//   - the create-link operation ran exactly as the model says, with the
//     same values, and the client id kept is the one the model derived;
//   - every receive asks for 64 bytes, or for the larger pieces of a
//     request over a small limit.
// The model uses the code's renderings for the texts it shows (the
// renderings have a target of their own); everything else it works out
// itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "common/expected_texts.hpp"
#include "core/channel/client_id.hpp"
#include "core/channel/framing.hpp"
#include "core/channel/serve.hpp"
#include "core/io_error.hpp"
#include "core/render.hpp"
#include "unicode_reference.hpp"
#include "unit/channel_fakes.hpp"

namespace {

namespace expected = vx::expected;
using End = vx::channel::ServeOutcome::End;
using vx::test::Step;

const std::string TOKEN = "AbCdEfGhIjKlMnOpQrStUvWxYz012345";

// The receive and send errors a script can hold, and how the channel takes
// each: an interrupted call is made again; a broken connection is the peer
// gone, like a close; any other error is a failure.
enum class Effect { interrupted, broken, other };
struct ErrorCase {
  vx::IoError error;
  Effect effect;
};
constexpr unsigned ERROR_CASES = 7;
const ErrorCase& error_case(unsigned k) {
  static const ErrorCase cases[ERROR_CASES] = {
      {vx::IoError::from_kind(vx::ErrorKind::Interrupted), Effect::interrupted},
      {vx::IoError::os(10004, "A blocking operation was interrupted."), Effect::interrupted},  // WSAEINTR
      {vx::IoError::os(10054, "An existing connection was forcibly closed by the remote host."), Effect::broken},
      {vx::IoError::os(10053, "An established connection was aborted."), Effect::broken},
      {vx::IoError::os(10058, "A request to send or receive data was disallowed."), Effect::broken},  // WSAESHUTDOWN
      {vx::IoError::os(10057, "A request to send or receive data was disallowed."), Effect::broken},  // WSAENOTCONN
      {vx::IoError::os(10055, "An operation on a socket could not be performed."), Effect::other},    // WSAENOBUFS
  };
  return cases[k % ERROR_CASES];
}

// Which of them an error is (the model knows them by their details).
Effect effect_of(const vx::IoError& e) {
  for (unsigned k = 0; k < ERROR_CASES; ++k)
    if (vx::detail(error_case(k).error) == vx::detail(e)) return error_case(k).effect;
  return Effect::other;
}

bool is_terminator(unsigned char b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What serving the script must come to.
struct Expectation {
  End end = End::closed;
  std::optional<std::string> error;  // detail() of the error the ending carries
  std::string sent;
  std::string err;
  std::vector<std::string> calls;  // as FakeCreateLink records them
  std::string client_id;           // the first one derived
};

class Model {
 public:
  Model(const std::vector<Step>& steps, std::deque<vx::Result<std::size_t>> sends, std::size_t max_request)
      : sends_(std::move(sends)), max_request_(max_request) {
    x_.end = run(steps);
  }
  const Expectation& expectation() const { return x_; }

 private:
  // Goes through the receives; the ending.
  End run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (step.error) {
        // An interrupted receive is made again, what came before kept. A
        // broken connection ends it like a close; any other failure too,
        // but while the token is read that one is fatal.
        const Effect effect = effect_of(*step.error);
        if (effect == Effect::interrupted) continue;
        x_.error = vx::detail(*step.error);
        return in_token_ && effect == Effect::other ? End::token_receive_failed : End::closed;
      }
      for (const char c : step.bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x00) continue;
        if (is_terminator(b)) {
          const std::string message = std::move(partial_);
          partial_.clear();
          if (std::optional<End> end = on_message(message)) return *end;
          continue;
        }
        partial_ += fuzz::ref::utf8(std::u32string(1, b));
        // A first message longer than the token is refused as soon as it is.
        if (in_token_ && partial_.size() > TOKEN.size()) {
          trace(expected::TRACE_ACTUAL_TOKEN, vx::render::quote(partial_));
          return End::token_refused;
        }
      }
    }
    return End::closed;
  }

  std::optional<End> on_message(const std::string& message) {
    if (in_token_) {
      trace(expected::TRACE_ACTUAL_TOKEN, vx::render::quote(message));
      if (message != TOKEN) return End::token_refused;
      in_token_ = false;
      return std::nullopt;
    }
    if (message.empty()) return std::nullopt;  // the LF of CR LF
    // Too long: one line, nothing else.
    if (message.size() > max_request_) return refuse(expected::SITE_REQ_DATA, expected::MSG_REQUEST_TOO_LONG, std::to_string(message.size()) + " bytes");
    return on_request(message);
  }

  std::optional<End> on_request(const std::string& req_data) {
    trace(expected::TRACE_REQ_DATA, vx::render::quote(req_data));

    std::string decoded;
    if (req_data.find('%') == std::string::npos) {
      decoded = req_data;  // no escape: taken as it is, unchecked
    } else {
      for (std::size_t i = 0; i < req_data.size();) {
        if (req_data[i] != '%') {
          decoded += req_data[i++];
        } else if (req_data.size() - i < 3) {
          decoded += req_data.substr(i);
          break;
        } else if (hex_digit(req_data[i + 1]) < 0) {
          decoded += '%';
          i += 1;
        } else if (hex_digit(req_data[i + 2]) < 0) {
          decoded += req_data.substr(i, 2);
          i += 2;
        } else {
          decoded += static_cast<char>(hex_digit(req_data[i + 1]) * 16 + hex_digit(req_data[i + 2]));
          i += 3;
        }
      }
      std::size_t valid_up_to = 0;
      for (const fuzz::ref::Piece& p : fuzz::ref::pieces(decoded)) {
        if (p.kind != fuzz::ref::Kind::valid) {
          const vx::Utf8Error e{valid_up_to, p.kind == fuzz::ref::Kind::invalid ? std::optional(p.length) : std::nullopt};
          refuse("src\\mysocket:59:74", expected::MSG_MESSAGE_ERROR, vx::from_utf8_detail(decoded, e));
          return std::nullopt;
        }
        valid_up_to += p.length;
      }
    }
    trace(expected::TRACE_DECODED, vx::render::quote(decoded));

    std::map<std::string, std::string> req_map;  // std::string orders by unsigned bytes
    for (std::size_t start = 0;;) {
      const std::size_t amp = decoded.find('&', start);
      const std::string piece = decoded.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      const std::size_t eq = piece.find('=');
      if (eq == std::string::npos) {
        refuse("src\\mysocket:63:83", expected::MSG_PARAM_ERROR);
        return std::nullopt;
      }
      const std::string value = piece.substr(eq + 1);
      req_map[piece.substr(0, eq)] = value.substr(0, value.find('='));
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
    trace(expected::TRACE_REQ_MAP, vx::render::pretty_map(req_map));

    const auto find = [&](const char* key) -> const std::string* {
      const auto it = req_map.find(key);
      return it == req_map.end() ? nullptr : &it->second;
    };
    // A request id to echo: present, and no line feed or carriage return
    // in it to split the answer.
    const auto one_line_id = [&] {
      const std::string* id = find("reqId");
      return id && id->find('\n') == std::string::npos && id->find('\r') == std::string::npos;
    };
    const std::string* method = find("method");
    if (!method) return refuse("src\\mysocket:67:49", expected::MSG_PARAM_ERROR);
    if (*method == "keepAlive") return respond("", {});
    if (*method == "clientId") {
      const struct {
        const char* key;
        const char* site;
      } keys[] = {{"deviceId", "src\\mysocket:70:57"},
                  {"deviceName", "src\\mysocket:71:59"},
                  {"deviceVersion", "src\\mysocket:72:62"},
                  {"osName", "src\\mysocket:73:55"}};
      std::vector<std::string> values;
      for (const auto& k : keys) {
        if (!find(k.key)) return refuse(k.site, expected::MSG_PARAM_ERROR);
        values.push_back(*find(k.key));
      }
      // The id is derived once, from the first complete clientId request.
      if (x_.client_id.empty()) x_.client_id = vx::channel::derive_client_id(values[0], values[1], values[2], values[3]);
      const std::string id = x_.client_id;
      if (!one_line_id()) return refuse("src\\mysocket:76:77", expected::MSG_PARAM_ERROR);
      return respond(*find("reqId"), {{"clientId", id}});
    }
    if (*method == "mslnk") {
      if (!find("source")) return refuse("src\\mysocket:81:55", expected::MSG_PARAM_ERROR);
      if (!find("target")) return refuse("src\\mysocket:82:55", expected::MSG_PARAM_ERROR);
      x_.calls.push_back("create_link(" + *find("source") + "|" + *find("target") + ")");
      if (!one_line_id()) return refuse("src\\mysocket:84:77", expected::MSG_PARAM_ERROR);
      return respond(*find("reqId"), {});
    }
    return std::nullopt;  // an unknown method: no answer
  }

  std::optional<End> respond(const std::string& req_id, const std::map<std::string, std::string>& resp_map) {
    trace(expected::TRACE_RESP_MAP, vx::render::pretty_map(resp_map));
    std::string line = "reqId=" + req_id;
    for (const auto& [key, value] : resp_map) {
      line += "&" + key + "=";
      for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
          line += c;
        } else {
          static constexpr char HEX[] = "0123456789ABCDEF";
          line += {'%', HEX[b >> 4], HEX[b & 15]};
        }
      }
    }
    line += '\n';
    trace(expected::TRACE_RESP_DATA, vx::render::quote(line));

    // The send script: partial sends go on with the rest, interrupted ones
    // are made again, one into a broken connection ends it like a close, a
    // send that takes nothing or fails otherwise ends it as a failure.
    std::string_view rest = line;
    while (!rest.empty()) {
      std::size_t n = rest.size();
      if (!sends_.empty()) {
        vx::Result<std::size_t> s = std::move(sends_.front());
        sends_.pop_front();
        if (!s) {
          const Effect effect = effect_of(s.error());
          if (effect == Effect::interrupted) continue;
          x_.error = vx::detail(s.error());
          return effect == Effect::broken ? End::closed : End::response_send_failed;
        }
        n = std::min(n, s.value());
        if (n == 0) {
          x_.error = "Error { kind: WriteZero, message: \"failed to write whole buffer\" }";
          return End::response_send_failed;
        }
      }
      x_.sent += rest.substr(0, n);
      rest.remove_prefix(n);
    }
    return std::nullopt;
  }

  std::optional<End> refuse(std::string_view site, std::string_view message, const std::string& detail = {}) {
    x_.err += expected::refused_request(site, message);
    if (!detail.empty()) x_.err += ": " + detail;
    x_.err += '\n';
    return std::nullopt;
  }

  void trace(std::string_view prefix, const std::string& rendered) {
    x_.err += prefix;
    x_.err += rendered;
    x_.err += '\n';
  }

  std::deque<vx::Result<std::size_t>> sends_;
  std::size_t max_request_;
  bool in_token_ = true;
  std::string partial_;
  Expectation x_;
};

std::string show_end(End e) {
  switch (e) {
    case End::token_refused: return "token_refused";
    case End::closed: return "closed";
    case End::token_receive_failed: return "token_receive_failed";
    case End::response_send_failed: return "response_send_failed";
  }
  return "?";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Either the input's own bytes meet the handshake, or a correct token
  // goes first so that every input reaches the request loop.
  const bool token_first = (in.ConsumeIntegral<std::uint8_t>() & 1) != 0;
  const std::uint8_t limit_byte = in.ConsumeIntegral<std::uint8_t>();
  const std::size_t max_request = limit_byte < 128 ? vx::channel::MAX_REQUEST_LENGTH : limit_byte % 100;

  std::deque<vx::Result<std::size_t>> sends;
  for (unsigned n = in.ConsumeIntegralInRange<unsigned>(0, 6); n > 0; --n) {
    const unsigned k = in.ConsumeIntegral<std::uint8_t>();
    if (k % 16 < ERROR_CASES) {
      sends.push_back(error_case(k % 16).error);
    } else {
      sends.push_back(in.ConsumeIntegralInRange<std::size_t>(0, 24));
    }
  }

  std::vector<Step> steps;
  if (token_first) steps.push_back(Step::data(TOKEN + "\n"));
  while (in.remaining_bytes() > 0) {
    const unsigned k = in.ConsumeIntegral<std::uint8_t>();
    if (k >= 0xF0) {
      steps.push_back(Step::fail(error_case(k).error));
    } else {
      std::string bytes = in.ConsumeRandomLengthString(1024);
      if (!bytes.empty()) steps.push_back(Step::data(bytes));  // a receive of 0 bytes is the end of stream
    }
  }

  const Model model(steps, sends, max_request);
  const Expectation& x = model.expectation();

  vx::test::FakeConnection connection(steps);
  connection.send_script = std::move(sends);
  vx::test::RecordingOutput out;
  vx::test::FakeCreateLink create_link;
  vx::channel::ClientIdCache cache;
  vx::channel::Session session{connection, out, cache, create_link};
  const vx::channel::ServeOutcome outcome = vx::channel::serve(session, TOKEN, max_request);

  FUZZ_CHECK_EQ(show_end(outcome.end), show_end(x.end));
  FUZZ_CHECK_EQ(outcome.error.has_value(), x.error.has_value());
  if (outcome.error) FUZZ_CHECK_EQ(vx::detail(*outcome.error), *x.error);
  FUZZ_CHECK_EQ(connection.sent, x.sent);
  FUZZ_CHECK_EQ(out.err, x.err);
  FUZZ_CHECK_EQ(create_link.calls, x.calls);
  // Every shortcut the fake writes is reported on standard output.
  std::string written;
  for (std::size_t i = 0; i < x.calls.size(); ++i) (written += vx::expected::NOTICE_LINK_CREATED) += '\n';
  FUZZ_CHECK_EQ(out.out, written);
  FUZZ_CHECK_EQ(std::string(cache.id()), x.client_id);
  // Receives ask for the protocol's 64 bytes; only the rest of a request
  // over the limit, which the launcher's own limit never sees here, is
  // received in larger pieces.
  for (const std::size_t asked : connection.asked) {
    FUZZ_CHECK(asked == vx::channel::READ_CHUNK_SIZE ||
               (asked == vx::channel::SKIP_CHUNK_SIZE && max_request < vx::channel::MAX_REQUEST_LENGTH));
  }
  return 0;
}
