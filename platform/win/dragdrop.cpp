// Dropped files: an HDROP is a handle of the table holding the file names
// and the drop point; the window's WS_EX_ACCEPTFILES says it takes them.
#include "dragdrop.h"

#include "../base/base.h"
#include "../base/handles.h"
#include "win.h"

#include <cstring>

namespace kovplat {
namespace {

// Carries dropped file names and their point to a window procedure through a handle. drop_files
// stores a DropData in the handle table and posts its handle as the wParam of WM_DROPFILES. The
// query functions look the entry up by kind and read it, until DragFinish erases it and the handle
// stops resolving.
struct DropData {
  std::vector<std::string> files;
  POINT at{};
};

int DropKind() {
  static const int kind = handle_kind_new();
  return kind;
}

}  // namespace

bool drop_files(HWND hwnd, const std::vector<std::string>& files, POINT at) {
  for (HWND w = hwnd; w && IsWindow(w); w = GetParent(w)) {
    if (!(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) {
      // Shifts the point into the parent's client space before going up: a child at (10, 20) in
      // its parent turns (5, 5) into (15, 25).
      if (GetParent(w)) MapWindowPoints(w, GetParent(w), &at, 1);
      continue;
    }
    auto d = std::make_shared<DropData>();
    d->files = files;
    d->at = at;
    HDROP drop = handle_insert(DropKind(), d);
    return PostMessageA(w, WM_DROPFILES, static_cast<WPARAM>(drop), 0) != 0;
  }
  return false;
}

}  // namespace kovplat

using namespace kovplat;

KOV_EXPORT void DragAcceptFiles(HWND hwnd, BOOL accept) {
  LONG ex = GetWindowLongA(hwnd, GWL_EXSTYLE);
  SetWindowLongA(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG>(WS_EX_ACCEPTFILES)));
}

KOV_EXPORT UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buf, UINT size) {
  auto d = handle_get<DropData>(drop, DropKind());
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Tested before the range check, which would answer 0 for this index.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->files.size());
  if (index >= d->files.size()) return 0;
  const std::string& f = d->files[index];
  if (!buf) return static_cast<UINT>(f.size());
  if (size == 0) return 0;
  // Leaves room for the terminator: with size 5, an 8-character name is cut to 4.
  UINT n = static_cast<UINT>(f.size() < size - 1 ? f.size() : size - 1);
  std::memcpy(buf, f.data(), n);
  buf[n] = 0;
  return n;
}

KOV_EXPORT BOOL DragQueryPoint(HDROP drop, POINT* pt) {
  auto d = handle_get<DropData>(drop, DropKind());
  if (!d || !pt) return FALSE;
  *pt = d->at;
  return TRUE;
}

KOV_EXPORT void DragFinish(HDROP drop) { handle_erase(drop, DropKind()); }
