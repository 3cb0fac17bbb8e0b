// Shared pieces of the dialog manager and the standard controls: the control
// procedures, per-window control state, fonts and parent notification.
#pragma once

#include "wm.h"
#include "../base/base.h"
#include "../gdi/gdi.h"

#include <memory>
#include <string>

namespace kovplat::win {

LRESULT button_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT static_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT scrollbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT edit_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT listbox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT combobox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT menu_popup_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT trackbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// State of one control window, kept beside the window and dropped with it.
struct CtlState {
  virtual ~CtlState() = default;
  HFONT font = 0;
};
std::shared_ptr<CtlState> ctl_state_get(HWND h);
void ctl_state_set(HWND h, std::shared_ptr<CtlState> s);
template <class T>
std::shared_ptr<T> ctl_state(HWND h) {
  auto s = std::dynamic_pointer_cast<T>(ctl_state_get(h));
  if (!s) {
    s = std::make_shared<T>();
    ctl_state_set(h, s);
  }
  return s;
}
// Drops every piece of state kept for a window (called when it is gone).
void drop_window_state(HWND h);

// WM_COMMAND to the parent: (id, code) and the control.
void notify_parent(HWND ctl, WORD code);
// The brush and colours the parent chooses for a control (WM_CTLCOLOR*).
HBRUSH parent_brush(HWND ctl, HDC dc, UINT ctlcolor_msg);
// The font a window draws with (WM_GETFONT, else the dialog font).
HFONT window_font(HWND h);
// A DC of the window's client area with its font selected; released with it.
// The base units of the font selected into a device context (the average
// letter width, the height): what dialog units and list tab stops count in.
void dc_font_units(HDC dc, int* bx, int* by);

class FontDC {
 public:
  explicit FontDC(HWND h, HDC paint_dc = 0);
  ~FontDC();
  FontDC(const FontDC&) = delete;
  FontDC& operator=(const FontDC&) = delete;
  HDC dc() const { return dc_; }
  int text_width(const std::string& s) const;
  int line_height() const;

 private:
  HWND h_;
  HDC dc_;
  bool own_;
  HGDIOBJ old_ = 0;
};
// The text with the '&' marks of mnemonics taken out ("&&" is one '&'), and
// the mnemonic character (0 when none), lower case.
std::string strip_mnemonic(const std::string& text, char* mnemonic);
int mul_div(int a, int b, int c);
// The black frame and 3-D edge of a button.
void draw_raised(HDC dc, RECT r, bool pushed);

// Scroll bars: drawing, and the scroll code (SB_LINEUP ...) of a point.
void draw_scrollbar(HDC dc, RECT r, bool vertical, const SCROLLINFO& si);
WPARAM scroll_code_at(RECT r, bool vertical, const SCROLLINFO& si, POINT p, bool* on_thumb);
// The position a thumb dragged so that its leading edge lies `offset` pixels
// from the bar's start stands for; and that edge for the present position.
int scroll_pos_for(RECT r, bool vertical, const SCROLLINFO& si, int offset);
int scroll_thumb_start(RECT r, bool vertical, const SCROLLINFO& si);

// Dialog templates built in memory (message boxes, file dialogs), in the
// layout of the resource compiler; coordinates in dialog units.
class TemplateBuilder {
 public:
  TemplateBuilder(DWORD style, int x, int y, int cx, int cy, const std::string& caption);
  void item(DWORD style, int x, int y, int cx, int cy, int id, const char* cls, const std::string& text);
  const DLGTEMPLATE* get();

 private:
  std::string bytes_;
  WORD count_ = 0;
};
// A dialog from a template in memory; modal ones are shown by run_modal.
HWND create_dialog_indirect(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc, LPARAM param, bool modal);
// The top-level window a modal dialog of `owner` belongs to.
HWND modal_owner(HWND owner);

// The dialog manager's modal loop (dialogs, boxes, file dialogs).
INT_PTR run_modal(HWND dlg, HWND owner, const kovplat::UiPrompt& prompt, int headless_answer);
bool dialog_ended(HWND dlg, INT_PTR* result);

// Menus: the menu bar of a window and the keyboard and mouse menu loop.
void menu_bar_paint(HWND hwnd, HDC window_dc, RECT bar);
bool menu_key(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);  // Alt, F10, Alt+letter
void menu_bar_click(HWND hwnd, POINT screen);
void menu_destroyed_window(HWND hwnd);

// Icons: the handle of a built-in or resource icon, and its drawing.
HICON icon_load(HINSTANCE inst, LPCSTR name);

}  // namespace kovplat::win
