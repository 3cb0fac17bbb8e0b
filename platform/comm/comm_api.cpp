// The Win32 serial-port calls: CreateFile on "COMn" (through the device
// opener of the fs area), the comm functions, and ReadFile/WriteFile/
// CloseHandle on a port handle (through the handle table's hooks).
#include "comm_internal.h"
#include "../base/handles.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace kovplat {
namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The port number of a device name ("COM2", "com2:", "\\.\COM12"); 0 when
// the name is not a port's.
int port_number(const char* name) {
  if (!name) return 0;
  std::string s = upper(name);
  if (s.rfind("\\\\.\\", 0) == 0) s = s.substr(4);
  if (!s.empty() && s.back() == ':') s.pop_back();
  if (s.size() < 4 || s.size() > 6 || s.compare(0, 3, "COM") != 0) return 0;
  if (s[3] == '0') return 0;
  int n = 0;
  for (size_t i = 3; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
    n = n * 10 + (s[i] - '0');
  }
  return n >= 1 && n <= 255 ? n : 0;
}

// Devices held open by this process (the system opens a port exclusively);
// other processes are kept out by a lock on the device.
std::mutex g_open_mu;
std::set<std::string> g_open;

struct PortHandle {
  std::shared_ptr<commi::Port> port;
  std::string device;
};

std::shared_ptr<commi::Port> port_of(HANDLE h) {
  auto ph = handle_get<PortHandle>(h, kHandleComm);
  if (!ph) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return ph->port;
}

// Calls a member of the port behind handle h; FALSE (last error
// ERROR_INVALID_HANDLE) when h is no open port.
template <class... P, class... A>
BOOL on_port(HANDLE h, BOOL (commi::Port::*fn)(P...), A... args) {
  auto p = port_of(h);
  return p ? ((*p).*fn)(args...) : FALSE;
}

HANDLE open_port(const char* name, DWORD access, DWORD share, DWORD flags) {
  int n = port_number(name);
  if (n == 0) return 0;
  CommMapping map = comm_mapping(n);
  {
    std::lock_guard<std::mutex> lock(g_open_mu);
    if (g_open.count(map.device)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  int fd = ::open(map.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    SetLastError(e == ENOENT || e == ENOTDIR ? ERROR_FILE_NOT_FOUND
                 : e == EACCES || e == EPERM || e == EBUSY ? ERROR_ACCESS_DENIED
                                                          : ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::unique_ptr<commi::ControlLines> lines;
  if (!map.control.empty()) {
    lines = commi::make_sim_lines(map.control);
    if (!lines) {
      ::close(fd);
      SetLastError(ERROR_GEN_FAILURE);
      return INVALID_HANDLE_VALUE;
    }
  } else {
    lines = commi::make_tty_lines(fd);
  }
  auto ph = std::make_shared<PortHandle>();
  ph->port = std::make_shared<commi::Port>(fd, map.device, std::move(lines));
  ph->device = map.device;
  {
    std::lock_guard<std::mutex> lock(g_open_mu);
    g_open.insert(map.device);
  }
  return handle_insert(kHandleComm, ph);
}

BOOL close_port(HANDLE h) {
  auto obj = handle_erase(h, kHandleComm);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto ph = std::static_pointer_cast<PortHandle>(obj);
  ph->port->abort_writes();
  {
    std::lock_guard<std::mutex> lock(g_open_mu);
    g_open.erase(ph->device);
  }
  ph->port.reset();  // closes the device when no call is still inside it
  return TRUE;
}

BOOL read_port(HANDLE h, void* buf, DWORD n, DWORD* done, OVERLAPPED* ov) {
  return on_port(h, &commi::Port::read, buf, n, done, ov);
}

BOOL write_port(HANDLE h, const void* buf, DWORD n, DWORD* done, OVERLAPPED* ov) {
  return on_port(h, &commi::Port::write, buf, n, done, ov);
}

struct Registrar {
  Registrar() {
    fs_register_device_opener(&open_port);
    handle_register_closer(kHandleComm, &close_port);
    handle_register_io(kHandleComm, HandleIo{&read_port, &write_port});
  }
} g_registrar;

}  // namespace

std::string comm_settings_file() {
  // A process may be given a device map of its own, as a machine with more
  // ports than the numbers a program can name lends each program its own.
  if (const char* own = std::getenv("KOV_COMM_INI"); own && *own) return own;
  return install_root() + "/platform.ini";
}

CommMapping comm_mapping(int n) {
  CommMapping m;
  m.device = "/dev/ttyS" + std::to_string(n - 1);
  std::ifstream in(comm_settings_file());
  if (!in) return m;
  m.file_found = true;
  std::string key = "COM" + std::to_string(n);
  std::string ctl = key + "CONTROL";
  bool in_section = false;
  bool have_device = false, have_control = false;
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      size_t e = t.find(']');
      in_section = e != std::string::npos && upper(trim(t.substr(1, e - 1))) == "COMM";
      continue;
    }
    if (!in_section) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string k = upper(trim(t.substr(0, eq)));
    std::string v = trim(t.substr(eq + 1));
    // The first entry of a key counts, as in every INI file of the system.
    if (k == key && !have_device && !v.empty()) {
      m.device = v;
      have_device = m.device_set = true;
    } else if (k == ctl && !have_control) {
      m.control = v;
      have_control = true;
    }
  }
  return m;
}

}  // namespace kovplat

using namespace kovplat;

KOV_EXPORT BOOL SetupComm(HANDLE port, DWORD in_queue, DWORD out_queue) {
  return on_port(port, &commi::Port::setup, in_queue, out_queue);
}

KOV_EXPORT BOOL GetCommState(HANDLE port, LPDCB dcb) {
  return on_port(port, &commi::Port::get_state, dcb);
}

KOV_EXPORT BOOL SetCommState(HANDLE port, LPDCB dcb) {
  return on_port(port, &commi::Port::set_state, dcb);
}

KOV_EXPORT BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  return on_port(port, &commi::Port::get_timeouts, timeouts);
}

KOV_EXPORT BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  return on_port(port, &commi::Port::set_timeouts, timeouts);
}

KOV_EXPORT BOOL GetCommProperties(HANDLE port, LPCOMMPROP prop) {
  return on_port(port, &commi::Port::properties, prop);
}

KOV_EXPORT BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat) {
  return on_port(port, &commi::Port::clear_error, errors, stat);
}

KOV_EXPORT BOOL PurgeComm(HANDLE port, DWORD flags) {
  return on_port(port, &commi::Port::purge, flags);
}

KOV_EXPORT BOOL EscapeCommFunction(HANDLE port, DWORD func) {
  return on_port(port, &commi::Port::escape, func);
}

KOV_EXPORT BOOL GetCommModemStatus(HANDLE port, LPDWORD status) {
  return on_port(port, &commi::Port::modem_status, status);
}

CommWaitEnd kovplat::comm_wait(HANDLE port, const CommWaitFor& what, DWORD ms) {
  if (port == 0) return commi::device_wait([](commi::DeviceLook&) {}, what.event, ms);
  auto p = port_of(port);
  return p ? p->wait(what, ms) : CommWaitEnd::failed;
}

KOV_EXPORT BOOL GetOverlappedResult(HANDLE h, LPOVERLAPPED ov, LPDWORD done, BOOL wait) {
  if (!ov) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (handle_kind(h) == kHandleComm) {
    auto p = port_of(h);
    return p ? p->overlapped_result(ov, done, wait) : FALSE;
  }
  // Other handles complete their transfers at once.
  if (ov->Internal == STATUS_PENDING) {
    SetLastError(ERROR_IO_INCOMPLETE);
    return FALSE;
  }
  if (done) *done = static_cast<DWORD>(ov->InternalHigh);
  if (ov->Internal == STATUS_CANCELLED) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
  return TRUE;
}
