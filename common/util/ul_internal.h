// KOVUL's private helpers shared by its source files: context lookup, the
// process-wide current context for functions without one, bounded copies.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "kovul.h"

namespace kovul {

// The address of a memory block, or null for an unknown handle.
void* block_pointer(HANDLE handle);

// The context behind a handle, or null for a null or unknown handle.
ULINFO* info(HULINFO ctx);

// The context of the last UL_open that is still open (for the functions
// that take none, to trace their failures); 0 when there is none.
HULINFO current();

// Copy src into dst of dstsize bytes, cut and always zero-terminated.
inline void copy(char* dst, std::size_t dstsize, std::string_view src) {
  if (dst == nullptr || dstsize == 0) return;
  std::size_t n = src.size() < dstsize - 1 ? src.size() : dstsize - 1;
  std::memmove(dst, src.data(), n);
  dst[n] = '\0';
}
template <std::size_t N>
inline void copy(char (&dst)[N], std::string_view src) { copy(dst, N, src); }

inline std::string_view sv(const char* s) { return s ? std::string_view(s) : std::string_view(); }
inline std::string_view cut(std::string_view s, std::size_t n) { return s.substr(0, n < s.size() ? n : s.size()); }

// Trim blanks (space only) at both ends.
std::string_view trim(std::string_view s);
bool iequal(std::string_view a, std::string_view b);
std::string upper(std::string_view s);

// The application title (KOVAPP item 7104) or an error.
ULERROR app_title(std::string& out);

// Look up a function of the window layer by name (null when the program has
// no window layer). Used for the few window calls KOVUL makes.
void* window_function(const char* name);

// Trace the failure of a file function: "Error in" line, "filename = " line,
// saved error with the file name as detail. Returns code.
ULERROR file_failure(HULINFO ctx, const char* function, ULERROR code, const char* name);

// Called after each one-second wait of the sharing-violation retry, with the
// number of the attempt that failed (a test seam; null by default).
using ShareWaitHook = void (*)(int attempt);
void set_share_wait_hook(ShareWaitHook hook);

// The system's text for a Win32 error number.
std::string system_error_text(DWORD err);

// Show a message box through the UI hook or the window layer: the button id,
// or 0 when no box could be shown.
int show_box(HWND owner, const char* text, const char* caption, UINT style);

// The next y position of a line in the debug window whose client area runs
// from top to bottom: sets scroll when the contents must move up instead.
int debug_line_step(int y, int top, int bottom, bool* scroll);

}  // namespace kovul
