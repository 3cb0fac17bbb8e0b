// The four tables on a fresh root: made and opened, the tags' orders, a
// missing or broken index made again, reopening at the record, and the index
// rebuild that drops the records marked deleted.
#include <gtest/gtest.h>

#include <unistd.h>

#include "kovtestfix.h"
#include "plk_settings.h"
#include "plk_tables.h"
#include "sx.h"

namespace {

struct TablesTest : ::testing::Test {
  // Members are destroyed in reverse order, so the root, being first, outlives the form. The form
  // in turn stands before the pointers because their initialisers take its address.
  kovtest::TempRoot root;
  TComponent form;
  TApolloEnv* env = new TApolloEnv(&form);
  TApolloTable* fax = new TApolloTable(&form);
  TApollo* fax_apollo = new TApollo(&form);
  TApolloTable* rec = new TApolloTable(&form);
  TApollo* rec_apollo = new TApollo(&form);
  TApolloTable* phone = new TApolloTable(&form);
  TApollo* phone_apollo = new TApollo(&form);

  TablesTest() {
    fax->SetName("FaxTable");
    rec->SetName("RecTable");
    phone->SetName("PhoneTable");
    // Each TApollo works on the table it is joined to here; OpenTable() is then given the two as a
    // pair.
    fax_apollo->SetDataSet(fax);
    rec_apollo->SetDataSet(rec);
    phone_apollo->SetDataSet(phone);
  }

  // Dates are written as YYYYMMDD and times as HH:MM with leading zeros, so comparing them as text
  // also puts them in time order.
  void add_sent(const char* subject, const char* date, const char* time) {
    fax->Append();
    fax->FieldByName("SUBJECT")->SetAsString(subject);
    fax->FieldByName("DATESENT")->SetAsString(date);
    fax->FieldByName("TIMESENT")->SetAsString(time);
    fax->FieldByName("SENT")->SetAsBoolean(true);
    fax->Post();
  }
  // Walks the table in the order of its current index. The walk leaves the table at its end, so a
  // test that needs a certain record has to move to it again.
  static std::vector<std::string> list(TApolloTable* ds, const char* field) {
    std::vector<std::string> out;
    for (ds->First(); !ds->Eof(); ds->Next()) out.push_back(ds->FieldByName(field)->AsString());
    return out;
  }
};

}  // namespace

TEST_F(TablesTest, FreshRootGetsTablesAndIndexesWithTheLayouts) {
  ASSERT_TRUE(OpenTable(SentTable(), *fax, *fax_apollo, true));
  ASSERT_TRUE(OpenTable(ReceivedTable(), *rec, *rec_apollo, true));
  for (const char* f : {"PLK.DBF", "PLK.DBT", "PLK.CDX", "PLKREC.DBF", "PLKREC.CDX"})
    EXPECT_TRUE(root.exists(std::string("c/PAPERLARK/") + f)) << f;
  // A table is made when it is first opened, not together with the others: the phone book has no
  // file until the next line.
  EXPECT_FALSE(root.exists("c/PAPERLARK/PLKPB.DBF"));
  ASSERT_TRUE(OpenTable(PhoneTable(), *phone, *phone_apollo, false));
  EXPECT_EQ(fax->FieldCount(), 10);
  EXPECT_EQ(fax->FieldByName("LASTRESULT")->DataType(), 'C');
  EXPECT_EQ(fax->FieldByName("RTFDOC")->DataType(), 'M');
  EXPECT_EQ(rec->FieldByName("PAGES")->DataType(), 'N');
  // Compares the number of the active order with that of the named tag, so the test does not
  // depend on how tags are numbered.
  EXPECT_EQ(fax_apollo->sx_IndexOrd(), fax_apollo->sx_TagArea("DATESENT"));
  EXPECT_EQ(phone_apollo->sx_IndexOrd(), phone_apollo->sx_TagArea("NAME"));
  EXPECT_EQ(fax_apollo->sx_QueryRecCount(), 0);
}

TEST_F(TablesTest, OrdersNewestFirstAndNamesAscendingAcrossReopening) {
  ASSERT_TRUE(OpenTable(SentTable(), *fax, *fax_apollo, true));
  add_sent("morning", "20261214", "09:05");
  add_sent("older", "20261201", "17:00");
  add_sent("evening", "20261214", "18:30");
  // Evening and morning share a date, so the tag has to take the time into account as well. The
  // records were added in neither order, which rules out plain record order.
  EXPECT_EQ(list(fax, "SUBJECT"), (std::vector<std::string>{"evening", "morning", "older"}));
  ASSERT_TRUE(OpenTable(PhoneTable(), *phone, *phone_apollo, false));
  for (const char* n : {"Miller", "Adams", "Young"}) {
    phone->Append();
    phone->FieldByName("NAME")->SetAsString(n);
    phone->Post();
  }
  // Both tables are closed so that the second round of lists has to come from the files and not
  // from state kept in memory.
  fax->Close();
  phone->Close();
  ASSERT_TRUE(OpenTable(SentTable(), *fax, *fax_apollo, true));
  ASSERT_TRUE(OpenTable(PhoneTable(), *phone, *phone_apollo, false));
  EXPECT_EQ(list(fax, "SUBJECT"), (std::vector<std::string>{"evening", "morning", "older"}));
  EXPECT_EQ(list(phone, "NAME"), (std::vector<std::string>{"Adams", "Miller", "Young"}));
}

TEST_F(TablesTest, MissingOrBrokenIndexIsMadeAgainWithItsTag) {
  ASSERT_TRUE(OpenTable(ReceivedTable(), *rec, *rec_apollo, true));
  for (const char* t : {"10:00", "12:00"}) {
    rec->Append();
    rec->FieldByName("DATEREC")->SetAsString("20261215");
    rec->FieldByName("TIMEREC")->SetAsString(t);
    rec->Post();
  }
  rec->Close();
  // Read after Close(), when the index file is complete. The two repairs below are compared with
  // these bytes, so rebuilding the same records must give the same file.
  const std::string good = root.read("c/PAPERLARK/PLKREC.CDX");
  ::unlink(root.host("c/PAPERLARK/PLKREC.CDX").c_str());
  ASSERT_TRUE(OpenTable(ReceivedTable(), *rec, *rec_apollo, true));
  EXPECT_EQ(root.read("c/PAPERLARK/PLKREC.CDX"), good);
  EXPECT_EQ(list(rec, "TIMEREC"), (std::vector<std::string>{"12:00", "10:00"}));
  rec->Close();
  // This time the file is present but holds no usable index, so a check for its existence alone
  // would not lead to a rebuild.
  root.write("c/PAPERLARK/PLKREC.CDX", std::string(1536, '\xff'));
  ASSERT_TRUE(OpenTable(ReceivedTable(), *rec, *rec_apollo, true));
  EXPECT_EQ(root.read("c/PAPERLARK/PLKREC.CDX"), good);
  EXPECT_EQ(list(rec, "TIMEREC"), (std::vector<std::string>{"12:00", "10:00"}));
}

TEST_F(TablesTest, ReopenKeepsTheRecordAndRebuildDropsDeletedOnes) {
  ASSERT_TRUE(OpenTable(SentTable(), *fax, *fax_apollo, true));
  add_sent("a", "20261210", "10:00");
  add_sent("b", "20261211", "10:00");
  add_sent("c", "20261212", "10:00");
  // The order is newest first, c, b, a, so one step from the first record lands on b.
  fax->First();
  fax->Next();  // b
  ASSERT_EQ(fax->FieldByName("SUBJECT")->AsString(), "b");
  TableCloseAndOpen(*fax, *fax_apollo);
  EXPECT_EQ(fax->FieldByName("SUBJECT")->AsString(), "b");
  // Deleting moves on to the next record in index order, which after b is a.
  fax->Delete();
  EXPECT_EQ(fax->FieldByName("SUBJECT")->AsString(), "a");
  // sx_RecCount() still counts the record marked deleted, while RecordCount() leaves it out: 3
  // against 2. The rebuild below brings the first number down as well.
  EXPECT_EQ(fax_apollo->sx_RecCount(), 3);
  EXPECT_EQ(fax->RecordCount(), 2);
  std::vector<std::string> steps;
  // The callback is given one text before or during each stage; the order matters, since the index
  // has to be built over the records that remain.
  RebuildTableIndex(SentTable(), *fax_apollo, [&](const std::string& s) { steps.push_back(s); });
  EXPECT_EQ(steps, (std::vector<std::string>{"Removing FAX file records marked for deletion",
                                             "Rebuilding FAX file indexes"}));
  EXPECT_EQ(fax_apollo->sx_RecCount(), 2);
  EXPECT_EQ(list(fax, "SUBJECT"), (std::vector<std::string>{"c", "a"}));
  fax->Close();
  // The file itself holds only the two, and the index lists them newest first.
  ASSERT_TRUE(OpenTable(SentTable(), *fax, *fax_apollo, true));
  EXPECT_EQ(fax_apollo->sx_RecCount(), 2);
  EXPECT_EQ(list(fax, "SUBJECT"), (std::vector<std::string>{"c", "a"}));
  // Reopening at a record that is gone is no error.
  fax->Last();
  // The last record here is a, and the table must come back open.
  TableCloseAndOpen(*fax, *fax_apollo);
  EXPECT_TRUE(fax->Active());
}

TEST_F(TablesTest, ATableThatCannotBeOpenedGivesFalse) {
  root.write("c/PAPERLARK/PLKPB.DBF", "not a table");
  EXPECT_FALSE(OpenTable(PhoneTable(), *phone, *phone_apollo, false));
  // A file that is not a table is refused and left as it is; only a missing file leads to a new
  // one.
  EXPECT_EQ(root.read("c/PAPERLARK/PLKPB.DBF"), "not a table");
  ASSERT_TRUE(OpenTable(SentTable(), *fax, *fax_apollo, true));
  TApolloTable second;
  TApollo second_apollo;
  second_apollo.SetDataSet(&second);
  // The first pair of objects still has the sent table open, and nothing in this test closes it.
  EXPECT_FALSE(OpenTable(SentTable(), second, second_apollo, true));  // in use
}
