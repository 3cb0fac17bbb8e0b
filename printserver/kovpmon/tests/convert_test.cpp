// The print stream converter: page geometry per paper and resolution, the
// commands of a page body, hostile streams, and the failure path that leaves
// no page of a failed document.
#include "pm_fixture.h"

using pmtest::Stream;

namespace {

struct Case {
  const char* what;
  std::string stream;
  ULERROR rc;
  std::vector<int> lengths;  // of the pages written
  std::vector<int> yres;
};

std::vector<std::uint8_t> bytes(int n, std::uint8_t v) { return std::vector<std::uint8_t>(static_cast<size_t>(n), v); }

}  // namespace

class Convert : public pmtest::Pmon {};

TEST_F(Convert, PagesOfStreams) {
  std::vector<Case> cases = {
      {"no page", Stream::job().end().s, 0, {}, {}},
      {"letter form feed", Stream::job('B').page().ff().end().s, 0, {1150}, {100}},
      {"legal form feed", Stream::job('T').page().ff().end().s, 0, {1433}, {100}},
      {"A4 form feed", Stream::job('F').page().ff().end().s, 0, {1202}, {100}},
      {"other paper letter", Stream::job('Q').page().ff().end().s, 0, {1150}, {100}},
      {"A4 fine", Stream::job('F').page().lines(3, 0xFF, 10, true).ff().end().s, 0, {2338 + 33}, {200}},
      // A body ended without FF is not filled: top + lines + bottom.
      {"no form feed", Stream::job().page().lines(5).end().s, 0, {36 + 5 + 50}, {100}},
      {"two bodies", Stream::job().page().lines(5).page().ff().end().s, 0, {91, 1150}, {100, 100}},
      // The first raster command fixes the resolution of its page.
      {"mixed resolution", Stream::job().page().lines(2, 0xFF, 4, true).lines(2).end().s, 0, {36 + 4 + 50}, {200}},
      {"count 0 opens", Stream::job().page().line({}, false, 0).end().s, 0, {86}, {100}},
      {"negative count", Stream::job().page().line({}, false, -5).raw("\x0C").end().s, 0, {1150}, {100}},
      {"long page", Stream::job().page().lines(1200).ff().end().s, 0, {36 + 1200 + 50}, {100}},
      {"LF before data ignored", Stream::job().page().lf().lf().lines(1).lf().end().s, 0, {36 + 2 + 50}, {100}},
      // After FF an LF is ignored, data or another FF start a new page.
      {"LF after FF", Stream::job().page().ff().lf().end().s, 0, {1150}, {100}},
      {"data after FF", Stream::job().page().ff().lines(2).end().s, 0, {1150, 88}, {100, 100}},
      {"FF after FF", Stream::job().page().ff().ff().end().s, 0, {1150, 1150}, {100, 100}},
      {"count 0 after FF", Stream::job().page().ff().line({}, false, 0).end().s, 0, {1150}, {100}},
      // ESC J lines come before the next line with data; those left at a page's end go with it.
      {"ESC J", Stream::job().page().lines(1).skip(3).lines(1).end().s, 0, {36 + 1 + 6 + 1 + 50}, {100}},
      {"ESC J at page end", Stream::job().page().lines(1).skip(3).page().lines(1).end().s, 0, {87, 87}, {100, 100}},
      {"ignored bytes", Stream::job().page().raw("\r\x01\x1BQ\x1BPx\x1B!y").lines(1).end().s, 0, {87}, {100}},
      // A body followed by a command other than P ends the document.
      {"other first command", Stream::job().raw("\x1BQ\r").s, 0, {}, {}},
      {"end after body", Stream::job().page().lines(1).raw("\x1BPx").raw("\x1B!\r").s, 0, {87}, {100}},
      // Failures leave no page.
      {"ESC @", Stream::job().page().ff().page().lines(2).raw("\x1B@").s, ULERR_USERABORT, {}, {}},
      {"truncated", Stream::job().page().ff().page().lines(2).s, 13920, {}, {}},
      {"escape at end", Stream::job().page().lines(2).raw("\x1B").s, 13920, {}, {}},
      {"data cut short", Stream::job().page().raw(std::string("\x1BL\x10\x00\xFF", 5)).s, 13920, {}, {}},
      {"short prefix", Stream::job().s.substr(0, 10), 13920, {}, {}},
      {"bad prefix", "%PDF-1.4 not a stream", 1001, {}, {}},
      {"empty file", "", 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 1; i <= 3; ++i) std::remove(root.host(page_rel(i)).c_str());
    SHORT pages = -1;
    EXPECT_EQ(convert(c.stream, &pages), c.rc);
    EXPECT_EQ(pages, static_cast<SHORT>(c.lengths.size()));
    EXPECT_EQ(page_files(), static_cast<int>(c.lengths.size()));
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      TIFFINFO ti = info(static_cast<int>(i) + 1);
      EXPECT_EQ(ti.length, c.lengths[i]) << "page " << i + 1;
      EXPECT_EQ(ti.yres, c.yres[i]) << "page " << i + 1;
      EXPECT_EQ(ti.width, 1728);
      EXPECT_EQ(ti.xres, 200);
      EXPECT_EQ(ti.compression, TIFF_CODE_MH);
      EXPECT_EQ(static_cast<int>(pixels(static_cast<int>(i) + 1).size()), c.lengths[i]);
    }
    // The spool file is left as it was: the spooler removes it after the hand-over.
    EXPECT_EQ(root.read("c/ORMENTEL/SPOOL/S0000001.SPL"), c.stream);
  }
}

TEST_F(Convert, RasterBytesLandAtThePapersOffset) {
  std::vector<std::uint8_t> data = {0x80, 0x01, 0xF0, 0x0F};
  for (char paper : {'B', 'F'}) {
    SCOPED_TRACE(paper);
    const int x = paper == 'F' ? 5 : 7, top = paper == 'F' ? 33 : 36;
    SHORT pages = 0;
    // A count over 216 consumes all its bytes: the FF among the dropped ones is no command.
    std::vector<std::uint8_t> wide = bytes(300, 0x0C);
    ASSERT_EQ(convert(Stream::job(paper).page().line(data).lf().line(wide).line(data, false, 0).end().s, &pages), 0);
    ASSERT_EQ(pages, 1);
    auto px = pixels(1);
    ASSERT_EQ(static_cast<int>(px.size()), top + 3 + (paper == 'F' ? 33 : 50));
    for (int i = 0; i < top; ++i) EXPECT_EQ(px[i], bytes(216, 0)) << "margin line " << i;
    std::vector<std::uint8_t> want = bytes(216, 0);
    std::copy(data.begin(), data.end(), want.begin() + x);
    EXPECT_EQ(px[top], want);
    EXPECT_EQ(px[top + 1], bytes(216, 0));
    want = bytes(216, 0);
    std::fill(want.begin() + x, want.end(), 0x0C);  // cut at the line's end
    EXPECT_EQ(px[top + 2], want);
  }
}

TEST_F(Convert, BaseNameWithNumberStartsThere) {
  SHORT pages = 0;
  ASSERT_EQ(convert(Stream::job().page().ff().page().ff().end().s, &pages, "C:\\ORMENTEL\\TEMP\\W0000001.005"), 0);
  EXPECT_EQ(pages, 2);
  EXPECT_TRUE(root.exists(page_rel(5)));
  EXPECT_TRUE(root.exists(page_rel(6)));
  EXPECT_FALSE(root.exists(page_rel(1)));
  // A failure removes those pages, and only those.
  root.write(page_rel(4), "older page");
  ASSERT_EQ(convert(Stream::job().page().ff().page().ff().raw("\x1B@").s, &pages, "C:\\ORMENTEL\\TEMP\\W0000001.005"),
            ULERR_USERABORT);
  EXPECT_EQ(pages, 0);
  EXPECT_FALSE(root.exists(page_rel(5)));
  EXPECT_FALSE(root.exists(page_rel(6)));
  EXPECT_TRUE(root.exists(page_rel(4)));
}

TEST_F(Convert, NamesAndStop) {
  SHORT pages = 7;
  // Null names return at once; empty names end with no page.
  EXPECT_EQ(DAE_Convert(ctx, nullptr, "x", &pages), 0);
  EXPECT_EQ(pages, 7);
  EXPECT_EQ(DAE_Convert(ctx, "   ", "x", &pages), 0);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(convert(Stream::job().page().ff().end().s, &pages, "  "), 0);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(page_files(), 0);
  // A missing spool file is the open error.
  EXPECT_NE(DAE_Convert(ctx, "C:\\ORMENTEL\\SPOOL\\NONE.SPL", "C:\\ORMENTEL\\TEMP\\W1", &pages), 0);
  // A stopping service ends the conversion without pages and keeps the spool file.
  pm_state().stopping = 1;
  std::string s = Stream::job().page().ff().end().s;
  EXPECT_EQ(convert(s, &pages), ULERR_USERABORT);
  EXPECT_EQ(page_files(), 0);
  EXPECT_EQ(root.read("c/ORMENTEL/SPOOL/S0000001.SPL"), s);
}

TEST_F(Convert, HugePageFailsCleanly) {
  // More lines than a page description can hold.
  Stream st = Stream::job().page();
  for (int i = 0; i < 17000; ++i) st.skip(255).lines(1, 0x81, 1);
  SHORT pages = 0;
  EXPECT_EQ(convert(st.end().s, &pages), 13921);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(page_files(), 0);
}

namespace {
int g_boxes_seen = 0, g_boxes_shown = 0;
// Each message the converting thread takes: the windows of this process.
void look_at_windows() {
  EnumWindows(
      [](HWND w, LPARAM) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid != static_cast<DWORD>(getpid())) return TRUE;
        ++g_boxes_seen;
        if (IsWindowVisible(w)) ++g_boxes_shown;
        return TRUE;
      },
      0);
}
}  // namespace

// The service's progress box exists (its Cancel is polled) but is never
// shown on the desktop.
TEST_F(Convert, TheProgressBoxExistsHidden) {
  const std::string stream = Stream::job().page().lines(5).ff().end().s;
  kovplat::set_message_poll_hook(look_at_windows);
  SHORT pages = 0;
  const ULERROR rc = convert(stream, &pages);
  kovplat::set_message_poll_hook(nullptr);
  EXPECT_EQ(rc, 0);
  EXPECT_GT(g_boxes_seen, 0) << "the box was not polled";
  EXPECT_EQ(g_boxes_shown, 0);
}
