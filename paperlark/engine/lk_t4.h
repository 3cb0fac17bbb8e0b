// The Modified Huffman code tables of T.4, held as the standard writes each
// code (most significant bit first) and reversed once for the bit writer,
// which ORs codes in least significant bit first.
#pragma once

#include <cstdint>

namespace lark {

struct FaxCode {
  std::uint16_t code;  // after InitFaxCodeTables: bit-reversed within len
  std::uint8_t len;
};

struct FaxCodeTables {
  FaxCode whiteTerm[64], blackTerm[64];
  FaxCode whiteMakeup[27], blackMakeup[27];  // 64 .. 1728
  FaxCode extMakeup[13];                      // 1792 .. 2560, both colours
  FaxCode eol12, eol16;
};

// As the standard writes them (not reversed).
const FaxCodeTables& StandardFaxCodes();
// Reverses every code within its length; idempotent, call once at start.
void InitFaxCodeTables();
// The reversed tables (InitFaxCodeTables runs first when it has not).
const FaxCodeTables& FaxCodes();
// The make-up code for a run of 64 or more (run div 64 picks it).
const FaxCode& MakeupCode(const FaxCodeTables& t, int run, bool white);

}  // namespace lark
