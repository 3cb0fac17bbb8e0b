// Decode trees of the unpacker: one two-way tree per colour built from the
// T.4 tables; the node reached by eleven zeros loops on further zeros, so
// any zero fill before an EOL is accepted.
#pragma once

#include <cstdint>

namespace lark {

constexpr int kDecodeNodes = 307;
constexpr std::int16_t kNoNode = -1;
constexpr std::int16_t kInner = -1, kEol = -2;

struct DecodeNode {
  std::int16_t Next[2] = {kNoNode, kNoNode};
  std::int16_t Value = kInner;  // run length, kEol, or kInner
};

// Builds both trees into arrays of kDecodeNodes nodes.
void BuildDecodeTrees(DecodeNode* white, DecodeNode* black);

}  // namespace lark
