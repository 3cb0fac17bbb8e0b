// The engine's calls and the data set over them, on tables under a fresh
// installation root reached by Windows names.
#include <gtest/gtest.h>

#include "dataset.h"
#include "kovtestfix.h"
#include "sx.h"

namespace {

// Drives the engine at three levels: the sx_ calls alone, the data set components over them, and
// the date functions, which need no table. Each test of the fixture starts with an empty root,
// where writing a keep file makes the folder that C:\PAPERLARK names. A table is declared, given
// its fields, created by sx_CreateExec and closed before it is opened for use, because a table
// held open refuses a second open. Later steps in a test count on the records, order and cursor
// left by earlier ones.
struct DataSetTest : ::testing::Test {
  kovtest::TempRoot root;
  TApolloEnv env;
  DataSetTest() { root.write("c/PAPERLARK/keep", ""); }

  // The phone book through the calls the program makes.
  static void make_phone_book() {
    // A failed ASSERT_ returns from this helper only, so the calling test goes on to its own
    // checks.
    ASSERT_NE(sx_CreateNew("C:\\PAPERLARK\\PLKPB.DBF", "XXXXXXXXXX", SDENTX_CDX, 2), 0) << sx_ErrorText();
    ASSERT_NE(sx_CreateField("NAME", "C", 35, 0), 0);
    ASSERT_NE(sx_CreateField("PHONE", "C", 25, 0), 0);
    ASSERT_NE(sx_CreateExec(), 0) << sx_ErrorText();
    sx_Close();
  }
};

struct CountingLink : TDataLink {
  int changed = 0, record = 0;
  void DataSetChanged() override { ++changed; }
  void RecordChanged() override { ++record; }
};

}  // namespace

TEST_F(DataSetTest, EngineCallsCreateIndexQueryAndMoveMemos) {
  make_phone_book();
  EXPECT_TRUE(root.exists("c/PAPERLARK/PLKPB.DBF"));
  int area = sx_Use("C:\\PAPERLARK\\PLKPB.DBF", "PB", EXCLUSIVE, SDENTX_CDX);
  ASSERT_NE(area, 0) << sx_ErrorText();
  // A second open of the same file fails even under another alias: the result is 0 and the reason
  // is in the error text.
  EXPECT_EQ(sx_Use("C:\\PAPERLARK\\PLKPB.DBF", "PB2", EXCLUSIVE, SDENTX_CDX), 0);
  EXPECT_NE(std::string(sx_ErrorText()).find("in use"), std::string::npos);
  sx_Select(area);
  // Record numbers follow the order of appending: Carl 1, Anna 2, Bert 3. The later sx_Go(2)
  // relies on this to reach Anna.
  for (const char* n : {"Carl", "Anna", "Bert"}) {
    ASSERT_NE(sx_AppendBlank(), 0);
    ASSERT_NE(sx_Replace("NAME", R_CHAR, n), 0);
  }
  // The result is the number of the tag, and the new tag becomes the current order at once, so
  // sx_GoTop lands on Anna and not on record 1.
  EXPECT_EQ(sx_IndexTag("", "NAME", "NAME", 0, 0, ".not. deleted()"), 1) << sx_ErrorText();
  EXPECT_EQ(sx_TagArea("NAME"), 1);
  EXPECT_EQ(sx_TagArea("NOSUCH"), 0);
  EXPECT_EQ(sx_IndexOrd(), 1);
  sx_GoTop();
  EXPECT_EQ(sx_GetString("NAME"), "Anna");
  sx_Skip(1);
  ASSERT_EQ(sx_GetString("NAME"), "Bert");
  ASSERT_NE(sx_Delete(), 0);
  ASSERT_NE(sx_Query(".not. deleted()"), 0);
  // Deleting only marks Bert: the query counts two records while the table still holds three,
  // until sx_Pack drops the marked one.
  EXPECT_EQ(sx_QueryRecCount(), 2);
  EXPECT_EQ(sx_RecCount(), 3);
  sx_Skip(1);  // from the record that left the list: the next one
  EXPECT_EQ(sx_GetString("NAME"), "Carl");
  sx_Skip(1);
  EXPECT_TRUE(sx_Eof());
  // Past the end the record number is one more than the record count: 3 + 1 = 4.
  EXPECT_EQ(sx_RecNo(), 4);
  sx_Go(2);
  EXPECT_EQ(sx_GetString("NAME"), "Anna");
  EXPECT_NE(sx_Pack(), 0);
  EXPECT_EQ(sx_RecCount(), 2);
  EXPECT_EQ(sx_SysProp(1009, nullptr), 1);
  EXPECT_EQ(sx_SysProp(4711, nullptr), 0);
  EXPECT_STRNE(sx_ErrorText(), "");
  sx_Close();

  // Memos to and from files.
  ASSERT_NE(sx_CreateNew("C:\\PAPERLARK\\PLKCOV.DBF", "XXXXXXXXXX", SDENTX_CDX, 2), 0);
  sx_CreateField("DESCRIPT", "C", 35, 0);
  sx_CreateField("COVER", "M", 10, 0);
  ASSERT_NE(sx_CreateExec(), 0) << sx_ErrorText();
  sx_AppendBlank();
  EXPECT_EQ(sx_BlobToFile("COVER", "C:\\PAPERLARK\\Eraseme.rtf"), 0);  // empty: no file
  EXPECT_FALSE(root.exists("c/PAPERLARK/Eraseme.rtf"));
  root.write("c/PAPERLARK/in.rtf", "{\\rtf1 cover}");
  // With R_BLOBFILE the last argument is the path of a file whose content goes into the memo, not
  // the text itself.
  ASSERT_NE(sx_Replace("COVER", R_BLOBFILE, "C:\\PAPERLARK\\in.rtf"), 0) << sx_ErrorText();
  EXPECT_EQ(sx_BlobToFile("COVER", "C:\\PAPERLARK\\Eraseme.rtf"), 1);
  EXPECT_EQ(root.read("c/PAPERLARK/Eraseme.rtf"), "{\\rtf1 cover}");
  EXPECT_EQ(sx_Replace("COVER", R_BLOBFILE, "C:\\PAPERLARK\\missing.rtf"), 0);
  EXPECT_NE(std::string(sx_ErrorText()).find("missing.rtf"), std::string::npos);
  EXPECT_EQ(sx_CreateNew("C:\\PAPERLARK\\X.DBF", "X", 7, 1), 0);
  sx_Close();
}

TEST_F(DataSetTest, DataSetEditsThroughItsStatesAndTellsItsControls) {
  make_phone_book();
  TComponent form;
  auto* table = new TApolloTable(&form);
  table->SetName("PhoneTable");
  auto* apollo = new TApollo(&form);
  apollo->SetDataSet(table);
  auto* name = new TField(&form, table, "NAME");
  auto* phone = new TField(&form, table, "PHONE");
  // BOTH has no column in the table; its text comes only from OnCalcFields, which joins the other
  // two fields.
  auto* both = new TField(&form, table, "BOTH", fkCalculated);
  table->OnCalcFields = [&](TApolloTable*) { both->SetAsString(name->AsString() + "/" + phone->AsString()); };
  auto* source = new TDataSource(&form);
  source->SetDataSet(table);
  CountingLink link;
  source->AddLink(&link);

  table->SetDatabaseName("C:\\PAPERLARK\\");
  table->SetTableName("PLKPB.DBF");
  table->Open();
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_TRUE(table->Eof());
  // Tag and query are set while the table is empty, so the three appended records must enter both
  // as they are posted.
  apollo->sx_IndexTag("", "NAME", "NAME", 0, false, ".not. deleted()");
  apollo->sx_Query(".not. deleted()");
  for (const auto& [n, p] : {std::pair{"Zoe", "1"}, {"Max", "2"}, {"Ada", "3"}}) {
    table->Append();
    EXPECT_EQ(table->State(), dsInsert);
    name->SetAsString(n);
    phone->SetAsString(p);
    table->Post();
  }
  EXPECT_EQ(table->RecordCount(), 3);
  table->First();
  EXPECT_EQ(both->AsString(), "Ada/3");
  // RecNo is the record's number in the table, not its place in the order: Ada was appended third
  // but sorts first.
  EXPECT_EQ(table->RecNo(), 3);
  table->Next();
  table->Edit();
  name->SetAsString("Maxi");
  // Cancel brings back the stored Max and ends the edit, which is why the next assignment to the
  // field throws.
  table->Cancel();
  EXPECT_EQ(name->AsString(), "Max");
  EXPECT_THROW(name->SetAsString("x"), EXBaseError);  // not editing
  table->Delete();  // Max goes; the cursor is on Zoe
  EXPECT_EQ(name->AsString(), "Zoe");
  EXPECT_EQ(table->RecordCount(), 2);

  // Controls hear nothing while disabled, then once.
  link.changed = 0;
  table->DisableControls();
  table->First();
  table->Next();
  EXPECT_EQ(link.changed, 0);
  table->EnableControls();
  EXPECT_EQ(link.changed, 1);

  // A memo replaced while appending: the same record keeps the later fields.
  EXPECT_THROW(table->FieldByName("NOPE"), EXBaseError);
  table->Append();
  name->SetAsString("Bob");
  root.write("c/PAPERLARK/n.txt", "x");
  // The component turns a failed replace into an exception, where the plain sx_Replace returns 0.
  EXPECT_THROW(apollo->sx_Replace("PHONE", R_BLOBFILE, "C:\\PAPERLARK\\n.txt"), EXBaseError);  // not a memo
  // No Post precedes this Close, yet Bob is in the list read after reopening: the pending append
  // is kept, despite the failed replace.
  table->Close();
  EXPECT_EQ(table->State(), dsInactive);

  // Reopened: order and the deleted record stay hidden.
  table->Open();
  // The tag is not built again; it is looked up by name in the index kept from before.
  apollo->sx_SetOrder(apollo->sx_TagArea("NAME"));
  apollo->sx_Query(".not. deleted()");
  std::vector<std::string> names;
  for (table->First(); !table->Eof(); table->Next()) names.push_back(name->AsString());
  EXPECT_EQ(names, (std::vector<std::string>{"Ada", "Bob", "Zoe"}));
  // Go takes a record number whatever the order, and the fields follow the cursor: record 3 is
  // Ada.
  apollo->sx_Go(3);
  EXPECT_EQ(name->AsString(), "Ada");
}

TEST_F(DataSetTest, MemoReplacedDuringAppendStaysWithTheRecord) {
  ASSERT_NE(sx_CreateNew("C:\\PAPERLARK\\PLKCOV.DBF", "XXXXXXXXXX", SDENTX_CDX, 2), 0);
  sx_CreateField("DESCRIPT", "C", 35, 0);
  sx_CreateField("COVER", "M", 10, 0);
  ASSERT_NE(sx_CreateExec(), 0);
  sx_Close();
  TComponent form;
  auto* table = new TApolloTable(&form);
  auto* apollo = new TApollo(&form);
  apollo->SetDataSet(table);
  table->SetDatabaseName("C:\\PAPERLARK\\");
  table->SetTableName("PLKCOV.DBF");
  table->Open();
  table->Append();
  table->FieldByName("DESCRIPT")->SetAsString("first");
  root.write("c/PAPERLARK/Eraseme.rtf", "{\\rtf1 one}");
  apollo->sx_Replace("COVER", R_BLOBFILE, "C:\\PAPERLARK\\Eraseme.rtf");
  // The replace in mid-append has stored the new record, so the state turns from insert to edit.
  // The later Post then updates that record, and the count stays 1 instead of reaching 2.
  EXPECT_EQ(table->State(), dsEdit);
  table->FieldByName("DESCRIPT")->SetAsString("first, renamed");
  table->Post();
  EXPECT_EQ(apollo->sx_RecCount(), 1);
  EXPECT_EQ(table->FieldByName("DESCRIPT")->AsString(), "first, renamed");
  EXPECT_EQ(table->FieldByName("COVER")->AsString(), "{\\rtf1 one}");
  TApolloTable other;
  // The folder is given without its closing backslash this time, and the "in use" answer shows
  // that it still leads to the same file.
  other.SetDatabaseName("C:\\PAPERLARK");
  other.SetTableName("PLKCOV.DBF");
  // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
  try {
    other.Open();
    FAIL() << "opened twice";
  } catch (const EXBaseError& e) {
    EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
  }
}

TEST(DateTime, PatternsOfTheProgram) {
  // A date counts whole days and a time is a fraction of a day, so their sum is one moment.
  const TDateTime t = EncodeDate(2026, 12, 5) + EncodeTime(14, 7, 9, 0);
  int y, m, d;
  DecodeDate(t, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20261205);
  EXPECT_EQ(FormatDateTime("hh:mm", t), "14:07");  // mm after hh: minutes
  EXPECT_EQ(FormatDateTime("hh:nn", t), "14:07");
  EXPECT_EQ(FormatDateTime("d mmm yyyy", t), "5 Dec 2026");
  // An am/pm mark anywhere in the pattern turns hh to the 12-hour clock, so 14 becomes 02; its
  // letter case carries over to the output.
  EXPECT_EQ(FormatDateTime("hh:mmam/pm", t), "02:07pm");
  EXPECT_EQ(FormatDateTime("yyyymmdd", t), "20261205");
  // This date is day zero of TDateTime, the edge for working out the weekday.
  EXPECT_EQ(FormatDateTime("dddd, mmmm d", EncodeDate(1899, 12, 30)), "Saturday, December 30");
  // Hour 0 is shown as 12 on the 12-hour clock.
  EXPECT_EQ(FormatDateTime("h:mm AMPM", EncodeTime(0, 5, 0, 0)), "12:05 AM");
}
