// The sender's states and its page helpers (shared by the state machine
// and its page work).
#pragma once

#include "lk_faxengine.h"

namespace lark {

enum SendState : std::uint8_t {
  SendNextFax = 1, SendInit, SendC1Class, SendC2Class, SendC20Flo, SendC20Fnr, SendLocalId, SendParams, SendDial,
  SendRedialWait, SendC1Connect, SendC1Tsi, SendC1Dcs, SendC1TrainCmd, SendC1Train, SendC1TrainDone, SendC1WaitCfr,
  SendC1PageConnect, SendC2Connect, SendC2Params, SendWaitXon, SendWaitBuffer, SendHeaderLine, SendOpenCover,
  SendTextCover, SendPrepPage, SendPageData, SendDrain, SendC1PageOk, SendC1PostPageCmd, SendC1PostPage,
  SendC1PostPageOk, SendC1Response, SendC1Dcn, SendC1DcnOk, SendC1HangupOk, SendC2PageEnd, SendC2PageOk,
  SendC2PageStatus, SendC2Retry, SendNextPage, SendC20PageStatus, SendComplete, SendFinish, SendAbort, SendDone,
  SendStateCount
};

int OpenSendFile(TFaxSendData& d, const std::string& name);
// Walks to a page of the open LKF file and takes its header; a change of
// resolution is reported (-8082) and the session goes on.
int PositionPage(TFaxSendData& d, int page);
void CloseSendFiles(TFaxSendData& d);
// Zero fill, synchronisation lines and the header line.
int SendHeader(TFaxSendData& d);
int OpenTextCover(TFaxSendData& d, const std::string& name);
// Sends text cover lines while the queue has room; true at the end.
bool SendTextCoverLines(TFaxSendData& d);
void SendPageEnd(TFaxSendData& d);
// Pushes page data as the queue allows; complete when the page is out.
int SendPageBlocks(TFaxSendData& d, bool& complete);

}  // namespace lark
