// Sending from the main window on the simulated line in Class 1, 2 and 2.0:
// a fax whose one-page cover came from a template with all five fields and
// whose document has two pages goes as 3 pages; the far end's pages equal
// our rendered pages below the header rows, and the header rows are the
// expanded header line in the engine's small fax font; dbfread reads SENT, the date,
// the time and PAGES 3. A busy far end stores the error's text; Close
// without sending stores "Cancelled".
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "e2e_support.h"
#include "engine_fixture.h"
#include "kovtestfix.h"
#include "lk_convert.h"
#include "lk_errors.h"
#include "lk_readers.h"
#include "plk_editors.h"
#include "plk_faxfile.h"
#include "plk_mainscreen.h"
#include "plk_send.h"
#include "plk_settings.h"
#include "plk_tables.h"

namespace {

struct ClassCase {
  int fax_class;  // as in PLK.INI: 1 Class 1, 2 Class 2, 3 Class 2.0
  const char* name;
  double speed;
};

std::string Dbf(const std::string& dbf, const std::string& expr) {
  std::string cmd = "/usr/bin/python3 -c \"import dbfread\nr=list(dbfread.DBF('" + dbf + "'))[-1]\nprint(" + expr + ")\"";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A header line's rows as the engine's text renderer draws them (a blank
// first, as the sender puts it), coded behind the converter's left margin.
std::vector<std::string> HeaderRows(const std::string& text, bool high) {
  std::vector<std::string> rows;
  lark::ConverterRec* rec = nullptr;
  if (lark::CreateTextConverter(rec) < 0) return rows;
  if (lark::LoadFaxFont(*rec, "", 16, high) == 0) {
    for (int row = 1; row <= lark::FaxFontHeight(*rec); ++row) {
      std::uint8_t data[512] = {};
      lark::RenderTextRow(*rec, " " + text, row, data);
      std::string shifted(216, '\0');
      for (int x = rec->LeftMargin; x < 1728; ++x) {
        const int from = x - rec->LeftMargin;
        if ((data[from / 8] >> (7 - from % 8)) & 1) shifted[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
      }
      rows.push_back(shifted);
    }
  }
  lark::FreeTextConverter(rec);
  return rows;
}

class Send : public ::testing::TestWithParam<ClassCase> {
 protected:
  void SetUp() override {
    const ClassCase& c = GetParam();
    sim_ = std::make_unique<e2e::SimLine>(c.speed, "fax");
    ASSERT_TRUE(sim_->ctl().connected()) << sim_->log();
    root_.write("platform.ini", "[COMM]\nCOM1=" + sim_->link() + "\nCOM1CONTROL=" + sim_->link() + ".ctl\n");
    root_.write("c/PAPERLARK/PLK.INI", "[Modem]\nComPort=0\nFaxClass=" + std::to_string(c.fax_class) +
                                           "\n[User]\nFax=PAPERLARK\nName=Tester\n[Dialing]\nDialAttempts=1\n");
    main_ = std::make_unique<TMainScreen>();
    AddFax();
  }
  void TearDown() override {
    SetModalHook({});
    main_.reset();
    sim_.reset();
  }

  // The record: a cover from a template with the five fields, merged, and a
  // document of two pages.
  void AddFax() {
    richtext::TRichText cover, doc;
    cover.InsertText("FAX\nTo: ");
    for (const TCoverFieldKind& k : kCoverFields) {
      cover.InsertField(richtext::TTextField{'*', k.tag}, k.text);
      cover.InsertText("\n");
    }
    TCoverValues v{"Far End", "5551234", "Quarter", EncodeDate(2026, 5, 6) + EncodeTime(10, 11, 12, 0)};
    MergeCoverFields(cover, v);
    doc.InsertText("Page one of the document.");
    doc.InsertPageBreak();
    doc.InsertText("Page two of the document.");
    TApolloTable& t = *main_->FaxTable;
    t.Append();
    t.FieldByName("RECIPIENT")->SetAsString("Far End");
    t.FieldByName("SUBJECT")->SetAsString("Quarter");
    t.FieldByName("PHONE")->SetAsString("5551234");
    SaveRichText(cover, t.FieldByName("RTFCOVER"));
    SaveRichText(doc, t.FieldByName("RTFDOC"));
    t.Post();
    t.First();
  }

  // The pages we render, decoded.
  std::vector<e2e::Page> Rendered() {
    std::string file = main_->CreateFaxFile();
    std::vector<e2e::Page> pages;
    for (int n = 1; n <= main_->PageCount; ++n) {
      larktest::Lines lines;
      EXPECT_GE(larktest::DecodePage(kovplat::to_host_path(file), n, lines), 0);
      e2e::Page p;
      for (auto& l : lines) {
        std::string row(216, '\0');
        for (size_t i = 0; i < l.size() && i < 216; ++i) row[i] = static_cast<char>(l[i]);
        p.rows.push_back(row);
      }
      pages.push_back(p);
    }
    DeleteFile(file.c_str());
    return pages;
  }

  // Drives the send form: Send Fax, wait for the finish, Close (at the
  // clock closed_at when it is given).
  void SendOnce(bool press_send, TDateTime closed_at = 0) {
    SetModalHook([this, press_send, closed_at](TForm& f) {
      auto* form = dynamic_cast<TSendFaxForm*>(&f);
      if (!form) return;
      // Centred over the main window.
      RECT r{}, m{};
      GetWindowRect(form->Handle(), &r);
      GetWindowRect(main_->Handle(), &m);
      EXPECT_NEAR((r.left + r.right) / 2, (m.left + m.right) / 2, 1);
      EXPECT_NEAR((r.top + r.bottom) / 2, (m.top + m.bottom) / 2, 1);
      header_ = "";
      form->OnInformation = [this](const std::string& s) { boxes_.push_back(s); };
      if (press_send) {
        form->SendFaxButtonClick();
        header_ = form->HeaderLine;
        kovtest::pump_until([&] { return !form->Sending; }, 240000, 2);
      }
      if (closed_at != 0) SetNowForTests(closed_at);
      form->CloseButtonClick();
    });
    main_->SendButtonClick();
    SetModalHook({});
  }

  std::string Request(const std::string& r) { return sim_->ctl().request(r, 20000); }
  std::string Table() { return root_.host("c/PAPERLARK/PLK.DBF"); }

  kovtest::TempRoot root_;
  std::unique_ptr<e2e::SimLine> sim_;
  std::unique_ptr<TMainScreen> main_;
  std::vector<std::string> boxes_;
  std::string header_;
};

}  // namespace

TEST_P(Send, CoverAndTwoPagesArriveAsRendered) {
  SetNowForTests(EncodeDate(2026, 5, 6) + EncodeTime(14, 30, 0, 0));
  std::vector<e2e::Page> ours = Rendered();
  ASSERT_EQ(ours.size(), 3u);
  std::string got = sim_->dir() + "/got.tif";
  ASSERT_EQ(Request("FAXRECV " + got).substr(0, 2), "OK");
  Request("IDENT FAR END");
  Request("DIAL answer");
  // The user reads "Finished: Sent" and closes the form an hour later: the
  // time sent is still when the fax went.
  SendOnce(true, EncodeDate(2026, 5, 6) + EncodeTime(15, 45, 0, 0));
  SetNowForTests(EncodeDate(2026, 5, 6) + EncodeTime(14, 30, 0, 0));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "Finished: Sent");
  EXPECT_EQ(header_, BuildHeader("Tester", "PAPERLARK", Now()));
  EXPECT_EQ(header_, "Page $P of $N, Sent by Tester, $I  on 6 May 2026 at 02:30pm");
  ASSERT_NE(Request("WAIT farend 30000").substr(0, 2), "ER");
  std::vector<e2e::Page> far = e2e::read_tiff(got);
  ASSERT_EQ(far.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_GT(far[i].rows.size(), ours[i].rows.size()) << i;
    int header = static_cast<int>(far[i].rows.size() - ours[i].rows.size());
    EXPECT_GE(header, 16);
    EXPECT_LE(header, 40);
    EXPECT_EQ(e2e::compare(ours[i], far[i], header), "") << "page " << i + 1;
    // The header rows: blank rows, then the line with this page's number,
    // the station ID and the clock, pixel for pixel (a field runs to the
    // next blank, so "$N," takes its comma with it).
    std::vector<std::string> want =
        HeaderRows("Page " + std::to_string(i + 1) + " of 3 Sent by Tester, PAPERLARK  on 6 May 2026 at 02:30pm",
                   ours[i].rows.size() > 1500);
    ASSERT_FALSE(want.empty());
    ASSERT_GE(header, static_cast<int>(want.size())) << i;
    const size_t text_at = static_cast<size_t>(header) - want.size();
    for (size_t y = 0; y < text_at; ++y)
      EXPECT_EQ(far[i].rows[y].find_first_not_of('\0'), std::string::npos) << "page " << i + 1 << " row " << y;
    long ink = 0;
    for (size_t y = 0; y < want.size(); ++y) {
      EXPECT_EQ(far[i].rows[text_at + y], want[y]) << "page " << i + 1 << " header row " << y;
      for (char b : want[y]) ink += b != 0;
    }
    EXPECT_GT(ink, 20) << i;
  }
  EXPECT_EQ(Dbf(Table(), "r['SENT'], r['DATESENT'], r['TIMESENT'], r['PAGES'], r['LASTRESULT']"),
            "True 2026-05-06 14:30 3 Sent");
  EXPECT_FALSE(root_.exists("c/PAPERLARK/PLK_1.LKF"));
  SetNowForTests(0);
}

TEST_P(Send, BusyStoresTheErrorAndCloseStoresCancelled) {
  Request("DIAL busy");
  SendOnce(true);
  ASSERT_EQ(boxes_.size(), 1u);
  std::string result = Dbf(Table(), "r['SENT'], r['LASTRESULT']");
  // SENT stays as it was (empty), the error's text is stored.
  ASSERT_EQ(result.substr(0, 5), "None ") << result;
  EXPECT_EQ(boxes_[0], "Finished: " + result.substr(5));
  EXPECT_EQ(result.substr(5), "Called fax number was busy");
  // Close without sending.
  boxes_.clear();
  SendOnce(false);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Dbf(Table(), "r['SENT'], r['PAGES'], r['LASTRESULT']"), "None 3 Cancelled");
}

INSTANTIATE_TEST_SUITE_P(Classes, Send,
                         ::testing::Values(ClassCase{1, "Class1", 4}, ClassCase{2, "Class2", 8},
                                           ClassCase{3, "Class20", 8}),
                         [](const auto& i) { return std::string(i.param.name); });
