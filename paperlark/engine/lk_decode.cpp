// Builds the unpacker's decode trees from the T.4 code tables.
#include "lk_decode.h"

#include "lk_t4.h"

namespace lark {
namespace {

// Turns each code table into a binary tree in the caller's node array. A code's bits, highest
// first, pick the branch at each node, and the last node gets the run length or kEol. Build adds
// the codes for one colour to node 0 as root, then loops the zero path.
class TreeBuilder {
 public:
  explicit TreeBuilder(DecodeNode* nodes) : n_(nodes) {
    for (int i = 0; i < kDecodeNodes; ++i) n_[i] = DecodeNode{};
  }
  void Add(const FaxCode& c, std::int16_t value) {
    int cur = 0;
    for (int i = c.len - 1; i >= 0; --i) {
      int bit = (c.code >> i) & 1;
      if (n_[cur].Next[bit] == kNoNode) {
        if (used_ >= kDecodeNodes) return;
        n_[cur].Next[bit] = static_cast<std::int16_t>(used_++);
      }
      cur = n_[cur].Next[bit];
    }
    n_[cur].Value = value;
  }
  // Eleven zeros and more, then a one, decode as an EOL.
  void LoopZeros() {
    int cur = 0;
    for (int i = 0; i < 11 && cur != kNoNode; ++i) cur = n_[cur].Next[0];
    if (cur != kNoNode) n_[cur].Next[0] = static_cast<std::int16_t>(cur);
  }

 private:
  DecodeNode* n_;
  int used_ = 1;
};

void Build(DecodeNode* nodes, const FaxCode* term, const FaxCode* makeup, const FaxCodeTables& t) {
  TreeBuilder b(nodes);
  for (int i = 0; i < 64; ++i) b.Add(term[i], static_cast<std::int16_t>(i));
  // Entry 0 gives a run of 64 and entry 26 one of 1728; the extended codes, shared by both
  // colours, go on from 1792 to 2560.
  for (int i = 0; i < 27; ++i) b.Add(makeup[i], static_cast<std::int16_t>(64 * (i + 1)));
  for (int i = 0; i < 13; ++i) b.Add(t.extMakeup[i], static_cast<std::int16_t>(1792 + 64 * i));
  b.Add(t.eol12, kEol);
  // Must follow the adds: the loop is set only where the eleven-zero path already exists.
  b.LoopZeros();
}

}  // namespace

void BuildDecodeTrees(DecodeNode* white, DecodeNode* black) {
  const FaxCodeTables& t = StandardFaxCodes();
  Build(white, t.whiteTerm, t.whiteMakeup, t);
  Build(black, t.blackTerm, t.blackMakeup, t);
}

}  // namespace lark
