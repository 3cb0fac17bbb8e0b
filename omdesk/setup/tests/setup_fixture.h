// The setup dialogs' tests: an installation with a scripted modem on COM1
// (the modem layer's bench), the language library loaded, and the dialogs
// answered by scripts keyed by template id.
#pragma once

#include "cm_fixture.h"
#include "lbsetup.h"
#include "omsupport.h"
#include "ormshell.h"
#include "kovtestfix.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Whether a dialog has ended (EndDialog ran; the window lives until its
// modal loop returns).
namespace kovplat::win {
bool dialog_ended(HWND dlg, INT_PTR* result);
}

namespace setuptest {

// A dialog that was not ended by what the test did.
inline bool Open(HWND d) { return IsWindow(d) && !kovplat::win::dialog_ended(d, nullptr); }

// A dialog template in memory (the bytes the resource compiler writes),
// for procedures whose template no resource holds. cls: 0x80 button, 0x81
// edit, 0x82 static, 0x83 list box, 0x85 combo box.
struct Item {
  int id;
  WORD cls;
  DWORD style;
  const char* text;
};
inline std::vector<WORD> Template(const char* caption, std::initializer_list<Item> items) {
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(static_cast<WORD>(v & 0xFFFF));
    t.push_back(static_cast<WORD>(v >> 16));
  };
  auto text = [&](const char* s) {
    for (; *s; ++s) t.push_back(static_cast<WORD>(static_cast<unsigned char>(*s)));
    t.push_back(0);
  };
  dword(DS_MODALFRAME | WS_POPUP | WS_CAPTION);
  dword(0);
  t.push_back(static_cast<WORD>(items.size()));
  for (WORD v : {0, 0, 260, 160}) t.push_back(v);
  t.push_back(0);  // no menu
  t.push_back(0);  // the dialog class
  text(caption);
  WORD y = 4;
  for (const Item& it : items) {
    if (t.size() % 2) t.push_back(0);  // DWORD aligned
    dword(WS_CHILD | WS_VISIBLE | it.style);
    dword(0);
    for (WORD v : {WORD{4}, y, WORD{200}, WORD{14}}) t.push_back(v);
    y = static_cast<WORD>(y + 16);
    t.push_back(static_cast<WORD>(it.id));
    t.push_back(0xFFFF);
    t.push_back(it.cls);
    text(it.text);
    t.push_back(0);
  }
  return t;
}
inline INT_PTR RunTemplate(const std::vector<WORD>& t, DLGPROC proc) {
  return DialogBoxIndirectParamA(0, reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), 0, proc, 0);
}

class Dialogs : public cmtest::Bench {
 protected:
  void SetUp() override {
    cmtest::Bench::SetUp();
    saved_ = OM_global;
    if (!lang_) lang_ = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang_, 0u);
    LoadLibrary("KOVDLG.DLL");
    OM_global.langinst = lang_;
    DWORD inst = lang_;
    UL_setparm(ctx_, ULPARM_LANGINST, &inst);
    OM_global.SCRIPT = 1;
    OM_global.SCRIPTFUNCTION = 26;
    FX_busy = 0;
    kovplat::ui_clear_answers();
    kovplat::ui_clear_prompts();
    kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) { return answer(p); });
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    OM_global = saved_;
    ORM.hDlgPhone = 0;
    cmtest::Bench::TearDown();
  }
  int answer(const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::MessageBox) {
      boxes.push_back(p.text);
      if (replies.empty()) return kovplat::kUiNoAnswer;
      const int r = replies.front();
      replies.pop_front();
      return r;
    }
    if (p.kind == kovplat::UiPrompt::FileDialog) return kovplat::kUiNoAnswer;
    templates.push_back(p.type);
    owners.push_back(p.owner);
    auto it = scripts.find(p.type);
    if (it == scripts.end()) {
      // An unscripted dialog (the error dialog): its texts are kept.
      std::string all;
      for (HWND c = GetWindow(p.dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char t[512] = "";
        GetWindowText(c, t, sizeof t);
        all += std::string(t) + "\n";
      }
      boxes.push_back(all);
      return kovplat::kUiNoAnswer;
    }
    return it->second(p.dialog);
  }

  static void cmd(HWND d, int id) {
    SendMessage(d, WM_COMMAND, MAKELONG(id, BN_CLICKED), static_cast<LPARAM>(GetDlgItem(d, id)));
  }
  static std::string text(HWND d, int id) {
    char buf[256] = "";
    GetDlgItemText(d, id, buf, sizeof buf);
    return buf;
  }
  static void type(HWND d, int id, const std::string& s) { SetDlgItemText(d, id, s.c_str()); }
  static bool enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
  // The control after a button in the template: its description.
  static bool next_enabled(HWND d, int id) { return IsWindowEnabled(GetWindow(GetDlgItem(d, id), GW_HWNDNEXT)) != 0; }
  bool Boxed(const std::string& part) const {
    for (const std::string& b : boxes)
      if (b.find(part) != std::string::npos) return true;
    return false;
  }
  // Writes the program INI: [KOVFAX1] as the bench has it, then more.
  void Ini(const std::string& more) { WriteFile("c/ORMENTEL/DATA/OMDESK.INI", "[KOVFAX1]\r\nXONXOFF=1\r\nFAXCLASS=0\r\n" + more); }

  static inline HINSTANCE lang_ = 0;
  OMGLOBAL saved_{};
  std::map<UINT, std::function<int(HWND)>> scripts;
  std::deque<int> replies;
  std::vector<std::string> boxes;
  std::vector<UINT> templates;
  std::vector<HWND> owners;
};

}  // namespace setuptest
