// The detail of bytes that were not valid UTF-8, and the byte-list value it
// shows them with: only the control channel needs these.
#include "core/io_error.hpp"
#include "core/render.hpp"

namespace vx {

namespace render {

Value Value::bytes(std::string_view bytes) {
  Value v = list();
  v.items_.reserve(bytes.size());
  for (const char b : bytes) v.items_.push_back(integer(static_cast<unsigned char>(b)));
  return v;
}

}  // namespace render

std::string from_utf8_detail(std::string_view bytes, const Utf8Error& error) {
  using render::Value;
  const Value error_len =
      error.error_len ? Value::some(Value::integer(*error.error_len)) : Value::none();
  return render::compact(
      Value::record("FromUtf8Error")
          .field("bytes", Value::bytes(bytes))
          .field("error", Value::record("Utf8Error")
                              .field("valid_up_to", Value::integer(error.valid_up_to))
                              .field("error_len", error_len)));
}

}  // namespace vx
