/*
 * Names and describes error kinds, maps Windows system codes to kinds, and builds, copies and
 * renders IoError values in their four forms. Names and descriptions come from one NUL-separated
 * table, indexed by twice the kind's value. An os error keeps a code and the system text, a
 * message error keeps a text, a kind error keeps nothing more, and a custom error keeps a
 * heap-held detail value and text. to_value and text both switch on the form, so each form must
 * set the fields its case reads. The last two functions build the system text for a code, either
 * from what FormatMessageW wrote or from the error that call reported.
 */
#include "core/io_error.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "core/text.hpp"

namespace vx {

namespace {

// The name and the description of each ErrorKind, in the order of the
// enumeration, each ended by a NUL: one array of characters, where a table
// of string views would add 32 bytes a kind to the executable. Only error
// paths read it.
constexpr char KIND_TEXTS[] =
    "NotFound\0" "entity not found\0"
    "PermissionDenied\0" "permission denied\0"
    "ConnectionRefused\0" "connection refused by the peer\0"
    "ConnectionReset\0" "connection reset by the peer\0"
    "HostUnreachable\0" "host cannot be reached\0"
    "NetworkUnreachable\0" "network cannot be reached\0"
    "ConnectionAborted\0" "connection aborted\0"
    "NotConnected\0" "not connected\0"
    "AddrInUse\0" "address already in use\0"
    "AddrNotAvailable\0" "address not available\0"
    "NetworkDown\0" "network is down\0"
    "BrokenPipe\0" "the other end of the pipe is closed\0"
    "AlreadyExists\0" "entity already exists\0"
    "WouldBlock\0" "operation would block\0"
    "NotADirectory\0" "not a directory\0"
    "IsADirectory\0" "is a directory\0"
    "DirectoryNotEmpty\0" "directory is not empty\0"
    "ReadOnlyFilesystem\0" "file system is read-only\0"
    "FilesystemLoop\0" "loop in the file system\0"
    "StaleNetworkFileHandle\0" "network file handle is stale\0"
    "InvalidInput\0" "invalid input\0"
    "InvalidData\0" "invalid data\0"
    "TimedOut\0" "timed out\0"
    "WriteZero\0" "no bytes could be written\0"
    "StorageFull\0" "no space left on the device\0"
    "NotSeekable\0" "cannot seek\0"
    "FilesystemQuotaExceeded\0" "file system quota exceeded\0"
    "FileTooLarge\0" "file is too large\0"
    "ResourceBusy\0" "resource is busy\0"
    "ExecutableFileBusy\0" "executable file is busy\0"
    "Deadlock\0" "deadlock avoided\0"
    "CrossesDevices\0" "link or rename across devices\0"
    "TooManyLinks\0" "too many links\0"
    "InvalidFilename\0" "invalid file name\0"
    "ArgumentListTooLong\0" "argument list is too long\0"
    "Interrupted\0" "operation interrupted\0"
    "Unsupported\0" "operation not supported\0"
    "UnexpectedEof\0" "unexpected end of file\0"
    "OutOfMemory\0" "out of memory\0"
    "Other\0" "other error\0"
    "Uncategorized\0" "uncategorized error\0";
// Counts the NULs before the array's own terminator. With 41 kinds (Uncategorized is 40), there
// must be 82: one after each name and one after each description. A kind added without both texts
// fails to compile, but texts in the wrong order still pass.
static_assert(std::count(std::begin(KIND_TEXTS), std::end(KIND_TEXTS) - 1, '\0') ==
              2 * (static_cast<std::size_t>(ErrorKind::Uncategorized) + 1));

// The nth text of KIND_TEXTS.
std::string_view kind_text(std::size_t n) {
  // Skips n texts, each by its length plus its NUL. For example, n = 2 skips "NotFound" (9 bytes)
  // and "entity not found" (17 bytes), landing on "PermissionDenied".
  const char* p = KIND_TEXTS;
  for (; n > 0; --n) p += std::char_traits<char>::length(p) + 1;
  // The view is built from a C string, so it ends at the next NUL and holds just this one text.
  return p;
}

void append_decimal(std::string& out, std::uint64_t v) { out += std::to_string(v); }

}  // namespace

// Names sit at even positions: ConnectionReset (3) is text 6.
std::string_view kind_name(ErrorKind kind) { return kind_text(2 * static_cast<std::size_t>(kind)); }

// Each description directly follows its name, at the odd position after it.
std::string_view kind_description(ErrorKind kind) { return kind_text(2 * static_cast<std::size_t>(kind) + 1); }

ErrorKind kind_from_os_code(std::uint32_t code) {
  using K = ErrorKind;
  // Several codes can share a kind. Any code not listed gives Uncategorized, 10004 and 10058 among
  // them, and no code here yields Interrupted. That is why is_interrupted and is_broken_connection
  // also test the raw code.
  switch (code) {
    case 2: case 3: case 15: case 53: case 67: return K::NotFound;
    case 5: case 10013: return K::PermissionDenied;
    case 8: case 14: return K::OutOfMemory;
    case 17: return K::CrossesDevices;
    case 19: return K::ReadOnlyFilesystem;
    case 39: case 112: return K::StorageFull;
    case 80: case 183: return K::AlreadyExists;
    case 87: case 10022: return K::InvalidInput;
    case 109: case 232: return K::BrokenPipe;
    case 120: return K::Unsupported;
    case 121: case 258: case 594: case 995: case 1053: case 1121: case 1460: case 5910:
    case 7012: case 7040: case 8014: case 8226: case 9705: case 10060: case 13805:
    case 15402: case 15403:
      return K::TimedOut;
    case 123: case 161: case 206: return K::InvalidFilename;
    case 132: return K::NotSeekable;
    case 145: return K::DirectoryNotEmpty;
    case 170: return K::ResourceBusy;
    case 223: return K::FileTooLarge;
    case 267: return K::NotADirectory;
    case 336: return K::IsADirectory;
    case 1131: return K::Deadlock;
    case 1142: return K::TooManyLinks;
    case 1231: case 10051: return K::NetworkUnreachable;
    case 1232: case 10065: return K::HostUnreachable;
    case 1295: return K::FilesystemQuotaExceeded;
    case 10035: return K::WouldBlock;
    case 10048: return K::AddrInUse;
    case 10049: return K::AddrNotAvailable;
    case 10050: return K::NetworkDown;
    case 10053: return K::ConnectionAborted;
    case 10054: return K::ConnectionReset;
    case 10057: return K::NotConnected;
    case 10061: return K::ConnectionRefused;
    default: return K::Uncategorized;
  }
}

bool is_interrupted(const IoError& e) {
  constexpr std::uint32_t WSAEINTR_CODE = 10004;
  // os_code() is empty unless the error is an os error, so other forms match only by kind. An os
  // error never has kind Interrupted, so for it only the code test can succeed.
  return e.kind() == ErrorKind::Interrupted || e.os_code() == WSAEINTR_CODE;
}

bool is_broken_connection(const IoError& e) {
  constexpr std::uint32_t WSAESHUTDOWN_CODE = 10058;
  // These three kinds come either from os codes 10054, 10053 and 10057 or from errors built with
  // those kinds. The check for 10058 is separate because that code maps to Uncategorized.
  switch (e.kind()) {
    case ErrorKind::ConnectionReset:
    case ErrorKind::ConnectionAborted:
    case ErrorKind::NotConnected:
      return true;
    default:
      return e.os_code() == WSAESHUTDOWN_CODE;
  }
}

IoError IoError::os(std::uint32_t code, std::string system_text) {
  // The kind is derived from the code here, so kind() and os_code() of an os error always agree;
  // for example, 10061 gives ConnectionRefused.
  IoError e(Repr::os, kind_from_os_code(code));
  e.code_ = code;
  e.message_ = std::move(system_text);
  return e;
}

IoError IoError::with_message(ErrorKind kind, std::string message) {
  IoError e(Repr::message, kind);
  e.message_ = std::move(message);
  return e;
}

IoError IoError::from_kind(ErrorKind kind) { return IoError(Repr::kind, kind); }

IoError IoError::wrapping(ErrorKind kind, const IoError& inner) {
  // The inner error is flattened into its detail value and text at once. The wrapper therefore
  // holds no IoError, and changing the original later does not affect it.
  return wrapping(kind, to_value(inner), text(inner));
}

IoError IoError::wrapping(ErrorKind kind, render::Value inner_detail, std::string inner_text) {
  IoError e(Repr::custom, kind);
  // Custom is the only form that sets inner_, and both to_value and text dereference it for that
  // form alone.
  e.inner_ = std::make_unique<Wrapped>(Wrapped{std::move(inner_detail), std::move(inner_text)});
  return e;
}

// inner_ is copied deeply, so each copy owns its own Wrapped.
IoError::IoError(const IoError& other)
    : repr_(other.repr_),
      kind_(other.kind_),
      code_(other.code_),
      message_(other.message_),
      inner_(other.inner_ ? std::make_unique<Wrapped>(*other.inner_) : nullptr) {}

IoError& IoError::operator=(const IoError& other) {
  // A full copy is built first and then move-assigned. If the copy throws, *this is left
  // unchanged.
  if (this != &other) *this = IoError(other);
  return *this;
}

IoError::~IoError() = default;

std::optional<std::uint32_t> IoError::os_code() const {
  // code_ is 0 in every other form. Returning an optional keeps that 0 distinct from an os error
  // whose code really is 0.
  if (repr_ == Repr::os) return code_;
  return std::nullopt;
}

render::Value to_value(const IoError& e) {
  using render::Value;
  const Value kind = Value::name(kind_name(e.kind_));
  switch (e.repr_) {
    case IoError::Repr::os:
      return Value::record("Os")
          .field("code", Value::integer(e.code_))
          .field("kind", kind)
          .field("message", Value::text(e.message_));
    case IoError::Repr::message:
      return Value::record("Error").field("kind", kind).field("message", Value::text(e.message_));
    case IoError::Repr::kind:
      return Value::tuple("Kind").push(kind);
    case IoError::Repr::custom:
      break;
  }
  // Only Custom reaches this line, since the other three forms return inside the switch.
  return Value::record("Custom").field("kind", kind).field("error", e.inner_->detail);
}

std::string detail(const IoError& e) { return render::compact(to_value(e)); }

std::string text(const IoError& e) {
  switch (e.repr_) {
    case IoError::Repr::os: {
      std::string out = e.message_;
      out += " (os error ";
      // For example, the message "m" with code 2 becomes "m (os error 2)".
      append_decimal(out, e.code_);
      out += ')';
      return out;
    }
    case IoError::Repr::message:
      return e.message_;
    case IoError::Repr::kind:
      return std::string(kind_description(e.kind_));
    case IoError::Repr::custom:
      break;
  }
  return e.inner_->text;
}


std::string system_text_from_message(std::uint32_t code, std::u16string_view message) {
  // This check runs before any conversion, so an unpaired surrogate yields the fixed text below
  // and is never converted.
  if (has_unpaired_surrogate(message)) {
    std::string out = "OS Error ";
    append_decimal(out, code);
    out += " (FormatMessageW() returned invalid UTF-16)";
    return out;
  }
  // Messages end in "\r\n"; trailing white space is any White_Space
  // character, all of which are single UTF-16 units.
  const auto white = [](char16_t u) {
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000;
  };
  std::size_t end = message.size();
  while (end > 0 && white(message[end - 1])) --end;
  return utf16_to_utf8(message.substr(0, end));
}

std::string system_text_unavailable(std::uint32_t code, std::uint32_t format_error) {
  // For example, code 7 with format_error 15 gives "OS Error 7 (FormatMessageW() returned error
  // 15)".
  std::string out = "OS Error ";
  append_decimal(out, code);
  out += " (FormatMessageW() returned error ";
  append_decimal(out, format_error);
  out += ')';
  return out;
}

}  // namespace vx
