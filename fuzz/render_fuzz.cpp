// The renderings of values for trace lines and fatal errors (core/render.hpp,
// core/io_error.hpp) against a reference renderer written from their rules.
//
// The input gives a text, a tree of values (texts, integers, names, lists,
// byte lists, maps, records, tuples, optionals) and a chain of I/O errors.
// Properties:
//   - the quoted text reads back, escape by escape, as the text's scalar
//     values (one U+FFFD per broken UTF-8 sequence), and a character is
//     escaped exactly when it is one of NUL, tab, LF, CR, double quote and
//     backslash (the short escapes) or is Grapheme_Extend or not printable
//     (\u{hex}, lowercase, no leading zeros);
//   - pretty() and compact() of the tree are the reference renderings,
//     where nesting is done the other way round: a nested element is
//     rendered alone and then every line feed in it is indented;
//   - the shorthands pretty_list and pretty_map agree with the general form;
//   - the detail and the plain text of an I/O error, however deeply
//     wrapped, are the reference forms, and survive copying;
//   - the detail of invalid UTF-8 and the system text made of a message
//     have their reference forms.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.hpp"
#include "core/io_error.hpp"
#include "core/render.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "unicode_reference.hpp"

namespace {

namespace ref = fuzz::ref;
using vx::render::Value;

bool shown_as_itself(char32_t c) { return vx::is_printable(c) && !vx::is_grapheme_extend(c); }

std::string hex_lower(std::uint32_t v) {
  static constexpr char D[] = "0123456789abcdef";
  std::string s;
  do s.insert(s.begin(), D[v & 15]);
  while ((v >>= 4) != 0);
  return s;
}

std::string ref_quote(std::string_view text) {
  std::string out = "\"";
  for (const char32_t c : ref::scalars(text)) {
    switch (c) {
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      default: out += shown_as_itself(c) ? ref::utf8(std::u32string(1, c)) : "\\u{" + hex_lower(c) + "}";
    }
  }
  return out + "\"";
}

// Reads a quoted rendering back into scalar values, checking on the way
// that nothing was escaped without need and nothing needing it was not.
std::u32string unquote(std::string_view q) {
  FUZZ_CHECK(q.size() >= 2 && q.front() == '"' && q.back() == '"');
  q = q.substr(1, q.size() - 2);
  FUZZ_CHECK(ref::is_valid_utf8(q));
  std::u32string out;
  for (std::size_t i = 0; i < q.size();) {
    if (q[i] == '\\') {
      FUZZ_CHECK(i + 1 < q.size());
      const char e = q[i + 1];
      i += 2;
      switch (e) {
        case '0': out += U'\0'; continue;
        case 't': out += U'\t'; continue;
        case 'n': out += U'\n'; continue;
        case 'r': out += U'\r'; continue;
        case '"': out += U'"'; continue;
        case '\\': out += U'\\'; continue;
        case 'u': break;
        default: fuzz::fail(__FILE__, __LINE__, "a known escape", std::string(1, e));
      }
      FUZZ_CHECK(i < q.size() && q[i] == '{');
      const std::size_t close = q.find('}', i);
      FUZZ_CHECK(close != std::string_view::npos && close > i + 1 && close - i - 1 <= 6);
      const std::string_view digits = q.substr(i + 1, close - i - 1);
      FUZZ_CHECK(digits.size() == 1 || digits[0] != '0');
      char32_t c = 0;
      for (const char d : digits) {
        FUZZ_CHECK((d >= '0' && d <= '9') || (d >= 'a' && d <= 'f'));
        c = c * 16 + static_cast<char32_t>(d <= '9' ? d - '0' : d - 'a' + 10);
      }
      FUZZ_CHECK(!shown_as_itself(c));
      FUZZ_CHECK(c != U'\0' && c != U'\t' && c != U'\n' && c != U'\r');
      out += c;
      i = close + 1;
    } else {
      const ref::Piece p = ref::piece_at(q, i);
      FUZZ_CHECK(p.scalar != U'"');
      FUZZ_CHECK(shown_as_itself(p.scalar));
      out += p.scalar;
      i += p.length;
    }
  }
  return out;
}

// The tree mirrored, for the reference renderer.
struct Node {
  enum Shape { bare, text, list, map, record, tuple } shape;
  std::string s;                   // bare: the text; text: the text; record, tuple: the name
  std::vector<std::string> names;  // record: field names
  std::vector<Node> items;         // list, tuple: elements; map: key, value, ...; record: field values
};

// Every line feed of a nested rendering is followed by four more spaces.
std::string indented(const std::string& s) {
  std::string out;
  for (const char c : s) {
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

std::string ref_pretty(const Node& n) {
  std::string out;
  const auto block = [&](const char* open, const char* close, auto&& element, std::size_t count) {
    out += open;
    if (count == 0) return void(out += close);
    out += '\n';
    for (std::size_t i = 0; i < count; ++i) out += "    " + indented(element(i)) + ",\n";
    out += close;
  };
  switch (n.shape) {
    case Node::bare: return n.s;
    case Node::text: return ref_quote(n.s);
    case Node::list:
      block("[", "]", [&](std::size_t i) { return ref_pretty(n.items[i]); }, n.items.size());
      return out;
    case Node::map:
      block("{", "}", [&](std::size_t i) { return ref_pretty(n.items[2 * i]) + ": " + ref_pretty(n.items[2 * i + 1]); },
            n.items.size() / 2);
      return out;
    case Node::record:
      if (n.names.empty()) return n.s;
      out = n.s + " ";
      block("{", "}", [&](std::size_t i) { return n.names[i] + ": " + ref_pretty(n.items[i]); }, n.names.size());
      return out;
    case Node::tuple:
      if (n.items.empty()) return n.s;
      out = n.s;
      block("(", ")", [&](std::size_t i) { return ref_pretty(n.items[i]); }, n.items.size());
      return out;
  }
  return out;
}

std::string ref_compact(const Node& n) {
  const auto join = [](std::size_t count, auto&& element) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? ", " : "") + element(i);
    return out;
  };
  switch (n.shape) {
    case Node::bare: return n.s;
    case Node::text: return ref_quote(n.s);
    case Node::list: return "[" + join(n.items.size(), [&](std::size_t i) { return ref_compact(n.items[i]); }) + "]";
    case Node::map:
      return "{" + join(n.items.size() / 2, [&](std::size_t i) {
               return ref_compact(n.items[2 * i]) + ": " + ref_compact(n.items[2 * i + 1]);
             }) + "}";
    case Node::record:
      if (n.names.empty()) return n.s;
      return n.s + " { " + join(n.names.size(), [&](std::size_t i) { return n.names[i] + ": " + ref_compact(n.items[i]); }) +
             " }";
    case Node::tuple:
      if (n.items.empty()) return n.s;
      return n.s + "(" + join(n.items.size(), [&](std::size_t i) { return ref_compact(n.items[i]); }) + ")";
  }
  return {};
}

const char* pick_name(FuzzedDataProvider& in) {
  static constexpr const char* NAMES[] = {"Os", "Error", "Kind", "None", "NotFound", "code", "error_len", "MSLinkError"};
  return NAMES[in.ConsumeIntegralInRange<std::size_t>(0, std::size(NAMES) - 1)];
}

std::pair<Value, Node> make_value(FuzzedDataProvider& in, int depth) {
  const int shape = in.ConsumeIntegralInRange(0, depth > 0 ? 10 : 4);
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 4);
  switch (shape) {
    case 0: {
      const std::string t = in.ConsumeRandomLengthString(16);
      return {Value::text(t), {Node::text, t, {}, {}}};
    }
    case 1: {
      const auto v = in.ConsumeIntegral<std::int64_t>();
      return {Value::integer(v), {Node::bare, std::to_string(v), {}, {}}};
    }
    case 2: {
      const auto v = in.ConsumeIntegral<std::uint64_t>();
      return {Value::integer(v), {Node::bare, std::to_string(v), {}, {}}};
    }
    case 3: {
      const char* name = pick_name(in);
      return {Value::name(name), {Node::bare, name, {}, {}}};
    }
    case 4: {
      const std::string b = in.ConsumeRandomLengthString(8);
      Node n{Node::list, {}, {}, {}};
      for (const char c : b) n.items.push_back({Node::bare, std::to_string(static_cast<unsigned char>(c)), {}, {}});
      return {Value::bytes(b), n};
    }
    case 5:
    case 8: {  // a list, or a tuple record: a name and its values
      const bool list = shape == 5;
      const char* name = list ? "" : pick_name(in);
      Value v = list ? Value::list() : Value::tuple(name);
      Node n{list ? Node::list : Node::tuple, name, {}, {}};
      for (std::size_t i = 0; i < count; ++i) {
        auto [cv, cn] = make_value(in, depth - 1);
        v.push(std::move(cv));
        n.items.push_back(std::move(cn));
      }
      return {std::move(v), std::move(n)};
    }
    case 6: {
      Value v = Value::map();
      Node n{Node::map, {}, {}, {}};
      for (std::size_t i = 0; i < count; ++i) {
        auto [kv, kn] = make_value(in, 0);
        auto [vv, vn] = make_value(in, depth - 1);
        v.entry(std::move(kv), std::move(vv));
        n.items.push_back(std::move(kn));
        n.items.push_back(std::move(vn));
      }
      return {std::move(v), std::move(n)};
    }
    case 7: {
      const char* name = pick_name(in);
      Value v = Value::record(name);
      Node n{Node::record, name, {}, {}};
      for (std::size_t i = 0; i < count; ++i) {
        const char* field = pick_name(in);
        auto [fv, fn] = make_value(in, depth - 1);
        v.field(field, std::move(fv));
        n.names.push_back(field);
        n.items.push_back(std::move(fn));
      }
      return {std::move(v), std::move(n)};
    }
    case 9: {
      auto [cv, cn] = make_value(in, depth - 1);
      return {Value::some(std::move(cv)), {Node::tuple, "Some", {}, {std::move(cn)}}};
    }
    default:
      return {Value::none(), {Node::bare, "None", {}, {}}};
  }
}

void check_quote(const std::string& t) {
  const std::string q = vx::render::quote(t);
  FUZZ_CHECK_EQ(q, ref_quote(t));
  if (unquote(q) != ref::scalars(t)) fuzz::fail(__FILE__, __LINE__, "unquote(quote(t)) == scalars(t)", fuzz::show(q));
  std::string appended = "prefix";
  vx::render::append_quoted(appended, t);
  FUZZ_CHECK_EQ(appended, "prefix" + q);
}

void check_shorthands(const std::vector<std::string>& texts) {
  Value list = Value::list();
  Value map = Value::map();
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    list.push(Value::text(texts[i]));
    if (i % 2 == 1) {
      map.entry(Value::text(texts[i - 1]), Value::text(texts[i]));
      entries.emplace_back(texts[i - 1], texts[i]);
    }
  }
  FUZZ_CHECK_EQ(vx::render::pretty_list(texts), vx::render::pretty(list));
  FUZZ_CHECK_EQ(vx::render::pretty_map(entries), vx::render::pretty(map));
}

// A chain of I/O errors, innermost first, with the reference detail and
// text of the outermost.
struct ErrorChain {
  vx::IoError error;
  std::string detail;
  std::string text;
};

vx::ErrorKind pick_kind(FuzzedDataProvider& in) {
  return static_cast<vx::ErrorKind>(in.ConsumeIntegralInRange<int>(0, static_cast<int>(vx::ErrorKind::Uncategorized)));
}

ErrorChain make_error(FuzzedDataProvider& in) {
  const std::string message = in.ConsumeRandomLengthString(24);
  const vx::ErrorKind kind = pick_kind(in);
  const std::string name(vx::kind_name(kind));
  ErrorChain c = [&]() -> ErrorChain {
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0: {
        const auto code = in.ConsumeIntegral<std::uint32_t>();
        const std::string kind_of_code(vx::kind_name(vx::kind_from_os_code(code)));
        return {vx::IoError::os(code, message),
                "Os { code: " + std::to_string(code) + ", kind: " + kind_of_code + ", message: " + ref_quote(message) + " }",
                message + " (os error " + std::to_string(code) + ")"};
      }
      case 1:
        return {vx::IoError::with_message(kind, message),
                "Error { kind: " + name + ", message: " + ref_quote(message) + " }", message};
      default:
        return {vx::IoError::from_kind(kind), "Kind(" + name + ")", std::string(vx::kind_description(kind))};
    }
  }();
  for (int wraps = in.ConsumeIntegralInRange(0, 3); wraps > 0; --wraps) {
    const vx::ErrorKind outer = pick_kind(in);
    c.detail = "Custom { kind: " + std::string(vx::kind_name(outer)) + ", error: " + c.detail + " }";
    c.error = vx::IoError::wrapping(outer, c.error);
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string t = in.ConsumeRandomLengthString(256);
  check_quote(t);

  if (const std::optional<vx::Utf8Error> e = vx::find_utf8_error(t)) {
    std::string bytes;
    for (const char c : t) bytes += (bytes.empty() ? "" : ", ") + std::to_string(static_cast<unsigned char>(c));
    FUZZ_CHECK_EQ(vx::from_utf8_detail(t, *e),
                  "FromUtf8Error { bytes: [" + bytes + "], error: Utf8Error { valid_up_to: " +
                      std::to_string(e->valid_up_to) + ", error_len: " +
                      (e->error_len ? "Some(" + std::to_string(*e->error_len) + ")" : std::string("None")) + " } }");
  }

  // The text's bytes as the UTF-16 message the system would give.
  std::u16string units;
  for (std::size_t i = 0; i + 1 < t.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(t[i]) | static_cast<unsigned char>(t[i + 1]) << 8);
  std::size_t unpaired = 0;
  const std::u32string cps = ref::scalars(units, &unpaired);
  if (unpaired) {
    FUZZ_CHECK_EQ(vx::system_text_from_message(5, units), std::string("OS Error 5 (FormatMessageW() returned invalid UTF-16)"));
  } else {
    std::u32string trimmed = cps;
    const std::u32string white = U"\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000";
    while (!trimmed.empty() && white.find(trimmed.back()) != std::u32string::npos) trimmed.pop_back();
    FUZZ_CHECK_EQ(vx::system_text_from_message(5, units), ref::utf8(trimmed));
  }

  std::vector<std::string> texts;
  for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 5); n > 0; --n) texts.push_back(in.ConsumeRandomLengthString(12));
  check_shorthands(texts);

  {
    auto [value, node] = make_value(in, 4);
    const std::string compact = vx::render::compact(value);
    FUZZ_CHECK_EQ(vx::render::pretty(value), ref_pretty(node));
    FUZZ_CHECK_EQ(compact, ref_compact(node));
    FUZZ_CHECK(compact.find('\n') == std::string::npos);
  }

  ErrorChain chain = make_error(in);
  vx::IoError copy = chain.error;
  {
    const vx::IoError original = std::move(chain.error);  // gone at the brace: the copy must not lean on it
    FUZZ_CHECK_EQ(vx::detail(original), chain.detail);
    FUZZ_CHECK_EQ(vx::text(original), chain.text);
  }
  FUZZ_CHECK_EQ(vx::detail(copy), chain.detail);
  FUZZ_CHECK_EQ(vx::text(copy), chain.text);
  return 0;
}
