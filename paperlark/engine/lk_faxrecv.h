// The receiver's states and its file helpers.
#pragma once

#include "lk_faxengine.h"

namespace lark {

enum RecvState : std::uint8_t {
  RecvInit = 1, RecvC1Class, RecvC2Class, RecvC20Flo, RecvC20Fnr, RecvCaps, RecvWaitRing, RecvAnswer, RecvC1Connect,
  RecvC1Dis, RecvC1Frames, RecvC1Retry, RecvC1ResendId, RecvC1TrainConnect, RecvC1Train, RecvC1Ftt,
  RecvC1WaitNoCarrier, RecvC1Cfr, RecvC1PageConnect, RecvC2Connect, RecvC2Params, RecvC2Data, RecvStartPage,
  RecvPageData, RecvC1PageEnd, RecvC1PostPage, RecvC1EndPage, RecvC1Mcf, RecvC1WaitDcn, RecvC1Hangup, RecvC2PageEnd,
  RecvC2Hangup, RecvComplete, RecvAbort, RecvDone, RecvStateCount
};

void CloseReceiveFile(TFaxSessionData& s);
// Asks for the name (or picks one), creates the file and writes its header.
int CreateReceiveFile(TFaxSessionData& s, TFaxReceiveData& d);
int AppendPageHeader(TFaxSessionData& s);
int WritePageData(TFaxSessionData& s, const std::uint8_t* data, std::uint32_t n);
// Counts the page and writes both headers back.
int ClosePage(TFaxSessionData& s);
// Cuts the current page off the file (it is received again).
int CutPage(TFaxSessionData& s);

}  // namespace lark
