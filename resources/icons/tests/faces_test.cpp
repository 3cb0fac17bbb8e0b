// Every push button of every KOVLANG dialog shows a face: each template made
// into a dialog, an ICONBUTTON of a push kind finds icon N (its control id)
// and its second face in KOVICON, and no visible push button is a plain
// BUTTON, which would show none.
#include "kovicon.h"

#include <gtest/gtest.h>

#include <set>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

// The ICONBUTTON kinds that carry no face of their id: text only, radio and
// the two check boxes.
constexpr DWORD kFacelessKinds = 0x0001 | 0x0200 | 0x0400 | 0x1000;
constexpr DWORD kLatchingKinds = 0x0100 | 0x4000;

INT_PTR CALLBACK quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

BOOL CALLBACK collect(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<UINT>*>(param)->push_back(static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
  return TRUE;
}

TEST(KovIconFaces, EveryPushButtonOfEveryTemplateHasItsFaces) {
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  ASSERT_NE(lang, 0u);
  ASSERT_GT(LoadLibrary("KOVDLG.DLL"), 32u);  // the suite's control classes
  std::vector<UINT> dialogs;
  ASSERT_TRUE(EnumResourceNames(lang, RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&dialogs)));
  ASSERT_GE(dialogs.size(), 80u);
  std::set<std::pair<UINT, UINT>> checked;
  size_t pushbuttons = 0;
  // The owner of the popups and the parent of the child templates (the
  // page the Open dialog takes in).
  HWND host = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 640, 480, 0, 0, 0, nullptr);
  ASSERT_NE(host, 0u);
  for (UINT dlg : dialogs) {
    HWND d = CreateDialogParam(lang, MAKEINTRESOURCE(dlg), host, quiet, 0);
    ASSERT_NE(d, 0u) << "template " << dlg;
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[32] = "";
      GetClassName(c, cls, sizeof cls);
      const DWORD style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
      const UINT id = static_cast<UINT>(GetDlgCtrlID(c));
      if (strcasecmp(cls, "BUTTON") == 0) {
        bool push = (style & 0x0F) <= BS_DEFPUSHBUTTON;
        EXPECT_FALSE(push && (style & WS_VISIBLE))
            << "template " << dlg << ": push button " << id << " is a plain BUTTON and shows no face";
        continue;
      }
      if (strcasecmp(cls, "ICONBUTTON") != 0 || (style & kFacelessKinds)) continue;
      ++pushbuttons;
      UINT second = (id < 50 && !(style & kLatchingKinds)) ? id + 50u : id + 1000u;
      if (!checked.insert({id, second}).second) continue;
      HICON face = IL_LoadIcon(MAKEINTRESOURCE(id));
      HICON off = IL_LoadIcon(MAKEINTRESOURCE(second));
      EXPECT_NE(face, 0u) << "template " << dlg << ": push button " << id << " has no face";
      EXPECT_NE(off, 0u) << "template " << dlg << ": push button " << id << " has no disabled face " << second;
      if (face) DestroyIcon(face);
      if (off) DestroyIcon(off);
    }
    DestroyWindow(d);
  }
  DestroyWindow(host);
  EXPECT_GT(pushbuttons, 250u);
  FreeLibrary(lang);
}

}  // namespace
