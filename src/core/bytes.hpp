// Little-endian byte helpers: the one place multi-byte values meet byte
// order. Every on-disk or in-digest field this system reads or writes is
// little-endian whatever the host; values are moved byte by byte (or by
// memcpy of a plain integer), never by copying a C++ object's representation.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace vx::bytes {

// The 32-bit little-endian word at p. memcpy makes the load safe at any
// alignment and compiles to a plain load on x86 (MD5 reads every block
// through it).
inline std::uint32_t load_le32(const std::uint8_t* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// Stores the low `width` bytes of `value` at p, least significant first.
inline void store_le(std::uint8_t* p, std::uint64_t value, std::size_t width) noexcept {
  for (std::size_t i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void store_le32(std::uint8_t* p, std::uint32_t v) noexcept { store_le(p, v, 4); }

// Stores the low `width` bytes of `value` at `offset` of a fixed-size block.
inline void store_le(std::span<std::uint8_t> block, std::size_t offset, std::uint64_t value,
                     std::size_t width) {
  store_le(block.data() + offset, value, width);
}

// Appends the low `width` bytes of `value`, least significant first.
inline void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void put_u8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) { put_le(out, v, 2); }
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) { put_le(out, v, 4); }
// Every append of a run of bytes goes through put_bytes, and from a plain
// pointer: std::vector's insert is a template of its iterator type, and each
// other type it is called with (a span's iterator, const char*, a count
// and a value) would put another copy of it into veltrix.exe.
inline void put_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> b) {
  out.insert(out.end(), b.data(), b.data() + b.size());
}

// The bytes of a text, unchanged.
inline void put_bytes(std::vector<std::uint8_t>& out, std::string_view text) {
  put_bytes(out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

inline void put_zeros(std::vector<std::uint8_t>& out, std::size_t n) {
  for (; n > 0; --n) out.push_back(0);
}

// UTF-16 code units, each as two little-endian bytes.
inline void put_utf16le(std::vector<std::uint8_t>& out, std::u16string_view units) {
  for (const char16_t u : units) put_u16(out, static_cast<std::uint16_t>(u));
}

}  // namespace vx::bytes
