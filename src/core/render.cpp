#include "core/render.hpp"

#include "core/hex.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"

namespace vx::render {

namespace {

void append_hex_escape(std::string& out, char32_t cp) {
  char buf[8];
  int n = 0;
  do {
    buf[n++] = hex::lower(cp);
    cp >>= 4;
  } while (cp != 0);
  out += "\\u{";
  while (n > 0) out += buf[--n];
  out += '}';
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    // Printable ASCII other than the quote and the backslash stands for
    // itself: copy such a run at once (request texts are mostly that).
    std::size_t run = pos;
    while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F && text[run] != '"' && text[run] != '\\')
      ++run;
    if (run > pos) {
      out.append(text, pos, run - pos);
      pos = run;
      continue;
    }
    const Utf8Step step = decode_utf8(text, pos);
    const std::size_t start = pos;
    pos += step.length;
    const char32_t cp = step.scalar;
    switch (cp) {
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      default:
        // A combining mark is escaped even though it is printable: shown
        // as itself it would fuse with the quote or the escape before it.
        if (is_grapheme_extend(cp) || !is_printable(cp))
          append_hex_escape(out, cp);
        else if (step.status != Utf8Status::valid)
          append_utf8(out, cp);  // U+FFFD: the broken bytes themselves never reach the output
        else
          out.append(text, start, step.length);
    }
  }
  out += '"';
}

std::string quote(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

Value Value::bare(std::string text) { return Value(Shape::bare, text); }

Value Value::text(std::string_view text) { return Value(Shape::text, text); }

Value Value::name(std::string_view name) { return bare(std::string(name)); }

Value Value::list() { return Value(Shape::list, {}); }

Value Value::map() { return Value(Shape::map, {}); }

Value Value::record(std::string_view name) { return Value(Shape::record, name); }

Value Value::tuple(std::string_view name) { return Value(Shape::tuple, name); }

Value Value::some(Value inner) { return tuple("Some").push(std::move(inner)); }

Value Value::none() { return name("None"); }

Value& Value::push(Value element) & {
  items_.push_back(std::move(element));
  return *this;
}

Value& Value::entry(Value key, Value value) & {
  items_.push_back(std::move(key));
  items_.push_back(std::move(value));
  return *this;
}

Value& Value::field(std::string_view name, Value value) & {
  names_.emplace_back(name);
  items_.push_back(std::move(value));
  return *this;
}

namespace {

// A line feed and the indentation of `levels` levels.
void newline(std::string& out, unsigned levels) {
  out += '\n';
  out.append(4 * std::size_t{levels}, ' ');
}

// How both renderings lay out the elements of a container at nesting level
// `depth`: pretty puts each element on a line of its own, indented four
// spaces per level and followed by a comma; compact separates them with
// ", " on one line. The general renderer and the shorthands write every
// container through it.
struct Elements {
  std::string& out;
  bool multiline;
  unsigned depth;

  // Before element `index`.
  void open(std::size_t index);
  // After each element.
  void close();
  // After the elements of a non-empty container, before its closing mark.
  void end();
};

void Elements::open(std::size_t index) {
  if (multiline) {
    newline(out, depth + 1);
  } else if (index != 0) {
    out += ", ";
  }
}

void Elements::close() {
  if (multiline) out += ',';
}

void Elements::end() {
  if (multiline) newline(out, depth);
}

}  // namespace

// One walk for both renderings, every container's elements laid out by
// Elements.
//
// Indentation is carried as a depth rather than by re-indenting a nested
// rendering afterwards: texts never hold a raw line feed (it is escaped), so
// every line feed is one written by Elements, and each is followed by four
// spaces per enclosing level.
struct Renderer {
  std::string& out;
  bool multiline;

  void render(const Value& v, unsigned depth) {
    using Shape = Value::Shape;
    switch (v.shape_) {
      case Shape::bare: out += v.text_; return;
      case Shape::text: append_quoted(out, v.text_); return;
      case Shape::list:
      case Shape::tuple: {
        const bool list = v.shape_ == Shape::list;
        if (!list) {
          out += v.text_;
          if (v.items_.empty()) return;
        }
        out += list ? '[' : '(';
        Elements elements{out, multiline, depth};
        for (std::size_t i = 0; i < v.items_.size(); ++i) {
          elements.open(i);
          render(v.items_[i], depth + 1);
          elements.close();
        }
        if (!v.items_.empty()) elements.end();
        out += list ? ']' : ')';
        return;
      }
      case Shape::map: {
        out += '{';
        Elements elements{out, multiline, depth};
        for (std::size_t i = 0; i + 1 < v.items_.size(); i += 2) {
          elements.open(i);
          render(v.items_[i], depth + 1);
          out += ": ";
          render(v.items_[i + 1], depth + 1);
          elements.close();
        }
        if (!v.items_.empty()) elements.end();
        out += '}';
        return;
      }
      case Shape::record: {
        out += v.text_;
        if (v.names_.empty()) return;
        out += multiline ? " {" : " { ";
        Elements elements{out, multiline, depth};
        for (std::size_t i = 0; i < v.names_.size(); ++i) {
          elements.open(i);
          out += v.names_[i];
          out += ": ";
          render(v.items_[i], depth + 1);
          elements.close();
        }
        if (multiline) {
          elements.end();
        } else {
          out += ' ';
        }
        out += '}';
        return;
      }
    }
  }
};

std::string pretty(const Value& v) {
  std::string out;
  Renderer{out, true}.render(v, 0);
  return out;
}

std::string compact(const Value& v) {
  std::string out;
  Renderer{out, false}.render(v, 0);
  return out;
}

void append_text_entry(std::string& out, std::size_t index, std::string_view key, std::string_view value) {
  Elements elements{out, true, 0};
  elements.open(index);
  append_quoted(out, key);
  out += ": ";
  append_quoted(out, value);
  elements.close();
}

void close_text_map(std::string& out, std::size_t count) {
  if (count != 0) Elements{out, true, 0}.end();
  out += '}';
}

std::string pretty_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  Elements elements{out, true, 0};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    elements.open(i);
    append_quoted(out, texts[i]);
    elements.close();
  }
  if (!texts.empty()) elements.end();
  out += ']';
  return out;
}

}  // namespace vx::render
