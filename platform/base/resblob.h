// The compiled resource table that tools/kovrc writes into a library and the
// platform reads back (header only, shared by both). Little-endian:
//   "KOVRES1\0", u32 count, then per resource:
//   u16 type, u16 flags (1: named, 2: user-defined type named by text), u32 id,
//   u16 name length, name bytes, [flag 2: u16 type name length, type name
//   bytes], u32 data length, data bytes.
// A string table is one resource of type 6 per string, its id the string's
// number, its data the text without a terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovres {

constexpr std::uint16_t kTypeCursor = 1;
constexpr std::uint16_t kTypeBitmap = 2;
constexpr std::uint16_t kTypeIcon = 3;
constexpr std::uint16_t kTypeMenu = 4;
constexpr std::uint16_t kTypeDialog = 5;
constexpr std::uint16_t kTypeString = 6;
constexpr std::uint16_t kTypeAccelerator = 9;
constexpr std::uint16_t kTypeRcData = 10;
constexpr std::uint16_t kTypeGroupCursor = 12;
constexpr std::uint16_t kTypeGroupIcon = 14;

constexpr char kMagic[8] = {'K', 'O', 'V', 'R', 'E', 'S', '1', '\0'};

struct Entry {
  std::uint16_t type = 0;
  bool named = false;
  std::uint32_t id = 0;
  std::string name;  // upper-case when named (names match without regard to case)
  std::string type_name;  // user-defined type given by name (type is then 0)
  std::string data;
};

inline void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::string write_blob(const std::vector<Entry>& entries) {
  std::string out(kMagic, sizeof kMagic);
  put32(out, static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    put16(out, e.type);
    put16(out, (e.named ? 1 : 0) | (e.type_name.empty() ? 0 : 2));
    put32(out, e.id);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    out += e.name;
    if (!e.type_name.empty()) {
      put16(out, static_cast<std::uint32_t>(e.type_name.size()));
      out += e.type_name;
    }
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    out += e.data;
  }
  return out;
}

// A read-only view of a blob; every read is bounds-checked.
class BlobView {
 public:
  struct Item {
    std::uint16_t type;
    bool named;
    std::uint32_t id;
    std::string_view name;
    std::string_view type_name;  // empty unless the type is given by name
    std::string_view data;
  };

  bool parse(const unsigned char* p, std::size_t n) {
    items_.clear();
    if (!p || n < 12 || std::string_view(reinterpret_cast<const char*>(p), 8) != std::string_view(kMagic, 8))
      return false;
    std::size_t pos = 8;
    std::uint32_t count = get32(p, pos);
    pos += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (pos + 10 > n) return false;
      Item it;
      it.type = get16(p, pos);
      std::uint32_t flags = get16(p, pos + 2);
      it.named = flags & 1;
      it.id = get32(p, pos + 4);
      std::size_t nl = get16(p, pos + 8);
      pos += 10;
      if (pos + nl + 4 > n) return false;
      it.name = std::string_view(reinterpret_cast<const char*>(p + pos), nl);
      pos += nl;
      if (flags & 2) {
        std::size_t tl = get16(p, pos);
        pos += 2;
        if (pos + tl + 4 > n) return false;
        it.type_name = std::string_view(reinterpret_cast<const char*>(p + pos), tl);
        pos += tl;
      }
      std::size_t dl = get32(p, pos);
      pos += 4;
      if (dl > n - pos) return false;
      it.data = std::string_view(reinterpret_cast<const char*>(p + pos), dl);
      pos += dl;
      items_.push_back(it);
    }
    return true;
  }

  const Item* find(std::uint16_t type, std::uint32_t id) const {
    for (const auto& it : items_)
      if (it.type == type && !it.named && it.id == id) return &it;
    return nullptr;
  }

  const Item* find(std::uint16_t type, std::string_view name) const {
    for (const auto& it : items_)
      if (it.type == type && it.named && iequal(it.name, name)) return &it;
    return nullptr;
  }

  // A resource of a user-defined type given by name (by id or by name).
  const Item* find_typed(std::string_view type_name, bool named, std::uint32_t id, std::string_view name) const {
    for (const auto& it : items_)
      if (!it.type_name.empty() && iequal(it.type_name, type_name) && it.named == named &&
          (named ? iequal(it.name, name) : it.id == id))
        return &it;
    return nullptr;
  }

  const std::vector<Item>& items() const { return items_; }

 private:
  static std::uint32_t get16(const unsigned char* p, std::size_t pos) {
    return static_cast<std::uint32_t>(p[pos] | (p[pos + 1] << 8));
  }
  static std::uint32_t get32(const unsigned char* p, std::size_t pos) { return get16(p, pos) | (get16(p, pos + 2) << 16); }
  static bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
      if (x != y) return false;
    }
    return true;
  }
  std::vector<Item> items_;
};

}  // namespace kovres
