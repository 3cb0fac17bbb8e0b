// The phone book's dialogs under test: a book with the language library and
// the suite's controls, and a dialog hook that runs a script per template,
// answers message boxes from a queue and keeps their texts.
#pragma once

#include "pd_dialog.h"
#include "pd_fixture.h"
#include "ux_standins.h"

#include <deque>
#include <functional>
#include <map>

namespace pdtest {

class Dialogs : public pdtest::Book {
 public:
  void SetUp() override {
    pdtest::Book::SetUp();
    uxtest::controls();
    use_language();
    kovplat::ui_clear_answers();
    kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) { return answer(p); });
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    pdtest::Book::TearDown();
  }
  int answer(const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::MessageBox) {
      boxes.push_back(p.text);
      if (replies.empty()) return kovplat::kUiNoAnswer;
      int r = replies.front();
      replies.pop_front();
      return r;
    }
    if (p.kind == kovplat::UiPrompt::FileDialog) return kovplat::kUiNoAnswer;  // the pushed paths answer
    auto it = scripts.find(p.type);
    if (it == scripts.end()) return kovplat::kUiNoAnswer;
    auto script = it->second;  // a script may open its own dialog again
    script(p.dialog);
    return kovplat::kUiNoAnswer;
  }

  static void cmd(HWND d, int id) { SendMessageA(d, WM_COMMAND, MAKELONG(id, BN_CLICKED), static_cast<LPARAM>(GetDlgItem(d, id))); }
  static void set(HWND d, int id, const char* text) { SetDlgItemTextA(d, id, text); }
  static std::string text(HWND d, int id) {
    char buf[256] = "";
    GetDlgItemTextA(d, id, buf, sizeof buf);
    return buf;
  }
  static std::string title(HWND d) {
    char buf[256] = "";
    GetWindowTextA(d, buf, sizeof buf);
    return buf;
  }
  static bool enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
  static LRESULT items(HWND d, int id, bool combo) { return SendDlgItemMessageA(d, id, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0); }
  static void choose(HWND d, const char* name) {
    LRESULT at = SendDlgItemMessageA(d, 171, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    SendDlgItemMessageA(d, 171, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessageA(d, WM_COMMAND, MAKELONG(171, CBN_SELCHANGE), static_cast<LPARAM>(GetDlgItem(d, 171)));
  }
  std::string field(const char* name, std::size_t at) {
    PDENTRY e = byname(name);
    return reinterpret_cast<const char*>(&e) + at;
  }

  std::map<UINT, std::function<void(HWND)>> scripts;
  std::deque<int> replies;
  std::vector<std::string> boxes;
};

}  // namespace pdtest
