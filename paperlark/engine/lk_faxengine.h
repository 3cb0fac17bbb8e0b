// The fax protocol engine: the session record shared by sender and receiver,
// the modem record of the Class 1, 2 and 2.0 dialogue, the sender's and the
// receiver's state, and the operations the state machines and the fax
// components call. Everything here runs on the serial port's dispatcher
// thread unless said otherwise.
#pragma once

#include "lark_comport.h"
#include "lk_errors.h"
#include "lk_file.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace lark {

struct ConverterRec;

// ---- codes -----------------------------------------------------------------
constexpr int ecInternal = -1006;
constexpr int ecPortNotAssigned = -1005;
constexpr int ecWinSock = -1009;
constexpr int ecTooSmall = -3006;
constexpr int ecTriggers = -5001;
constexpr int ecCancelRequested = -6005;
constexpr int ecTimeout = -6006;
constexpr int ecNoFileName = -6010;
constexpr int ecFileRejected = -6011;
constexpr int ecDeviceWrite = -160;
constexpr int ecFaxBadMachine = -8070;
constexpr int ecFaxBadModemResult = -8071;
constexpr int ecFaxTrainError = -8072;
constexpr int ecFaxInitError = -8073;
constexpr int ecFaxBusy = -8074;
constexpr int ecFaxVoiceCall = -8075;
constexpr int ecFaxDataCall = -8076;
constexpr int ecFaxNoDialTone = -8077;
constexpr int ecFaxNoCarrier = -8078;
constexpr int ecFaxSessionError = -8079;
constexpr int ecFaxPageError = -8080;
constexpr int ecFaxMixedResolution = -8082;

enum TFaxClass : std::uint8_t { fcUnknown, fcDetect, fcClass1, fcClass2, fcClass2_0 };

// Messages from the engine to the component's hidden window.
constexpr UINT LKW_FAX_ABORT = 0x7EA0;
constexpr UINT LKW_FAX_NEXT = 0x7EA1;
constexpr UINT LKW_FAX_STATUS = 0x7EA2;
constexpr UINT LKW_FAX_LOG = 0x7EA3;
constexpr UINT LKW_FAX_NAME = 0x7EA4;
constexpr UINT LKW_FAX_ACCEPT = 0x7EA5;
constexpr UINT LKW_FAX_ERROR = 0x7EA6;
constexpr UINT LKW_FAX_FINISH = 0x7EA7;
// Queued to the dispatcher to start a session there.
constexpr UINT LKW_FAX_START = 0x7EA8;

// Log codes.
constexpr std::uint8_t lgTransmitStart = 1, lgTransmitOk = 2, lgTransmitFail = 3, lgReceiveStart = 4,
                       lgReceiveOk = 5, lgReceiveSkip = 6, lgReceiveFail = 7;

// ---- ticks -----------------------------------------------------------------
constexpr std::int32_t kTickWrap = 39045157;  // 2^31 ms in ticks of 55 ms
std::int32_t EngineTicks();
inline std::int32_t SecsToTicks(std::int32_t s) { return s * 1675 / 92; }
inline std::int32_t TicksToSecs(std::int32_t t) { return t * 92 / 1675; }
struct TFaxTimer {
  std::int32_t Start = 0, End = 0;
};
void SetTimer(TFaxTimer& t, std::int32_t ticks, std::int32_t now);
bool TimerExpired(const TFaxTimer& t, std::int32_t now);

// ---- records ---------------------------------------------------------------
struct TFaxSessionData;
using FaxStateProc = void (*)(TFaxSessionData& s, unsigned msg, int trigger);
using FaxPrepareProc = void (*)(TFaxSessionData& s);

struct TFaxSessionData {
  int DataTrigger = 0, StatusTimer = 0, TimeoutTimer = 0, OutFreeTrigger = 0, OutUsedTrigger = 0, ModemTrigger = 0;
  std::int32_t StatusInterval = 1;
  HWND Window = 0;
  TLarkCustomComPort* Port = nullptr;
  FaxStateProc StateMachine = nullptr;
  void* Engine = nullptr;  // the TFaxSendData or TFaxReceiveData
  struct TFaxModemData* Modem = nullptr;
  std::atomic<std::uint8_t> SendingCover{0};
  std::atomic<std::uint8_t> Active{0};
  std::uint16_t DialAttempts = 1;
  std::atomic<std::uint16_t> DialCount{0};
  std::uint16_t DialRetryTicks = 0;
  std::uint16_t Options = 0;
  std::atomic<FaxSessionStatus> SessionStatus{stNone};
  std::atomic<std::int32_t> ErrorCode{0};
  std::atomic<std::int32_t> CurrentPage{0};
  std::atomic<std::int32_t> FilePages{0};
  std::atomic<std::int32_t> CoverPages{0};
  std::atomic<std::int32_t> BytesSent{0};
  std::atomic<std::int32_t> PageLength{0};
  std::int32_t StartTime = 0, LastTime = 0;
  std::uint8_t FaxClass = fcDetect;
  bool Finished = false;  // the finish was posted for this session
  // Strings the UI reads during a session: under Lock.
  mutable std::mutex Lock;
  std::string StationID, RemoteID, DestinationDir, FaxFileExt = "LKF", FaxFile, CoverFile, PhoneNumber;
  std::string HeaderTitle, HeaderRecipient, HeaderSender;
  // Number of the question being asked; a component stores its answer only
  // while it is still the one asked (late answers are dropped).
  unsigned AskSeq = 0;
};
std::string GetText(const TFaxSessionData& s, const std::string TFaxSessionData::*field);
void SetText(TFaxSessionData& s, std::string TFaxSessionData::*field, const std::string& v);

constexpr std::uint16_t opAbortNoConnect = 1, opExitOnError = 2, opSoftwareFlow = 8;

enum CmdSlot {
  slClass, slModel, slMaker, slRevision, slDis, slLocalId, slCaps, slConnect, slRemoteDis, slRemoteDcs,
  slTsi, slCsi, slPageStatus, slHangup
};

struct TFaxModemData {
  std::uint8_t ForceStatus = 0, MorePages = 0, Fine = 0, Wide = 0, Ecm = 0, RemoteFine = 0, RemoteWide = 0;
  std::uint8_t FinalFrame = 0, ToneDial = 1, PageOpen = 0, LineWords = 0, CoverIsLkf = 0, Initialized = 0, GotCfr = 0;
  std::uint8_t BlindDial = 0, DetectBusy = 1;
  char EcmChar = '0', ResolutionChar = ' ', PrevResolutionChar = ' ', AnswerDataChar = '0';
  std::uint8_t ScanCode = 0, LastFcf = 0, LineEndMatch = 0, FrameEndMatch = 0;
  std::uint16_t ReplyTicks = 182, PageTicks = 1092, MaxBps = 9600, RateIndex = 1, MinLineBytes = 0;
  std::uint16_t HangupCode = 0, TcfNonZero = 0, RetryCount = 0;
  std::uint32_t LineLength = 0;
  std::int32_t DialTicks = 1092, AnswerOnRing = 1, RingCount = 0, NegotiatedBps = 0, InitBaud = 0, NormalBaud = 0;
  std::uint8_t LineBuffer[4096 + 16] = {};
  HANDLE FaxFile = INVALID_HANDLE_VALUE;
  TLkfFileHeader FileHeader;
  TLkfPageHeader PageHeader;
  std::uint32_t PageHeaderPos = 0;  // receiver: where the current page header stands
  std::string CommandTable[14];
  std::string RateCode = "24";
  std::string InitString = "ATE0Q0V1X4S0=0S2=43";
  std::string ModemInit, DialPrefix;
  std::string Reply;
  bool InFrame = false;  // the reply being collected is an HDLC frame
  bool FrameDle = false;
  TFaxTimer AuxTimer;
  // Sender, while a page goes out: the modem's line being read, and whether
  // the carrier line was up as the page began.
  std::string PageInput;
  bool PageCarrier = false;
  bool LocalRates[7] = {}, RemoteRates[7] = {};
};

struct TFaxSendData {
  TFaxSessionData* Session = nullptr;
  TFaxModemData* Modem = nullptr;
  std::uint8_t SafeMode = 1;
  std::uint16_t MaxSendCount = 50, BufferMinimum = 1000;
  std::uint8_t GotConnect = 0;
  std::int32_t PageRetries = 0, MaxPageRetries = 2;
  ConverterRec* TextRenderer = nullptr;
  std::uint8_t State = 1;
  std::string HeaderLine;
  HANDLE CoverText = INVALID_HANDLE_VALUE;
  std::string CoverBuffer;  // unread rest of the text cover
  bool CoverAtEnd = false;
  std::uint8_t Aborted = 0;  // the abort message started SendAbort
};

struct TFaxReceiveData {
  TFaxSessionData* Session = nullptr;
  TFaxModemData* Modem = nullptr;
  std::uint8_t PollData = 0, OneFax = 0, ConstantStatus = 0, StatusShown = 0, DleState = 0xFF, PostPage = 3;
  std::uint8_t State = 1, FirstState = 1;
  std::uint8_t Aborted = 0;
  int FaxNameMode = 1;
};

// ---- the modem dialogue (lk_faxmodem.cpp) ----------------------------------
struct RateInfo {
  int Bps;
  const char* Code;
};
extern const RateInfo kRates[7];
char RateCharOf(int bps);
std::string ChooseInitString(bool detectBusy, bool blindDial);
std::string NormalizeModemInit(const std::string& s);
void LoadCommandTable(TFaxModemData& m, bool class20);
// "AT+FCLASS=?" reply to the classes offered.
void ParseClasses(const std::string& reply, bool& c1, bool& c2, bool& c20);
// Minimum scan time in ms by code and resolution.
int ScanTimeMs(int code, bool fine);
void UpdateMinLineBytes(TFaxModemData& m);
std::string IdFrame(std::uint8_t fcf, const std::string& station);
std::string DisFrame(const TFaxModemData& m);
std::string DcsFrame(TFaxModemData& m);
void DecodeDis(TFaxModemData& m, std::uint8_t a, std::uint8_t b);
void DecodeDcs(TFaxModemData& m, std::uint8_t a, std::uint8_t b);
std::string RemoteIdOfFrame(const std::string& frame);
// Lowers RateIndex to the next rate both sides offer; false when none is left.
bool FallBack(TFaxModemData& m);
int TrainingBytes(int bps);
// Class 2/2.0 parameter text ("1,3,0,2,0,0,0,0") into the session's values.
void DecodeClass2Params(TFaxModemData& m, const std::string& value);
std::string DleStuff(const std::uint8_t* data, std::size_t n);
// The synchronisation lines sent before a page's header.
std::string SyncLines(int minLineBytes);

// Port commands (dispatcher thread).
void ClearReply(TFaxSessionData& s);
void SendCommand(TFaxSessionData& s, const std::string& text);
void SendRateCommand(TFaxSessionData& s, const std::string& text);
void ReceiveFrames(TFaxSessionData& s);
void TransmitFrames(TFaxSessionData& s);
void SendFrame(TFaxSessionData& s, const std::string& frame, bool final);
void ArmTimeout(TFaxSessionData& s, std::int32_t ticks);
void StopTimeout(TFaxSessionData& s);
bool ExchangeCommand(TFaxSessionData& s, const std::string& text);
void ModemReset(TFaxSessionData& s);
void SwitchBaud(TFaxSessionData& s, bool toNormal);
bool QueryClasses(TFaxSessionData& s, bool resetFirst, bool& c1, bool& c2, bool& c20);
int DetectClass(TFaxSessionData& s);
bool ProbeClass1Rates(TFaxSessionData& s, bool transmit);
// Hangup ends the call. The sender, with carrier: "+++" and "ATH0" a second
// apart, DTR dropped, and a reset when carrier stays; without carrier only
// "ATH0" and DTR. The receiver resets the modem first, then "+++", "ATH" and
// DTR dropped.
enum THangupSide { hsSender, hsReceiver };
void Hangup(TFaxSessionData& s, THangupSide side);
int InitializeModem(TFaxSessionData& s);

// The reply reader: what one call found.
enum ReplyKind { rkNone, rkLine, rkFrame };
ReplyKind ReadReply(TFaxSessionData& s);
// What a received frame means (after ReadReply gave rkFrame).
enum FrameAction { faNone, faRetrain, faCancel, faIncompatible };
FrameAction InterpretFrame(TFaxSessionData& s);
bool ReplyHas(const TFaxSessionData& s, const char* text);
// The number after the hang-up word's ":" (three characters, trimmed).
std::uint16_t HangupCodeOf(const std::string& reply);

// ---- the abstract layer (lk_faxsession.cpp) --------------------------------
std::string Trim(const std::string& s);
std::string ValueOf(const std::string& s);
std::string CleanID(const std::string& s);
std::string PadRight(const std::string& s, char c, std::size_t len);
std::string AddBackslash(const std::string& folder);
std::string ExpandHeader(const TFaxSessionData& s, const std::string& templ);

// Creates the records (session, modem, and the sender or receiver state);
// -8 without memory.
int CreateSendData(TFaxSendData*& d);
void FreeSendData(TFaxSendData*& d);
int CreateReceiveData(TFaxReceiveData*& d);
void FreeReceiveData(TFaxReceiveData*& d);

// Starts a session on the port's dispatcher: the port gets the handler,
// and the start (triggers, PrepareProc, first call) runs on its thread.
int StartSession(TFaxSessionData& s, FaxPrepareProc prepare, FaxStateProc machine);
void FinishSession(TFaxSessionData& s);
void ReportStatus(TFaxSessionData& s, bool first, bool last);
void ReportError(TFaxSessionData& s, int code);
void ReportLog(TFaxSessionData& s, std::uint8_t code);
// A question to the component (wParam carries its number): the answer's
// number, or -1 when none came in time. The component stores a text answer
// (name, number, files) in the session itself, under Lock, when wParam is
// still AskSeq.
LRESULT AskComponent(TFaxSessionData& s, UINT msg, UINT timeoutMs);
void PostFinish(TFaxSessionData& s);
// A new session status, reported at the next status poll even if the
// interval has not passed.
void ShowStatus(TFaxSessionData& s, FaxSessionStatus st);
// Status timer and ForceStatus handling shared by both machines; true when
// the event was the status timer and nothing else is to be done.
bool StatusPrelude(TFaxSessionData& s, int trigger);
// Transfer progress for the status window (any thread).
struct FaxProgress {
  int TotalPages, CurrentPage, BytesTransferred, PageLength;
};
FaxProgress QueryProgress(TFaxSessionData& s);

// ---- the state machines ----------------------------------------------------
void PrepareSending(TFaxSessionData& s);
void FaxSender(TFaxSessionData& s, unsigned msg, int trigger);
void PrepareReceiving(TFaxSessionData& s);
void FaxReceiver(TFaxSessionData& s, unsigned msg, int trigger);
// The name FaxNameMode picks in a folder (never an existing file).
std::string PickReceiveName(const std::string& folder, int mode, const std::string& ext);

}  // namespace lark
