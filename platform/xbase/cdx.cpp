// Compound index files in the compact layout.
//
// The file opens with the tag directory: a 1024-byte index header and a
// B-tree whose keys are the tag names (10 characters) and whose record
// numbers are the file offsets of the tags' headers. Each tag has a 1024-byte
// header (root node offset, key length, options, descending flag, and the key
// and FOR expressions) and a B-tree of 512-byte nodes. Leaf nodes hold their
// keys compressed: per key a packed item of record number, count of leading
// bytes shared with the previous key and count of trailing blanks, the items
// from the node's start, the remaining key bytes from its end downward.
// Interior nodes hold for each child its last key (full length), that key's
// record number and the child's offset, both big-endian. Keys are stored in
// ascending order; a descending tag is read from its end.
#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "xbase.h"

namespace kovxbase {

namespace {

// Sizes are in bytes. A leaf keeps 24 of its 512 bytes for its head, leaving 488 for items and key
// bytes; an interior node keeps 12, leaving 500.
constexpr std::size_t kPage = 512;
constexpr std::size_t kHeader = 1024;
constexpr std::size_t kLeafRoom = kPage - 24;
constexpr std::size_t kInnerRoom = kPage - 12;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::size_t kTagNameLength = 10;

using Page = std::array<std::uint8_t, kPage>;

void put_le(std::uint8_t* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_be32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
std::uint64_t get_le(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint32_t get_be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Counts the bits needed to hold v: 10 gives 4, 240 gives 8 and 0 gives 0.
int bit_width(std::uint64_t v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

struct Tree {
  std::vector<Page> pages;  // leaves first, the root last
};

// Builds the B-tree of `entries` (ascending) whose first node lies at `base`.
Tree build_tree(const std::vector<IndexEntry>& entries, std::size_t keylen, std::uint32_t base) {
  // Both counts of an item can reach keylen, so each gets kb bits and the record number the rest.
  // Key length 10 with largest record 1 asks for (1 + 8 + 7) / 8 = 2 bytes, raised to 3, which
  // leaves 24 - 8 = 16 bits for the record. With 240-byte keys the counts take 16 bits, so 4 bytes
  // hold records up to 65535 and a higher number is refused.
  const int kb = bit_width(keylen);
  std::uint32_t maxrec = 1;
  for (const IndexEntry& e : entries) maxrec = std::max(maxrec, e.recno);
  int eb = std::max(3, (bit_width(maxrec) + 2 * kb + 7) / 8);
  if (eb > 4) throw XbaseError("too many records for an index of this key length");
  const int recbits = eb * 8 - 2 * kb;
  const std::uint64_t recmask = (std::uint64_t{1} << recbits) - 1;
  const std::uint32_t keymask = (1u << kb) - 1;

  Tree t;
  struct Last {
    std::string key;
    std::uint32_t recno;
  };
  std::vector<Last> level;  // last key of each node of the level being built

  auto new_leaf = [&]() {
    Page p{};
    put_le(&p[0], 2, 2);
    put_le(&p[14], recmask, 4);
    p[18] = static_cast<std::uint8_t>(keymask);
    p[19] = static_cast<std::uint8_t>(keymask);
    p[20] = static_cast<std::uint8_t>(recbits);
    p[21] = static_cast<std::uint8_t>(kb);
    p[22] = static_cast<std::uint8_t>(kb);
    p[23] = static_cast<std::uint8_t>(eb);
    t.pages.push_back(p);
  };

  std::size_t i = 0;
  // The body runs at least once, so an empty index still gets one leaf to serve as its root.
  do {
    new_leaf();
    Page& p = t.pages.back();
    std::size_t used = 0, n = 0, top = kPage;
    // Starts null in each leaf: the first key there shares nothing, so a leaf can be unpacked
    // without the one before it.
    const std::string* prev = nullptr;
    while (i < entries.size()) {
      // Each key must hold keylen bytes, padded with blanks, because the loops below index up to
      // that length.
      const std::string& k = entries[i].key;
      std::size_t trail = 0;
      while (trail < keylen && k[keylen - 1 - trail] == ' ') ++trail;
      std::size_t dup = 0;
      if (prev)
        while (dup < keylen && (*prev)[dup] == k[dup]) ++dup;
      // A blank may count as both shared and trailing, so the shared count gives way. For "AB  "
      // after an equal key of length 4, trail is 2 and dup falls from 4 to 2, leaving no bytes to
      // store.
      dup = std::min(dup, keylen - trail);
      const std::size_t len = keylen - dup - trail;
      // The entry that does not fit stays at i and opens the next leaf. A key of 240 bytes with a
      // 4-byte item needs 244 of the 488 bytes, so an empty leaf takes it.
      if (used + static_cast<std::size_t>(eb) + len > kLeafRoom) break;
      // Record number in the low bits, then dup, then trail. With recbits 16 and kb 4, record 5
      // with dup 2 and trail 3 packs to 0x320005.
      std::uint64_t item = entries[i].recno | (static_cast<std::uint64_t>(dup) << recbits) |
                           (static_cast<std::uint64_t>(trail) << (recbits + kb));
      put_le(&p[24 + n * static_cast<std::size_t>(eb)], item, eb);
      top -= len;
      std::memcpy(&p[top], k.data() + dup, len);
      used += static_cast<std::size_t>(eb) + len;
      prev = &k;
      ++n;
      ++i;
    }
    put_le(&p[2], n, 2);
    put_le(&p[12], kLeafRoom - used, 2);
    if (n > 0) level.push_back({entries[i - 1].key, entries[i - 1].recno});
    else level.push_back({std::string(keylen, ' '), 0});
  } while (i < entries.size());

  std::size_t first = 0;  // first page of the current level
  // A child takes its key plus 8 bytes: 27 children fit for key length 10, two for 240. Two are
  // the least that make a level smaller than the one below, which the loop needs to end.
  const std::size_t per_inner = kInnerRoom / (keylen + 8);
  for (;;) {
    const std::size_t count = t.pages.size() - first;
    for (std::size_t j = 0; j < count; ++j) {
      Page& p = t.pages[first + j];
      put_le(&p[4], j == 0 ? kNone : base + (first + j - 1) * kPage, 4);
      put_le(&p[8], j + 1 == count ? kNone : base + (first + j + 1) * kPage, 4);
    }
    if (count == 1) break;
    std::vector<Last> up;
    const std::size_t next_first = t.pages.size();
    for (std::size_t j = 0; j < count; j += per_inner) {
      Page p{};
      const std::size_t n = std::min(per_inner, count - j);
      put_le(&p[2], n, 2);
      for (std::size_t c = 0; c < n; ++c) {
        std::uint8_t* e = &p[12 + c * (keylen + 8)];
        std::memcpy(e, level[j + c].key.data(), keylen);
        put_be32(e + keylen, level[j + c].recno);
        put_be32(e + keylen + 4, static_cast<std::uint32_t>(base + (first + j + c) * kPage));
      }
      up.push_back(level[j + n - 1]);
      t.pages.push_back(p);
    }
    level = std::move(up);
    first = next_first;
  }
  // The top level's single node is the last page. Attribute value 1 marks it as root, beside the
  // leaf value 2 when the tree is one leaf.
  Page& root = t.pages.back();
  put_le(&root[0], get_le(&root[0], 2) | 1, 2);
  return t;
}

// Fills a header the caller has zeroed, which also ends both texts with a zero byte. The lengths
// count that byte: key NAME without a condition gives 5 and 1, with 6 as their sum.
void put_header(std::uint8_t* h, std::uint32_t root, std::size_t keylen, std::uint8_t options,
                bool descending, const std::string& key, const std::string& cond) {
  put_le(&h[0], root, 4);
  put_le(&h[4], kNone, 4);
  put_le(&h[12], keylen, 2);
  h[14] = options;
  h[15] = 1;
  put_le(&h[502], descending ? 1 : 0, 2);
  const std::size_t kl = key.size() + 1, fl = cond.size() + 1;
  put_le(&h[504], kl + fl, 2);
  put_le(&h[506], fl, 2);
  put_le(&h[510], kl, 2);
  std::memcpy(&h[512], key.data(), key.size());
  std::memcpy(&h[512 + kl], cond.data(), cond.size());
}

// Node offsets are absolute, so the returned bytes are valid only when placed at file offset at.
// The root is the last page: with at 0 and three pages it lies at 1024 + 2 * 512 = 2048.
std::vector<std::uint8_t> write_tree_with_header(const std::vector<IndexEntry>& entries, std::size_t keylen,
                                                 std::uint32_t at, std::uint8_t options, bool descending,
                                                 const std::string& key, const std::string& cond) {
  const auto base = static_cast<std::uint32_t>(at + kHeader);
  Tree t = build_tree(entries, keylen, base);
  std::vector<std::uint8_t> out(kHeader + t.pages.size() * kPage, 0);
  put_header(out.data(), static_cast<std::uint32_t>(base + (t.pages.size() - 1) * kPage), keylen, options,
             descending, key, cond);
  for (std::size_t i = 0; i < t.pages.size(); ++i)
    std::memcpy(&out[kHeader + i * kPage], t.pages[i].data(), kPage);
  return out;
}

std::size_t tree_pages(const std::vector<IndexEntry>& entries, std::size_t keylen) {
  return build_tree(entries, keylen, 0).pages.size();
}

// ---- reading ----

class Reader {
 public:
  // Keeps a reference, so the bytes must outlive the reader and the header pointers it hands out.
  explicit Reader(const std::vector<std::uint8_t>& b) : b_(b) {}

  const std::uint8_t* header(std::uint64_t at) const {
    if (at % kPage != 0 || at + kHeader > b_.size()) throw XbaseError("index header offset out of range");
    return &b_[at];
  }

  // Collects the entries in stored order by descending from the root; the sibling links are not
  // used. visited_ starts afresh for each tree.
  std::vector<IndexEntry> entries(std::uint64_t root, std::size_t keylen) {
    std::vector<IndexEntry> out;
    visited_.clear();
    walk(root, keylen, 0, out);
    return out;
  }

 private:
  void walk(std::uint64_t at, std::size_t keylen, int depth, std::vector<IndexEntry>& out) {
    if (depth > 32) throw XbaseError("index tree too deep");
    if (at % kPage != 0 || at + kPage > b_.size()) throw XbaseError("index node offset out of range");
    // A damaged file may point a child back to an ancestor; refusing a second visit ends such a
    // loop and keeps entries from being listed twice.
    if (!visited_.insert(at).second) throw XbaseError("index node reached twice");
    const std::uint8_t* p = &b_[at];
    const std::size_t attr = get_le(p, 2), n = get_le(p + 2, 2);
    if (attr & 2) {
      const std::uint32_t recmask = static_cast<std::uint32_t>(get_le(p + 14, 4));
      const std::uint32_t dupmask = p[18], trailmask = p[19];
      const int recbits = p[20], dupbits = p[21], trailbits = p[22], eb = p[23];
      if (eb < 1 || eb > 4 || recbits + dupbits + trailbits > eb * 8)
        throw XbaseError("index leaf item layout not valid");
      if (n * static_cast<std::size_t>(eb) > kLeafRoom) throw XbaseError("index leaf key count too large");
      std::size_t top = kPage;
      const std::size_t floor = 24 + n * static_cast<std::size_t>(eb);
      std::string prev;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t item = get_le(p + 24 + i * static_cast<std::size_t>(eb), eb);
        const auto recno = static_cast<std::uint32_t>(item & recmask);
        const std::size_t dup = (item >> recbits) & dupmask;
        const std::size_t trail = (item >> (recbits + dupbits)) & trailmask;
        // prev is empty for the first key, so its shared count must be 0. The second test keeps
        // len from wrapping below zero.
        if (dup > prev.size() || dup + trail > keylen) throw XbaseError("index leaf key counts not valid");
        const std::size_t len = keylen - dup - trail;
        // Key bytes grow down from the end of the page and must stop at floor, where the items
        // end.
        if (top < floor + len) throw XbaseError("index leaf keys overlap their items");
        top -= len;
        std::string key = prev.substr(0, dup);
        key.append(reinterpret_cast<const char*>(p + top), len);
        key.append(trail, ' ');
        out.push_back({key, recno});
        prev = std::move(key);
      }
    } else {
      if (n * (keylen + 8) > kInnerRoom) throw XbaseError("index node key count too large");
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* e = p + 12 + i * (keylen + 8);
        walk(get_be32(e + keylen + 4), keylen, depth + 1, out);
      }
    }
  }

  const std::vector<std::uint8_t>& b_;
  std::set<std::uint64_t> visited_;
};

std::string pool_text(const std::uint8_t* h, std::size_t from, std::size_t len) {
  if (len == 0 || from + len > 512) throw XbaseError("index expression length out of range");
  const char* s = reinterpret_cast<const char*>(h + 512 + from);
  return std::string(s, strnlen(s, len));
}

}  // namespace

std::vector<std::uint8_t> cdx_write(const std::vector<CdxTag>& tags) {
  // Tag headers follow the directory; their offsets are the directory's
  // record numbers, so the directory's size is settled first.
  std::vector<CdxTag> sorted(tags);
  // The directory is itself a tree of ascending keys, so the tags go in by name, and dir[i]
  // belongs to sorted[i] from here on.
  std::sort(sorted.begin(), sorted.end(), [](const CdxTag& a, const CdxTag& b) { return a.def.name < b.def.name; });
  std::vector<IndexEntry> dir;
  for (const CdxTag& t : sorted) {
    std::string n = t.def.name;
    n.resize(kTagNameLength, ' ');
    dir.push_back({n, 0});
  }
  // Directory item widths depend on the largest offset: size the directory
  // as if every offset took the widest value.
  for (IndexEntry& e : dir) e.recno = 0x00FFFFFF;
  // Offsets of 24 bits and two counts of 4 bits fill the 4-byte item, so the real directory needs
  // no more pages than this. A tag header beyond 0xFFFFFF makes build_tree throw.
  const std::size_t dir_size = kHeader + tree_pages(dir, kTagNameLength) * kPage;
  auto at = static_cast<std::uint32_t>(dir_size);
  std::vector<std::vector<std::uint8_t>> parts;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const CdxTag& t = sorted[i];
    dir[i].recno = at;
    std::uint8_t options = 0x60;  // compact, compound
    if (!t.def.cond.empty()) options |= 0x08;
    parts.push_back(write_tree_with_header(t.entries, t.key_length, at, options, t.def.descending, t.def.key,
                                           t.def.cond));
    // Parts are whole pages, so the next header lands on a multiple of 512, as Reader::header
    // demands.
    at += static_cast<std::uint32_t>(parts.back().size());
  }
  // Written last, when the offsets are known. If smaller offsets make it shorter, the zero padding
  // keeps the first tag at dir_size.
  std::vector<std::uint8_t> out = write_tree_with_header(dir, kTagNameLength, 0, 0xE0, false, "", "");
  out.resize(dir_size, 0);
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Reads the directory tree first, then follows each record number in it to a tag header and that
// tag's own tree. Tags come back in directory order and entries in stored order, also for a
// descending tag, which only carries the flag.
std::vector<CdxTag> cdx_read(const std::vector<std::uint8_t>& bytes) {
  Reader r(bytes);
  const std::uint8_t* h = r.header(0);
  if (get_le(h + 12, 2) != kTagNameLength) throw XbaseError("index file has no tag directory");
  std::vector<IndexEntry> dir = r.entries(get_le(h, 4), kTagNameLength);
  if (dir.size() > 64) throw XbaseError("index file has too many tags");
  std::vector<CdxTag> out;
  for (const IndexEntry& d : dir) {
    const std::uint8_t* th = r.header(d.recno);
    CdxTag t;
    std::string name = d.key;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    t.def.name = upper(name);
    t.key_length = get_le(th + 12, 2);
    if (t.key_length < 1 || t.key_length > 240) throw XbaseError("index key length out of range");
    const std::size_t kl = get_le(th + 510, 2), fl = get_le(th + 506, 2);
    t.def.key = pool_text(th, 0, kl);
    t.def.cond = (th[14] & 0x08) ? pool_text(th, kl, fl) : std::string();
    t.def.descending = get_le(th + 502, 2) != 0;
    t.entries = r.entries(get_le(th, 4), t.key_length);
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace kovxbase
