// The two bytes that frame the modems' voice and fax streams: DLE shields
// the event codes in a stream, DLE ETX ends one.
#pragma once

constexpr char DLE = 0x10;
constexpr char ETX = 0x03;
