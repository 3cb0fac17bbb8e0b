// NRG images made for the tests and the fuzz target's seeds: the sectors,
// then a table of contents of chunks (a four-character id, a 32-bit
// big-endian length, the data) ending with END!, then the trailer that
// points to the table.
#pragma once

#include <cstdint>
#include <string>

namespace kovnrg {

inline std::string be32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string be64(uint64_t v) { return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v)); }

// A chunk of the table of contents.
inline std::string Chunk(const char* id, const std::string& data) {
  return std::string(id, 4) + be32(static_cast<uint32_t>(data.size())) + data;
}

// An image: its sectors, then its table of contents, then the trailer
// ("NER5" and 64 bits, or the older "NERO" and 32).
inline std::string Nrg(const std::string& sectors, const std::string& table, bool older = false) {
  const uint64_t at = sectors.size();
  return sectors + table + (older ? "NERO" + be32(static_cast<uint32_t>(at)) : "NER5" + be64(at));
}

// The track list of `tracks` audio tracks of `frames` sectors each, one
// after the other, as an ETNF chunk (32-bit fields) or an ETN2 (64-bit).
inline std::string AudioTracks(int tracks, int frames, bool wide = false) {
  std::string list;
  for (int t = 0; t < tracks; ++t) {
    const uint32_t start = static_cast<uint32_t>(t * frames * 2352), bytes = static_cast<uint32_t>(frames * 2352);
    const uint32_t lsn = static_cast<uint32_t>(t * frames);
    list += wide ? be64(start) + be64(bytes) + be32(7) + be32(lsn) + be64(0)
                 : be32(start) + be32(bytes) + be32(7) + be32(lsn) + be32(0);
  }
  return Chunk(wide ? "ETN2" : "ETNF", list);
}

}  // namespace kovnrg
