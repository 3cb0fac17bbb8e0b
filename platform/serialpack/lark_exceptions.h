// The serial-port kit's exception classes: ELarkException carries the
// integer result code; EFax and its descendants are the fax errors.
#pragma once

#include <stdexcept>
#include <string>

class ELarkException : public std::runtime_error {
 public:
  ELarkException(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

#define KOV_LARK_EXCEPTION(name, base) \
  class name : public base {           \
   public:                             \
    using base::base;                  \
  };

KOV_LARK_EXCEPTION(EOutOfMemory, ELarkException)
KOV_LARK_EXCEPTION(EInOutError, ELarkException)
KOV_LARK_EXCEPTION(EBadArgument, ELarkException)
KOV_LARK_EXCEPTION(EPortNotAssigned, ELarkException)
KOV_LARK_EXCEPTION(EInternal, ELarkException)
KOV_LARK_EXCEPTION(ECannotUseWithWinSock, ELarkException)
KOV_LARK_EXCEPTION(EOutputBufferTooSmall, ELarkException)
KOV_LARK_EXCEPTION(ENoMoreTriggers, ELarkException)
KOV_LARK_EXCEPTION(EProtocol, ELarkException)
KOV_LARK_EXCEPTION(EFax, ELarkException)
KOV_LARK_EXCEPTION(EFaxBadFormat, EFax)
KOV_LARK_EXCEPTION(EBadGraphicsFormat, EFax)
KOV_LARK_EXCEPTION(EConvertAbort, EFax)
KOV_LARK_EXCEPTION(EUnpackAbort, EFax)
KOV_LARK_EXCEPTION(ECantMakeBitmap, EFax)
KOV_LARK_EXCEPTION(EFaxBadMachine, EFax)
KOV_LARK_EXCEPTION(EFaxBadModemResult, EFax)
KOV_LARK_EXCEPTION(EFaxTrainError, EFax)
KOV_LARK_EXCEPTION(EFaxInitError, EFax)
KOV_LARK_EXCEPTION(EFaxBusy, EFax)
KOV_LARK_EXCEPTION(EFaxVoiceCall, EFax)
KOV_LARK_EXCEPTION(EFaxDataCall, EFax)
KOV_LARK_EXCEPTION(EFaxNoDialTone, EFax)
KOV_LARK_EXCEPTION(EFaxNoCarrier, EFax)
KOV_LARK_EXCEPTION(EFaxSessionError, EFax)
KOV_LARK_EXCEPTION(EFaxPageError, EFax)
#undef KOV_LARK_EXCEPTION

// Throws the exception class that belongs to a negative result code (a code
// between -2 and -162 is an EInOutError, one without a class of its own an
// ELarkException). `message` is the code's text.
[[noreturn]] void RaiseLarkException(int code, const std::string& message);
