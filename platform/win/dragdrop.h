// Dropping files on windows: DragAcceptFiles, DragQueryFile, DragFinish and
// a test seam that drops files on a window as the desktop shell would.
#pragma once

#include "../base/wintypes.h"

#include <string>
#include <vector>

using HDROP = HANDLE;

KOV_EXPORT void DragAcceptFiles(HWND hwnd, BOOL accept);
// With index 0xFFFFFFFF: the number of files. Otherwise the length of file
// `index`'s name, copied into buf (cut to size - 1 characters) when buf is given.
KOV_EXPORT UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buf, UINT size);
KOV_EXPORT BOOL DragQueryPoint(HDROP drop, POINT* pt);
KOV_EXPORT void DragFinish(HDROP drop);
#define DragQueryFile DragQueryFileA

namespace kovplat {

// Drops files on a window at a client point: WM_DROPFILES is posted to the
// window, or to the nearest ancestor that accepts files. False when none does.
bool drop_files(HWND hwnd, const std::vector<std::string>& files, POINT at = {0, 0});

}  // namespace kovplat
