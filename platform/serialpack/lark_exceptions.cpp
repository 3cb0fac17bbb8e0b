// Which exception class a result code raises.
#include "lark_exceptions.h"

namespace {

// Gives every exception class a function of one signature, so that the table can hold them as
// plain pointers.
template <class E>
[[noreturn]] void Raise(int code, const std::string& message) {
  throw E(code, message);
}

using Raiser = void (*)(int, const std::string&);

struct ByCode {
  int code;
  Raiser raise;
};

constexpr ByCode kClasses[] = {
    {-8, Raise<EOutOfMemory>},           {-1002, Raise<EBadArgument>},       {-1005, Raise<EPortNotAssigned>},
    {-1006, Raise<EInternal>},           {-1009, Raise<ECannotUseWithWinSock>},
    {-3006, Raise<EOutputBufferTooSmall>}, {-5001, Raise<ENoMoreTriggers>},  {-6006, Raise<EProtocol>},
    {-8001, Raise<EFaxBadFormat>},       {-8002, Raise<EBadGraphicsFormat>}, {-8003, Raise<EConvertAbort>},
    {-8004, Raise<EUnpackAbort>},        {-8005, Raise<ECantMakeBitmap>},    {-8070, Raise<EFaxBadMachine>},
    {-8071, Raise<EFaxBadModemResult>},  {-8072, Raise<EFaxTrainError>},     {-8073, Raise<EFaxInitError>},
    {-8074, Raise<EFaxBusy>},            {-8075, Raise<EFaxVoiceCall>},      {-8076, Raise<EFaxDataCall>},
    {-8077, Raise<EFaxNoDialTone>},      {-8078, Raise<EFaxNoCarrier>},      {-8079, Raise<EFaxSessionError>},
    {-8080, Raise<EFaxPageError>},
};

}  // namespace

void RaiseLarkException(int code, const std::string& message) {
  // raise never returns, so the first match ends the search. The table must come before the range
  // test: -8 lies inside the range but has its own class.
  for (const auto& c : kClasses)
    if (c.code == code) c.raise(code, message);
  // The code is negated here: -2 becomes an EInOutError whose ErrorCode is 2. Outside the range,
  // -1 or -163 gives an ELarkException that keeps its sign.
  if (code <= -2 && code >= -162) throw EInOutError(-code, message);
  throw ELarkException(code, message);
}
