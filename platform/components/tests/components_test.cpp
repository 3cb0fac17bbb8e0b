// The component kit: ownership, notifications, loading, bitmaps; and the
// serial kit's exception classes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "bitmap.h"
#include "kovtestfix.h"
#include "controls.h"
#include "kitcontrols.h"
#include "lark_exceptions.h"

namespace {

// Records its own destruction by name in a log that must outlive it, and holds a plain pointer to
// another component to show that removal notices arrive.
struct Probe : TComponent {
  Probe(TComponent* owner, std::vector<std::string>* log) : TComponent(owner), log_(log) {}
  ~Probe() override { log_->push_back("free " + Name()); }
  TComponent* link = nullptr;
  bool loaded = false;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    // Other components' removals are ignored; without the reset, link would dangle once its target
    // is deleted.
    if (op == opRemove && c == link) link = nullptr;
  }
  void Loaded() override { loaded = true; }

 private:
  std::vector<std::string>* log_;
};

}  // namespace

TEST(Components, OwnerFreesItsComponentsAndLinksAreCleared) {
  std::vector<std::string> log;
  auto* form = new TComponent;
  auto* a = new Probe(form, &log);
  auto* b = new Probe(form, &log);
  a->SetName("a");
  b->SetName("b");
  a->link = b;
  // Passing the owner to the constructor is enough to be counted; there is no separate insert
  // call.
  EXPECT_EQ(form->ComponentCount(), 2);
  // Deleting b directly must tell a, which clears its link, and take b off the owner's list.
  delete b;
  EXPECT_EQ(a->link, nullptr);
  EXPECT_EQ(form->ComponentCount(), 1);
  delete form;
  // One entry for each probe shows that the form did not free b again after its direct deletion.
  EXPECT_EQ(log, (std::vector<std::string>{"free b", "free a"}));
}

TEST(Components, LoadingBracketEndsInLoaded) {
  // Declared before the form so that it is destroyed after it: the form frees the probe at the end
  // of the test, and the probe's destructor still writes to the log.
  std::vector<std::string> log;
  TComponent form;
  Probe* p;
  {
    LoadingScope scope(form);
    // Created inside the bracket, so the new component takes over the loading state of its owner.
    // Loaded is held back until the scope object is destroyed at the closing brace.
    p = new Probe(&form, &log);
    EXPECT_TRUE(p->Loading());
    EXPECT_FALSE(p->loaded);
  }
  EXPECT_FALSE(p->Loading());
  EXPECT_TRUE(p->loaded);
  form.SetDesigning(true);
  // The flag was set on the form after the probe was made, so it has to be handed down to
  // components already owned.
  EXPECT_TRUE(p->Designing());
}

TEST(Components, BitmapsInAndOut) {
  kovtest::TempDir tmp("kovcomponents");
  const std::string& dir = tmp.path();
  HBITMAP h = CreateBitmap(10, 3, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, h);
  PatBlt(dc, 0, 0, 10, 3, WHITENESS);
  // Three black pixels from x 2 in row 1, which the row text below shows as "..###.....": '#' is
  // black and '.' is white.
  PatBlt(dc, 2, 1, 3, 1, BLACKNESS);
  // The bitmap is taken out of the DC first, since a bitmap can be selected into only one DC at a
  // time and TBitmap is about to use it.
  SelectObject(dc, old);
  DeleteDC(dc);
  TBitmap a;
  a.SetHandle(h);
  ASSERT_TRUE(a.SaveToFile(dir + "/a.bmp"));
  TBitmap b;
  ASSERT_TRUE(b.LoadFromFile(dir + "/a.bmp"));
  EXPECT_TRUE(b.Monochrome());
  EXPECT_EQ(kovplat::bitmap_rows(b.Handle()), kovplat::bitmap_rows(a.Handle()));
  EXPECT_EQ(kovplat::bitmap_rows(b.Handle())[1], "..###.....");
  EXPECT_FALSE(b.LoadFromFile(dir + "/missing.bmp"));
  // The failed load must leave the earlier picture in place, so the width is still 10.
  EXPECT_EQ(b.Width(), 10);
}

TEST(Components, BitmapCanvasSizeAndDepth) {
  kovtest::TempDir tmp("kovcomponents");
  TBitmap b;
  b.SetMonochrome(true);
  // 13 is not a multiple of 8, so the last byte of each monochrome row is only partly used and the
  // padding comes into play.
  b.SetWidth(13);
  b.SetHeight(4);
  ASSERT_TRUE(b.Monochrome());
  EXPECT_EQ(b.Width(), 13);
  EXPECT_EQ(b.Height(), 4);
  HDC dc = b.Canvas();
  PatBlt(dc, 0, 0, 13, 4, WHITENESS);
  // Covers x 10 to 12 in rows 1 and 2, right up to the old edge, so a widening that shifted or
  // smeared the last column would show.
  PatBlt(dc, 10, 1, 3, 2, BLACKNESS);
  SetPixel(dc, 0, 0, RGB(0, 0, 0));
  EXPECT_EQ(kovplat::bitmap_rows(b.Handle())[0], "#............");
  EXPECT_EQ(kovplat::bitmap_rows(b.Handle())[1], "..........###");
  // A new size keeps the picture and adds white; the canvas follows.
  b.SetWidth(16);
  EXPECT_EQ(kovplat::bitmap_rows(b.Handle())[1], "..........###...");
  // The canvas is asked for again instead of reusing dc, which was obtained at the old width; the
  // pixel at x 15 exists only in the new size.
  PatBlt(b.Canvas(), 15, 3, 1, 1, BLACKNESS);
  EXPECT_EQ(kovplat::bitmap_rows(b.Handle())[3], "...............#");
  // The odd width's padding bits stay white in the file (read back equal).
  b.SetWidth(13);
  ASSERT_TRUE(b.SaveToFile(tmp.path() + "/c.bmp"));
  TBitmap c;
  ASSERT_TRUE(c.LoadFromFile(tmp.path() + "/c.bmp"));
  EXPECT_EQ(kovplat::bitmap_rows(c.Handle()), kovplat::bitmap_rows(b.Handle()));
  b.SetMonochrome(false);
  EXPECT_FALSE(b.Monochrome());
  // Pixels 10 and 9 lie on either side of the black block's left edge, so this checks both colours
  // and the position after the change of depth.
  EXPECT_EQ(kovplat::bitmap_pixel(b.Handle(), 10, 1), RGB(0, 0, 0));
  EXPECT_EQ(kovplat::bitmap_pixel(b.Handle(), 9, 1), RGB(255, 255, 255));
}

TEST(SerialPack, ExceptionClassesByCode) {
  // Turns the exception into a text of its class and code. The first matching handler wins, so
  // EFaxBadFormat must stand before EFax, and ELarkException comes last to take what the others
  // leave.
  auto raised = [](int code) -> std::string {
    try {
      RaiseLarkException(code, "text");
    } catch (const EFaxBadFormat& e) {
      return "EFaxBadFormat " + std::to_string(e.ErrorCode());
    } catch (const EFax& e) {
      return "EFax " + std::to_string(e.ErrorCode());
    } catch (const EOutOfMemory&) {
      return "EOutOfMemory";
    } catch (const EInOutError& e) {
      return "EInOutError " + std::to_string(e.ErrorCode());
    } catch (const ELarkException& e) {
      return "ELarkException " + std::to_string(e.ErrorCode());
    }
    // Reached only when nothing was thrown; the empty text matches none of the expected ones, so a
    // missing throw fails the test.
    return "";
  };
  EXPECT_EQ(raised(-8001), "EFaxBadFormat -8001");
  EXPECT_EQ(raised(-8003), "EFax -8003");
  EXPECT_EQ(raised(-8071), "EFax -8071");
  EXPECT_EQ(raised(-8), "EOutOfMemory");
  // Here the code comes back positive, 100 for -100, while the fax and general classes keep the
  // sign they were given.
  EXPECT_EQ(raised(-100), "EInOutError 100");
  EXPECT_EQ(raised(-6005), "ELarkException -6005");
}

TEST(Components, PaintedControls) {
  TForm form;
  auto* meter = new TMeter(&form);
  meter->SetParent(&form);
  meter->SetBounds(0, 0, 102, 10);
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->SetBounds(0, 20, 80, 24);
  button->SetCaption("Send");
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetBounds(0, 50, 80, 16);
  label->SetCaption("FILE: A.LKF");
  int clicks = 0;
  button->OnClick = [&](TComponent*) { ++clicks; };
  ShowWindow(form.Handle(), SW_SHOW);
  meter->SetProgress(250);  // clamped to Max
  EXPECT_EQ(meter->Progress(), 100);
  meter->SetProgress(50);
  auto pixel = [](TWinControl* c, int x, int y) {
    // Forces a pending paint through before the pixel is read; otherwise the value could date from
    // before the last change.
    UpdateWindow(c->Handle());
    HDC dc = GetDC(c->Handle());
    COLORREF v = GetPixel(dc, x, y);
    ReleaseDC(c->Handle(), dc);
    return v;
  };
  // At 50 of 100 about half of the 102 pixels are filled, so x 10 is in the bar and x 90 is clear
  // of it.
  EXPECT_EQ(pixel(meter, 10, 5), RGB(0, 0, 128));
  EXPECT_EQ(pixel(meter, 90, 5), RGB(255, 255, 255));
  // One black pixel anywhere in the label is enough, because where the letters fall depends on the
  // font.
  bool text = false;
  for (int x = 0; x < 80 && !text; ++x)
    for (int y = 0; y < 16 && !text; ++y) text = pixel(label, x, y) == RGB(0, 0, 0);
  EXPECT_TRUE(text);
  // The release alone counts as a click for this button; no press is sent before it.
  SendMessage(button->Handle(), WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(clicks, 1);
}
