// Setup's modem detection (see modem.h).
#include "modem.h"

namespace inst {

// The handle goes into port_ only after the port is set up. Until then each failure path closes it
// itself, so a failed open leaves is_open() false. A port already open on this object is closed
// first.
WORD ModemPort::open(HINSINFO ctx, int comport) {
  close();
  ctx_ = ctx;
  std::string name = "COM" + std::to_string(comport);
  HANDLE h = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
  if (h == INVALID_HANDLE_VALUE) return MDMERR_OPEN;
  SetupComm(h, 4096, 4096);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) {
    CloseHandle(h);
    return MDMERR_GETSTATE;
  }
  dcb.BaudRate = CBR_19200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = 17;
  dcb.XoffChar = 19;
  if (!SetCommState(h, &dcb)) {
    CloseHandle(h);
    return MDMERR_SETSTATE;
  }
  // MAXDWORD as the interval, with both read totals left at zero, makes ReadFile return at once
  // with what has already arrived. pump() depends on this, or its loop would block.
  COMMTIMEOUTS to{};
  to.ReadIntervalTimeout = MAXDWORD;
  to.WriteTotalTimeoutConstant = 5000;
  SetCommTimeouts(h, &to);
  port_ = h;
  return 0;
}

void ModemPort::close() {
  if (port_ == INVALID_HANDLE_VALUE) return;
  PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
  EscapeCommFunction(port_, CLRDTR);
  CloseHandle(port_);
  port_ = INVALID_HANDLE_VALUE;
}

// Drains the driver's queue into rx_ until a read brings nothing. With 4000 bytes held, 512 more
// make 4512 and the first 417 are dropped.
void ModemPort::pump() {
  char buf[512];
  DWORD got = 0;
  while (ReadFile(port_, buf, sizeof buf, &got, nullptr) && got > 0) {
    rx_.append(buf, got);
    // The receive buffer holds 4096 bytes: older bytes make room.
    if (rx_.size() > 4095) rx_.erase(0, rx_.size() - 4095);
  }
}

// Old input is dropped both in the driver and in rx_, so that an OK left from an earlier command
// is not taken for this one's reply. Callers must use received() before the next send.
WORD ModemPort::send(const std::string& cmd) {
  PurgeComm(port_, PURGE_RXCLEAR);
  rx_.clear();
  Sleep(20);
  std::string line = cmd + "\r";
  for (char c : line) {
    DWORD put = 0;
    if (!WriteFile(port_, &c, 1, &put, nullptr) || put != 1) return MDMERR_OPEN;
    Sleep(2);
  }
  return 0;
}

void ModemPort::sendraw(const std::string& bytes) {
  DWORD put = 0;
  WriteFile(port_, bytes.data(), DWORD(bytes.size()), &put, nullptr);
}

void ModemPort::wait_input(DWORD start, DWORD limit) {
  const DWORD spent = GetTickCount() - start;
  if (spent >= limit) return;
  kovplat::CommWaitFor what;
  what.input = true;
  kovplat::comm_wait(port_, what, limit - spent);
}

int ModemPort::waitforany(const std::vector<std::string>& patterns, int seconds) {
  DWORD start = GetTickCount();
  for (;;) {
    pump();
    size_t best = std::string::npos;
    int which = -1;
    for (size_t i = 0; i < patterns.size(); ++i) {
      // The pattern found earliest in rx_ wins, whatever its place in the list: ERROR at 4 beats
      // OK at 20. A pattern not found gives npos, which is never below best.
      size_t at = rx_.find(patterns[i]);
      if (at < best) best = at, which = int(i);
    }
    if (which >= 0) return which;
    if (GetTickCount() - start >= DWORD(seconds) * 1000) return -1;
    wait_input(start, DWORD(seconds) * 1000);
  }
}

bool ModemPort::waitfor(const std::string& pattern, int seconds) { return waitforany({pattern}, seconds) == 0; }

bool ModemPort::accepted(const std::string& cmd) {
  if (send(cmd) != 0) return false;
  bool ok = waitforany({"OK\r\n", "ERROR\r\n"}, 20) == 0;
  if (!ok) INS_errdebugstring(ctx_, "Invalid command = ", cmd.c_str());
  return ok;
}

// The count passed on is the size of the whole buffer, including bytes that came before this call.
bool ModemPort::readuntil(const std::string& bytes, DWORD ms, const std::function<void(size_t)>& on_count) {
  DWORD start = GetTickCount();
  for (;;) {
    pump();
    if (rx_.find(bytes) != std::string::npos) return true;
    on_count(rx_.size());
    if (GetTickCount() - start >= ms) return false;
    wait_input(start, ms);
  }
}

WORD INS_checkport(SetupState* s, int comport) {
  ModemPort p;
  WORD err = p.open(s->ctx, comport);
  if (err) return err;
  for (int i = 0; i < 2; ++i) {
    if (p.send("AT") == 0 && p.waitfor("OK\r\n", 1)) return 0;
  }
  return SETERR_NOMODEM;
}

// The flag stays 1 unless the first two bytes after the CONNECT line are both B6h. Here 900 means
// no CONNECT within 5 s, and 901 no end bytes within a further 5 s.
WORD INS_checkusrversion(SetupState* s, ModemPort* port, int* flag) {
  *flag = 1;
  port->send("AT#VRX");
  if (!port->waitfor("CONNECT\r\n", 5)) return 900;
  bool stopped = false;
  bool got = port->readuntil(std::string("\x10\x03", 2), 5000, [&](size_t n) {
    if (n >= 100 && !stopped) {
      // The length is given because the string starts with a zero byte, where a plain literal
      // would end. It is sent once, while the reading goes on.
      port->sendraw(std::string("\x00\x10\x18", 3));
      stopped = true;
    }
  });
  if (!got) return 901;
  const std::string& r = port->received();
  size_t at = r.find("CONNECT");
  // CONNECT with CR and LF is 9 characters, so at + 9 is the first data byte. The size is tested
  // before either byte is read.
  if (at != std::string::npos && at + 9 + 2 <= r.size() && uint8_t(r[at + 9]) == 0xB6 && uint8_t(r[at + 10]) == 0xB6)
    *flag = 0;
  return 0;
}

namespace {
bool has(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }
}  // namespace

// Gathers three identification replies, then settles the vendor number by the first rule that
// fits: a preset, a text in the replies, or a command the modem accepts. A reply that did not come
// stays empty and matches no text.
WORD INS_vendor(SetupState* s, ModemPort* port, int* modemkind) {
  Detection d;
  std::string* keep[3] = {&d.ati3, &d.ati4, &d.ati7};
  const char* cmds[3] = {"ATI3", "ATI4", "ATI7"};
  for (int i = 0; i < 3; ++i) {
    port->send(cmds[i]);
    if (port->waitfor("\r\nOK\r\n", 5)) *keep[i] = port->received().substr(0, 4095);
  }
  s->variant = 0;
  // An empty search text would be found in every reply, so each one is tested for content first.
  if (!s->ati3.empty() && has(d.ati3, s->ati3.c_str())) s->variant = 3;
  else if (!s->ati4.empty() && has(d.ati4, s->ati4.c_str())) s->variant = 4;
  else if (!s->ati4fax.empty() && has(d.ati4, s->ati4fax.c_str())) s->variant = 5;

  int vendor = 0;
  bool decided = false;
  *modemkind = 1;
  if (s->variant != 5) {
    if (s->whichprogram == 0) {
      *modemkind = 2;
      vendor = 98;
      decided = true;
    } else if (s->vendor > 0) {
      vendor = s->vendor;
      INS_errdebugint(s->ctx, "No autodetect-Vendor=", vendor);
      decided = true;
    } else {
      size_t par = d.ati4.find("PARALLEL");
      if (par != std::string::npos) {
        std::string after = d.ati4.size() > 1 ? d.ati4.substr(1) : "";
        if (has(after, "V34")) vendor = 21, decided = true;
        else if (has(after, "V32")) vendor = 22, decided = true;
      }
      // A probe is sent only while nothing is decided, and the first accepted one picks the
      // branch. Changing the order can change the vendor found for a modem that accepts several.
      if (!decided && port->accepted("AT#CLS=8")) {
        *modemkind = 3;
        decided = true;
        if (has(d.ati4, "PhoneBlaster") || has(d.ati4, "Phone Blaster")) vendor = 3;
        else if (has(d.ati4, "ModemBlaster") || has(d.ati4, "Modem Blaster")) vendor = has(d.ati4, "Plus") ? 18 : 8;
        else if (has(d.ati7, "Hayes")) vendor = 9;
        else if (has(d.ati4, "UMC") || has(d.ati4, "DAVICOM")) vendor = 6;
        else if (has(d.ati4, "PCtel")) vendor = 7;
        else if (port->accepted("AT#VSR=?") && has(port->received(), "8000")) vendor = 31;
        else if (has(d.ati3, "ACF")) vendor = 5;
        else if (port->accepted("AT#VBS=8")) vendor = 5;
        else if (has(d.ati3, "VFIV14") || has(d.ati3, "VFX14V")) vendor = 4;
        else {
          // The ZyXEL test.
          port->send("ATI2");
          bool ok = port->waitfor("OK", 5);
          Sleep(100);
          // received() still holds the ATI2 reply here; accepted("ATI") replaces it, so the 2864
          // test looks at the ATI reply.
          if (ok && has(port->received(), "ZyXEL")) {
            bool acc = port->accepted("ATI");
            vendor = acc && has(port->received(), "2864") ? 52 : 51;
          } else if (port->accepted("AT#VLS=6")) {
            port->accepted("AT#VLS=0");
            vendor = 8;
          } else {
            vendor = 0;
          }
        }
      } else if (!decided && port->accepted("AT#VCL=1")) {
        decided = true;
        vendor = port->accepted("AT#VCID=1") ? 12 : 11;
      } else if (!decided && port->accepted("AT+FCLASS=8") && port->accepted("AT+VSM=?")) {
        decided = true;
        if (has(port->received(), "CL1")) {
          vendor = 13;
        } else {
          port->accepted("AT+ES=?");
          vendor = 41;
        }
      }
    }
  }
  // Reached by variant 5, which skips the probes above, and by modems that accepted none of them.
  if (!decided) {
    if (port->accepted("AT#VS1")) {
      vendor = 21;
    } else if (port->accepted("AT+FCLASS=?")) {
      *modemkind = 2;
      vendor = 98;
      // With whichprogram at 0, INS_convertprompts later returns without touching the prompts.
      if (s->whichprogram == 1) s->whichprogram = 0;
    } else {
      *modemkind = 1;
      vendor = 98;
    }
  }
  // Stored before the version check, so the vendor is kept even when that check fails. For 31,
  // usrflag later becomes the flag in INS_promptfamily.
  s->vendor = vendor;
  if (vendor == 31) {
    WORD err = INS_checkusrversion(s, port, &s->usrflag);
    if (err) return err;
  }
  INS_errdebugint(s->ctx, "INS_vendor = ", vendor);
  return 0;
}

// Any failure to open or set up the port is reported as SETERR_NOPORT. AT is tried twice, and the
// port closes when p goes out of scope.
WORD INS_modem(SetupState* s) {
  ModemPort p;
  WORD err = p.open(s->ctx, s->comport);
  if (err) return SETERR_NOPORT;
  if (!(p.send("AT") == 0 && p.waitfor("OK\r\n", 1)) && !(p.send("AT") == 0 && p.waitfor("OK\r\n", 1)))
    return SETERR_NOMODEM;
  int kind = 0;
  err = INS_vendor(s, &p, &kind);
  s->modemkind = kind;
  INS_errdebugint(s->ctx, "INS_modem = ", kind);
  return err;
}

}  // namespace inst
