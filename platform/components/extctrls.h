// The kit's painted containers and buttons: TPanel (bevels, border, colour,
// caption), TNotebook (pages, one shown), TTabSet (a row of tabs) and
// TExplorerButton (a flat button with caption, hint, down state and an
// optional drop-down menu). Containers pass their children's notifications
// on, as a form does.
#pragma once

#include "kitcontrols.h"
#include "stdcontrol.h"

#include <string>
#include <vector>

class TPopupMenu;

enum TPanelBevel { bvNone, bvLowered, bvRaised };

class TPanel : public Widget<TKitControl> {
 public:
  explicit TPanel(TWinControl* parent, int left = 0, int top = 0, int width = 185, int height = 41);
  TPanelBevel BevelOuter = bvRaised;
  TPanelBevel BevelInner = bvNone;
  bool BorderSingle = false;  // a black line around it
  COLORREF Color = kit::kFace;
  COLORREF FontColor = RGB(0, 0, 0);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& client) override;
};

// Pages on top of each other; PageIndex shows one.
class TNotebook : public TPanel {
 public:
  explicit TNotebook(TWinControl* parent, const std::vector<std::string>& pages = {});
  ~TNotebook() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TPanel* Page(int i) const { return pages_.at(static_cast<std::size_t>(i)); }
  const std::string& PageName(int i) const { return names_.at(static_cast<std::size_t>(i)); }
  TPanel* AddPage(const std::string& name);
  int PageIndex() const { return index_; }
  void SetPageIndex(int i);

 protected:
  // Every page, shown or not, takes the notebook's whole client area, so
  // that a page is laid out before it is first shown.
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  std::vector<TPanel*> pages_;
  std::vector<std::string> names_;
  int index_ = -1;
};

// A row of tabs (drawn below the control they switch, as a notebook's).
class TTabSet : public Widget<TKitControl> {
 public:
  explicit TTabSet(TWinControl* parent, int left = 0, int top = 0, int width = 185, int height = 21);
  const std::vector<std::string>& Tabs() const { return tabs_; }
  void SetTabs(const std::vector<std::string>& tabs);
  int TabIndex() const { return index_; }
  void SetTabIndex(int i);  // runs OnClick when the index changes
  // The tab at a point of the client area (-1 none).
  int TabAt(int x, int y);
  TNotifyEvent OnClick;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& client) override;

 private:
  std::vector<RECT> TabRects();
  std::vector<std::string> tabs_;
  int index_ = -1;
};

class TExplorerButton : public Widget<TKitControl> {
 public:
  TExplorerButton(TWinControl* parent, const std::string& caption, int left = 0, int top = 0, int width = 60,
                  int height = 40);
  bool Down() const { return down_; }
  void SetDown(bool d);
  COLORREF Color = RGB(0, 0, 128);
  COLORREF FontColor = RGB(255, 255, 255);
  // Shown under the button when it is clicked (after OnClick).
  TPopupMenu* DropDownMenu = nullptr;
  // What a click of the user does (nothing when disabled).
  void Click();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Paint(HDC dc, const RECT& client) override;

 private:
  bool down_ = false, pressed_ = false;
};
