// A reader of shell link (.lnk) bytes for the fuzz targets, written from the
// file format ([MS-SHLLINK]) and the shell item layouts rather than from our
// writer: it takes the header, the link target ID list and the StringData
// apart, checks that every size field agrees with the bytes around it, and
// gives back the path the ID list names (the drive item's letter and the
// file entry items' names from their extension blocks) and which kinds of
// item it saw. Anything it cannot account for is an error saying where.
//
// It reads only what our writer may produce: no LinkInfo, no ExtraData, and
// after the drive item only file entry items with a version-8 extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fuzz::lnk {

enum class ItemKind { root, drive, directory, file };

struct IdList {
  std::uint8_t drive = 0;              // the drive item's letter byte
  std::vector<std::u16string> names;   // one per file entry item, in order
  std::vector<ItemKind> kinds;         // every item, in order
};

struct Link {
  std::uint32_t flags = 0, attributes = 0, file_size = 0, show_command = 0;
  std::uint64_t creation_time = 0, access_time = 0, write_time = 0;
  std::int32_t icon_index = 0;
  std::uint16_t hot_key = 0;
  std::optional<IdList> id_list;
  // StringData, in file order; each as UTF-16 units, or with IsUnicode clear
  // as one unit per byte.
  std::optional<std::u16string> name, relative_path, working_dir, arguments, icon_location;
};

// What a read gave: the link, or why the bytes are not one.
template <class T>
struct Read {
  std::optional<T> value;
  std::string error;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : b_(bytes) {}

  Read<Link> link() {
    Link l;
    if (b_.size() < 76) return fail<Link>("shorter than the 76-byte header");
    if (u32(0) != 0x4C) return fail<Link>("HeaderSize is not 0x4C");
    static constexpr std::uint8_t CLSID[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    for (std::size_t i = 0; i < 16; ++i)
      if (b_[4 + i] != CLSID[i]) return fail<Link>("LinkCLSID");
    l.flags = u32(20);
    l.attributes = u32(24);
    l.creation_time = u64(28);
    l.access_time = u64(36);
    l.write_time = u64(44);
    l.file_size = u32(52);
    l.icon_index = static_cast<std::int32_t>(u32(56));
    l.show_command = u32(60);
    l.hot_key = u16(64);
    if (u16(66) != 0 || u32(68) != 0 || u32(72) != 0) return fail<Link>("reserved header fields not zero");
    pos_ = 76;

    if (l.flags & 0x01) {
      Read<IdList> list = id_list();
      if (!list.value) return fail<Link>(list.error);
      l.id_list = std::move(list.value);
    }
    if (l.flags & 0x02) return fail<Link>("HasLinkInfo set");
    const bool unicode = (l.flags & 0x80) != 0;
    std::optional<std::u16string>* strings[] = {&l.name, &l.relative_path, &l.working_dir, &l.arguments,
                                                 &l.icon_location};
    for (std::uint32_t k = 0; k < 5; ++k) {
      if (!(l.flags & (0x04u << k))) continue;
      if (!have(2)) return fail<Link>("StringData count cut off");
      const std::size_t count = u16(pos_);
      pos_ += 2;
      const std::size_t bytes = unicode ? 2 * count : count;
      if (!have(bytes)) return fail<Link>("StringData shorter than its count");
      std::u16string s;
      for (std::size_t i = 0; i < count; ++i) s += unicode ? static_cast<char16_t>(u16(pos_ + 2 * i)) : b_[pos_ + i];
      pos_ += bytes;
      *strings[k] = std::move(s);
    }
    if (pos_ != b_.size()) return fail<Link>("bytes after the last section");
    return {std::move(l), {}};
  }

  // The LinkTargetIDList at the current position: IDListSize, the items,
  // the 2-byte TerminalID, and nothing past IDListSize.
  Read<IdList> id_list() {
    if (!have(2)) return fail<IdList>("IDListSize cut off");
    const std::size_t end = pos_ + 2 + u16(pos_);
    pos_ += 2;
    if (end > b_.size()) return fail<IdList>("IDListSize runs past the end");
    IdList list;
    for (;;) {
      if (pos_ + 2 > end) return fail<IdList>("no TerminalID inside IDListSize");
      const std::size_t size = u16(pos_);
      if (size == 0) {
        pos_ += 2;
        if (pos_ != end) return fail<IdList>("TerminalID before the end of IDListSize");
        break;
      }
      if (size < 3 || pos_ + size > end - 2) return fail<IdList>("ItemIDSize does not fit the list");
      const std::span<const std::uint8_t> item = b_.subspan(pos_, size);
      std::string why;
      if (list.kinds.empty()) {
        why = root_item(item);
        list.kinds.push_back(ItemKind::root);
      } else if (list.kinds.size() == 1) {
        why = drive_item(item, list);
      } else {
        why = file_entry_item(item, list);
      }
      if (!why.empty()) return fail<IdList>("item " + std::to_string(list.kinds.size()) + ": " + why);
      pos_ += size;
    }
    return {std::move(list), {}};
  }

 private:
  static std::string root_item(std::span<const std::uint8_t> item) {
    static constexpr std::uint8_t ROOT[20] = {0x14, 0x00, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A,
                                              0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
    if (item.size() != 20) return "root folder item is not 20 bytes";
    for (std::size_t i = 0; i < 20; ++i)
      if (item[i] != ROOT[i]) return "root folder item bytes";
    return {};
  }

  static std::string drive_item(std::span<const std::uint8_t> item, IdList& list) {
    if (item.size() != 25) return "drive item is not 25 bytes";
    if (item[2] != 0x2F || item[4] != ':' || item[5] != '\\') return "drive item bytes";
    for (std::size_t i = 6; i < 25; ++i)
      if (item[i] != 0) return "drive item padding not zero";
    list.drive = item[3];
    list.kinds.push_back(ItemKind::drive);
    return {};
  }

  // size(2) type(1) 0(1) zero(8) attributes(2) primary name, then the
  // extension block, which must end where the item ends.
  static std::string file_entry_item(std::span<const std::uint8_t> item, IdList& list) {
    const auto at16 = [&](std::size_t i) { return static_cast<std::uint16_t>(item[i] | item[i + 1] << 8); };
    if (item.size() < 14) return "file entry item shorter than its fixed part";
    const std::uint8_t type = item[2];
    const bool ascii = type == 0x31 || type == 0x32, directory = type == 0x31 || type == 0x35;
    if (!ascii && type != 0x35 && type != 0x36) return "file entry type";
    if (item[3] != 0) return "byte after the type";
    for (std::size_t i = 4; i < 12; ++i)
      if (item[i] != 0) return "zero fields";
    if (at16(12) != (directory ? 0x10 : 0x20)) return "attributes disagree with the type";

    std::u16string primary;
    std::size_t p = 14;
    for (;;) {
      if (ascii) {
        if (p >= item.size()) return "primary name has no terminator";
        if (item[p] == 0) break;
        if (item[p] >= 0x80) return "byte of an ASCII primary name above 0x7F";
        primary += item[p++];
      } else {
        if (p + 2 > item.size()) return "primary name has no terminator";
        if (at16(p) == 0) break;
        primary += static_cast<char16_t>(at16(p));
        p += 2;
      }
    }
    p += ascii ? 1 : 2;

    if (p + 2 > item.size()) return "no extension block";
    const std::span<const std::uint8_t> ext = item.subspan(p);
    const std::size_t e = at16(p);
    if (e != ext.size()) return "extension size is not the rest of the item";
    if (e < 26 || (e - 26) % 2 != 0) return "extension size";
    const auto ext16 = [&](std::size_t i) { return static_cast<std::uint16_t>(ext[i] | ext[i + 1] << 8); };
    if (ext16(2) != 0x0008) return "extension version";
    if (ext16(4) != 0x0004 || ext16(6) != 0xBEEF) return "extension signature";
    for (std::size_t i = 8; i < 16; ++i)
      if (ext[i] != 0) return "extension zero fields";
    if (ext16(16) != 0x002A) return "extension field 0x2A";
    for (std::size_t i = 18; i < 22; ++i)
      if (ext[i] != 0) return "extension zero field before the name";
    std::u16string name;
    for (std::size_t i = 22; i < e - 4; i += 2) {
      if (ext16(i) == 0) return "NUL inside the extension's name";
      name += static_cast<char16_t>(ext16(i));
    }
    if (ext16(e - 4) != 0) return "extension name has no terminator";
    if (ext16(e - 2) != 0x0014) return "extension tail is not 0x0014";
    if (name != primary) return "primary name differs from the extension's";
    if (ascii != is_ascii(name)) return "type does not say whether the name is ASCII";

    list.names.push_back(std::move(name));
    list.kinds.push_back(directory ? ItemKind::directory : ItemKind::file);
    return {};
  }

  static bool is_ascii(std::u16string_view s) {
    for (const char16_t u : s)
      if (u >= 0x80) return false;
    return true;
  }

  template <class T>
  Read<T> fail(std::string why) {
    return {std::nullopt, "at byte " + std::to_string(pos_) + ": " + why};
  }
  bool have(std::size_t n) const { return pos_ + n <= b_.size(); }
  std::uint16_t u16(std::size_t i) const { return static_cast<std::uint16_t>(b_[i] | b_[i + 1] << 8); }
  std::uint32_t u32(std::size_t i) const { return u16(i) | static_cast<std::uint32_t>(u16(i + 2)) << 16; }
  std::uint64_t u64(std::size_t i) const { return u32(i) | static_cast<std::uint64_t>(u32(i + 4)) << 32; }

  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
};

}  // namespace fuzz::lnk
