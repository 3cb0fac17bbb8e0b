// Every push button of every KOVLANG dialog shows a face: an ICONBUTTON of a
// push kind finds icon N (its control id) and its second face in KOVICON, and
// no visible push button is a plain BUTTON, which would show none.
#include "kovicon.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Control {
  DWORD style = 0;
  WORD id = 0;
  std::string cls;
};

// The controls of a dialog template in the system's binary layout (texts as
// 16-bit units, an ordinal as 0xFFFF and its value).
class TemplateWalk {
 public:
  TemplateWalk(const unsigned char* p, size_t n) : p_(p), n_(n) {}

  bool controls(std::vector<Control>* out) {
    DWORD style = u32();
    u32();  // extended style
    WORD count = u16();
    for (int i = 0; i < 4; ++i) u16();  // placement
    skip_text();                        // menu
    skip_text();                        // class
    skip_text();                        // caption
    if (style & DS_SETFONT) {
      u16();
      skip_text();
    }
    for (WORD i = 0; i < count && ok_; ++i) {
      pos_ = (pos_ + 3) & ~size_t{3};
      Control c;
      c.style = u32();
      u32();
      for (int k = 0; k < 4; ++k) u16();
      c.id = u16();
      c.cls = text();
      skip_text();
      WORD extra = u16();
      pos_ += extra + (extra & 1);
      out->push_back(c);
    }
    return ok_ && pos_ <= n_;
  }

 private:
  WORD u16() {
    if (pos_ + 2 > n_) {
      ok_ = false;
      return 0;
    }
    WORD v = static_cast<WORD>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  DWORD u32() {
    DWORD lo = u16();
    return lo | (static_cast<DWORD>(u16()) << 16);
  }
  // A text, or an ordinal's class name (0x80 is BUTTON).
  std::string text() {
    WORD first = u16();
    if (first == 0xFFFF) return u16() == 0x80 ? "BUTTON" : "#";
    std::string s;
    for (WORD c = first; ok_ && c; c = u16()) s += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
  }
  void skip_text() { text(); }

  const unsigned char* p_;
  size_t n_, pos_ = 0;
  bool ok_ = true;
};

// The ICONBUTTON kinds that carry no face of their id: text only, radio and
// the two check boxes.
constexpr DWORD kFacelessKinds = 0x0001 | 0x0200 | 0x0400 | 0x1000;
constexpr DWORD kLatchingKinds = 0x0100 | 0x4000;

BOOL CALLBACK collect(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<UINT>*>(param)->push_back(static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
  return TRUE;
}

TEST(KovIconFaces, EveryPushButtonOfEveryTemplateHasItsFaces) {
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  ASSERT_NE(lang, 0u);
  std::vector<UINT> dialogs;
  ASSERT_TRUE(EnumResourceNames(lang, RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&dialogs)));
  ASSERT_GE(dialogs.size(), 80u);
  std::set<std::pair<UINT, UINT>> checked;
  size_t pushbuttons = 0;
  for (UINT dlg : dialogs) {
    HRSRC r = FindResource(lang, MAKEINTRESOURCE(dlg), RT_DIALOG);
    ASSERT_NE(r, 0u) << dlg;
    std::vector<Control> controls;
    TemplateWalk walk(static_cast<const unsigned char*>(LockResource(LoadResource(lang, r))), SizeofResource(lang, r));
    ASSERT_TRUE(walk.controls(&controls)) << "template " << dlg;
    for (const Control& c : controls) {
      if (c.cls == "BUTTON") {
        bool push = (c.style & 0x0F) <= BS_DEFPUSHBUTTON;
        EXPECT_FALSE(push && (c.style & WS_VISIBLE))
            << "template " << dlg << ": push button " << c.id << " is a plain BUTTON and shows no face";
        continue;
      }
      if (c.cls != "ICONBUTTON" || (c.style & kFacelessKinds)) continue;
      ++pushbuttons;
      UINT second = (c.id < 50 && !(c.style & kLatchingKinds)) ? c.id + 50u : c.id + 1000u;
      if (!checked.insert({c.id, second}).second) continue;
      HICON face = IL_LoadIcon(MAKEINTRESOURCE(c.id));
      HICON off = IL_LoadIcon(MAKEINTRESOURCE(second));
      EXPECT_NE(face, 0u) << "template " << dlg << ": push button " << c.id << " has no face";
      EXPECT_NE(off, 0u) << "template " << dlg << ": push button " << c.id << " has no disabled face " << second;
      if (face) DestroyIcon(face);
      if (off) DestroyIcon(off);
    }
  }
  EXPECT_GT(pushbuttons, 250u);
  FreeLibrary(lang);
}

}  // namespace
