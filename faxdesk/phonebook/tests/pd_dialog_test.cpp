// The phone book's dialogs driven headless: the dialog hook sets fields,
// sends command ids (also those the maintenance template has no control
// for) and answers the questions; each case checks the book afterwards.
#include "pd_dlgfixture.h"

namespace {

using pdtest::entry;
using pdtest::Dialogs;

// ---- maintenance dialog -------------------------------------------------------------

constexpr int kName = 171, kCompany = 172, kVoice = 173, kFax = 176, kRemark = 177, kDone = 6, kAdd = 201,
              kUpdate = 202, kDelete = 11, kOpen = 196;

// One row of the table: the book to start from, the script that works the dialog, and what must be
// true once it has closed. The rows share one test, so the loop below resets the state between
// them.
struct MainCase {
  const char* what;
  std::vector<PDENTRY> book;
  // Answers are used front first, one for each message box. A box shown after they run out gets no
  // answer, which is enough for a plain notice such as kBad.
  std::deque<int> replies;
  std::function<void(Dialogs&, HWND)> drive;
  ULERROR result;
  std::vector<std::string> names;  // the book afterwards
  std::vector<std::string> boxes;  // texts of the boxes shown
};

const char kAskAddText[] = "Do you want to add entry to phone book?";
const char kBad[] = "Bad phone number";

TEST_F(Dialogs, Maintenance) {
  const MainCase cases[] = {
      {"a missing book lists nothing; the first Add creates it", {}, {},
       [](Dialogs& t, HWND d) {
         EXPECT_EQ(t.items(d, kName, true), 0);
         EXPECT_NE(title(d).find(" - C:\\ORMENTEL\\DATA\\personal.pbk"), std::string::npos);
         EXPECT_FALSE(t.enabled(d, kAdd));
         t.set(d, kName, "Alice");
         t.set(d, kFax, "555 1234");
         EXPECT_TRUE(t.enabled(d, kAdd));
         EXPECT_FALSE(t.enabled(d, kUpdate));
         cmd(d, kAdd);
         // After Add the dialog treats what it shows as a stored entry: there is nothing left to
         // add, and it can be deleted.
         EXPECT_FALSE(t.enabled(d, kAdd));
         EXPECT_TRUE(t.enabled(d, kDelete));
         cmd(d, kDone);
       },
       0, {"Alice"}, {}},
      {"a name typed over a shown entry is new: Add, not Update or Delete", {entry("Bob", "1")}, {},
       [](Dialogs& t, HWND d) {
         // Nothing was chosen yet: the dialog opens with the first name of the book loaded.
         EXPECT_EQ(t.text(d, kName), "Bob");
         EXPECT_TRUE(t.enabled(d, kDelete));
         t.set(d, kName, "Carl");
         EXPECT_TRUE(t.enabled(d, kAdd));
         EXPECT_FALSE(t.enabled(d, kUpdate));
         EXPECT_FALSE(t.enabled(d, kDelete));
         cmd(d, kAdd);
         // The name list grows at once, Bob and Carl, without opening the dialog again.
         EXPECT_EQ(t.items(d, kName, true), 2);
         cmd(d, kDone);
       },
       0, {"Bob", "Carl"}, {}},
      {"Add takes a one-letter fax number, Update does not; FAX as voice fails both", {}, {},
       [](Dialogs& t, HWND d) {
         t.set(d, kName, "Eve");
         // PD_checkphonenum gives X the code 3, as it does FAX, because both are letters alone.
         // Add still stores the single letter.
         t.set(d, kFax, "X");
         cmd(d, kAdd);
         t.set(d, kRemark, "changed");
         EXPECT_TRUE(t.enabled(d, kUpdate));
         // The fax number is still X and Update refuses it, so the new remark is not stored
         // either. This is the first of the two kBad boxes.
         cmd(d, kUpdate);
         EXPECT_EQ(t.field("Eve", offsetof(PDENTRY, fax)), "X");
         EXPECT_EQ(t.field("Eve", offsetof(PDENTRY, remark)), "");
         t.set(d, kName, "Fay");
         t.set(d, kVoice, "FAX");
         cmd(d, kAdd);
         // Cancel reports an abort but takes nothing back: Eve was stored by Add and stays. Fay
         // was refused and is not in the book.
         cmd(d, IDCANCEL);
       },
       PDERR_USERABORT, {"Eve"}, {kBad, kBad}},
      {"choosing another name while a new one is pending asks; No stores nothing",
       {entry("Ann", "1"), entry("Bob", "2")}, {IDNO},
       [](Dialogs& t, HWND d) {
         t.set(d, kName, "Zed");
         choose(d, "Bob");
         // No drops Zed and the choice goes ahead, so Bob's data is loaded. Done then has nothing
         // pending and shows no second box.
         EXPECT_EQ(t.text(d, kFax), "2");
         cmd(d, kDone);
       },
       0, {"Ann", "Bob"}, {kAskAddText}},
      {"deleting the last name loads the one before; the only one leaves nothing",
       {entry("Ann", "1"), entry("Bob", "2")}, {IDYES, IDYES},
       [](Dialogs& t, HWND d) {
         choose(d, "Bob");
         // Each delete asks and uses up one IDYES from the queue.
         cmd(d, kDelete);
         EXPECT_EQ(t.text(d, kName), "Ann");
         EXPECT_EQ(t.text(d, kFax), "1");
         cmd(d, kDelete);
         EXPECT_EQ(t.items(d, kName, true), 0);
         EXPECT_EQ(t.text(d, kFax), "");
         EXPECT_FALSE(t.enabled(d, kDelete));
         cmd(d, kDone);
       },
       0, {}, {"Do you really want to delete entry?", "Do you really want to delete entry?"}},
      {"Done with a changed entry asks; Yes stores it and closes", {entry("Ann", "1")}, {IDYES},
       [](Dialogs& t, HWND d) {
         // Changing one field of a stored entry is enough to make it pending, which enables Update
         // here and brings the question on Done.
         t.set(d, kCompany, "Acme");
         EXPECT_TRUE(t.enabled(d, kUpdate));
         cmd(d, kDone);
       },
       0, {"Ann"}, {"Do you want to change entry to phone book before exiting?"}},
      {"Done stays open when the Update it asked for is refused", {entry("Ann", "1")}, {IDYES},
       [](Dialogs& t, HWND d) {
         t.set(d, kVoice, "FAX");
         // Yes runs the Update, which fails on the voice number FAX. Two boxes follow, the
         // question and then kBad, and closing is called off.
         cmd(d, kDone);
         cmd(d, IDCANCEL);  // still open: Cancel ends it
       },
       PDERR_USERABORT, {"Ann"}, {"Do you want to change entry to phone book before exiting?", kBad}},
      {"Esc closes at once", {entry("Ann", "1")}, {}, [](Dialogs& t, HWND d) { t.set(d, kCompany, "x"); cmd(d, IDCANCEL); },
       PDERR_USERABORT, {"Ann"}, {}},
  };
  for (const MainCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The book is closed before its file is removed, so that the next case starts without a file
    // and not with an open book from the case before.
    PD_close(ctx);
    std::remove(host("DATA/personal.pbk").c_str());
    for (const PDENTRY& e : c.book) ASSERT_EQ(add(e), 0);
    // The queue is emptied from the front as boxes are answered, so each run gets its own copy and
    // the table stays whole.
    replies = c.replies;
    boxes.clear();
    // The script holds c by reference. That works because PD_phonemain runs it within this round
    // of the loop, and the next round replaces it.
    scripts[2070] = [&](HWND d) { c.drive(*this, d); };
    EXPECT_EQ(PD_phonemain(ctx, nullptr, 0), c.result);
    EXPECT_EQ(names(), c.names);
    EXPECT_EQ(boxes, c.boxes);
  }
}

TEST_F(Dialogs, StoredChangesAndOffers) {
  ASSERT_EQ(add(entry("Ann", "1", "555 0100")), 0);
  // A changed entry stored on Done.
  replies = {IDYES};
  scripts[2070] = [](HWND d) {
    SetDlgItemTextA(d, kCompany, "Acme");
    cmd(d, kDone);
  };
  ASSERT_EQ(PD_phonemain(ctx, nullptr, 0), 0);
  EXPECT_EQ(field("Ann", offsetof(PDENTRY, company)), "Acme");
  // An offered entry of a stored name shows the offered fax number for updating.
  PDENTRY offer = entry(" Ann ", " 999 ");
  scripts[2070] = [](HWND d) {
    // The offer came as \" Ann \" with fax \" 999 \": the outer blanks are gone, and the trimmed
    // name is what matches the stored entry.
    EXPECT_EQ(text(d, kName), "Ann");
    EXPECT_EQ(text(d, kFax), "999");
    // Acme is not in the offer; it comes from the stored entry, with the offered fax number laid
    // over it.
    EXPECT_EQ(text(d, kCompany), "Acme");
    EXPECT_TRUE(enabled(d, kUpdate));
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kCompany));
    cmd(d, kUpdate);
    cmd(d, kDone);
  };
  ASSERT_EQ(PD_phonemain(ctx, &offer, 0), 0);
  EXPECT_EQ(field("Ann", offsetof(PDENTRY, fax)), "999");
  // A new name is offered for adding.
  offer = entry("Newt", "7");
  scripts[2070] = [](HWND d) {
    EXPECT_TRUE(enabled(d, kAdd));
    EXPECT_FALSE(enabled(d, kDelete));
    cmd(d, kAdd);
    cmd(d, kDone);
  };
  ASSERT_EQ(PD_phonemain(ctx, &offer, 0), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Newt"}));
  // Mode 1: the buffer is cleared and filled only by Select (no control in
  // this template; sent by id), with the voice number as a dial string.
  PDENTRY buffer = entry("Someone", "1");
  scripts[2070] = [](HWND d) { cmd(d, kDone); };
  ASSERT_EQ(PD_phonemain(ctx, &buffer, 1), 0);
  // Done is not a choice, so the caller gets an entry without filled fields, not the Someone it
  // passed in.
  EXPECT_EQ(PD_entryfieldcount(ctx, &buffer), 0);
  std::snprintf(PD_settings()->prefix, sizeof PD_settings()->prefix, "9");
  scripts[2070] = [](HWND d) {
    // GetDlgItem finds no control 238 and the window counts as disabled, but WM_COMMAND carries
    // the id itself and so still reaches the dialog.
    EXPECT_FALSE(enabled(d, 238));  // no such control here
    cmd(d, 238);
  };
  ASSERT_EQ(PD_phonemain(ctx, &buffer, 1), 0);
  EXPECT_STREQ(buffer.name, "Ann");
  // The dial string is the prefix 9, a blank as separator, the number, and the separator again
  // before an empty suffix. That second separator is the blank at the end.
  EXPECT_STREQ(buffer.voice, "9 555 0100 ");
  EXPECT_STREQ(buffer.company, "Acme");
}

TEST_F(Dialogs, CommandsWithoutControls) {
  ASSERT_EQ(add(entry("Ann", "1")), 0);
  ASSERT_EQ(add(entry("Bob", "2")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "Team"), 0);
  write("DATA/IN.CSV", "Cid,3\r\n\"Dot, Jr.\",4\r\n");
  write("DATA/IN.GLS", "\"Team\",\"Cid\"\r\n");
  write("DATA/REPORT.INI", "[PHONE BOOK BY NAME]\r\nFILE=C:\\ORMENTEL\\DATA\\LIST.TXT\r\nPRINT LINES=1\r\n"
                           "NO BLANK FILL=1\r\nNO FORM FEED=1\r\n(BODY)\r\n<1  > <2   >\r\n");
  // The paths are used in the order they are pushed, so they must follow the order of the commands
  // below: import, export, open.
  kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\IN.CSV");
  kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\OUT.TXT");
  kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\OTHER.PBK");
  replies = {IDOK};  // the duplicate group
  scripts[2071] = [](HWND d) {
    // OK stays disabled as long as no group name has been typed.
    EXPECT_FALSE(enabled(d, IDOK));
    set(d, 178, " Team ");
    cmd(d, IDOK);  // refused: only surrounding blanks differ
    set(d, 178, "team");
    cmd(d, IDOK);  // another case is another group
  };
  scripts[2070] = [](HWND d) {
    cmd(d, 231);   // add group
    cmd(d, 226);   // import: the list and its group file
    // Ann and Bob were there; the import adds Cid and the quoted \"Dot, Jr.\", whose comma does
    // not split the name.
    EXPECT_EQ(items(d, kName, true), 4);
    cmd(d, 13);    // print: no group list here, so by name at once
    cmd(d, 227);   // export: the extension becomes LST
    cmd(d, kOpen); // another, new phone book
    EXPECT_NE(title(d).find("OTHER.PBK"), std::string::npos);
    EXPECT_EQ(items(d, kName, true), 0);
    cmd(d, kDone);
  };
  ASSERT_EQ(PD_phonemain(ctx, nullptr, 0), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Duplicate group"});
  // A field is as wide as its mark, brackets included: 5 for the name, 6 for the group, with a
  // blank between. Ann is padded to 5 and Team to 6, while \"Dot, Jr.\" is cut to 5 characters.
  EXPECT_EQ(read("DATA/LIST.TXT"), "Ann   Team  \r\nBob         \r\nCid   Team  \r\nDot,        \r\n");
  EXPECT_EQ(read("DATA/OUT.LST").substr(0, 20), "\"Ann\",\"1\",\"\",\"\",\"\",\"");
  EXPECT_NE(read("DATA/OUT.GLS").find("\"Team\",\"Cid\""), std::string::npos);
  char path[80];
  ASSERT_EQ(PD_getphonebookpath(ctx, path), 0);
  EXPECT_STREQ(path, "C:\\ORMENTEL\\DATA\\OTHER.PBK");
  // The open command made OTHER.PBK the current book. The groups were added to the first one, so
  // the path goes back before they are read.
  PD_setphonebookpath(ctx, "C:\\ORMENTEL\\DATA\\personal.pbk");
  char g[31];
  SHORT found = 0;
  std::vector<std::string> groups;
  for (ULERROR rc = PD_getfirstgroup(ctx, g, &found); rc == 0 && found; rc = PD_getnextgroup(ctx, g, &found)) groups.push_back(g);
  PD_epilog(ctx);
  // Both spellings exist side by side, with the capital first in the order.
  EXPECT_EQ(groups, (std::vector<std::string>{"Team", "team"}));
}

TEST_F(Dialogs, FileDialogs) {
  ASSERT_EQ(add(entry("Ann", "1")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "G"), 0);
  // Writing a file makes the directory A.B. Its dot is the trap: LIST has no extension of its own,
  // and a search for the last dot in the whole path would cut at the directory.
  write("DATA/A.B/.keep", "");
  // Only the file name's extension is replaced; a failed export is shown
  // and the dialog asks again until it is cancelled.
  kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\A.B\\LIST");
  EXPECT_EQ(PD_askexportfile(ctx), 0);
  EXPECT_TRUE(exists("DATA/A.B/LIST.LST"));
  EXPECT_TRUE(exists("DATA/A.B/LIST.GLS"));
  kovplat::ui_push_path("C:\\ORMENTEL\\NOPE\\X.TXT");
  // The one pushed path fails and shows a box. The dialog then asks again, finds no path, and that
  // cancel ends the call with 0.
  EXPECT_EQ(PD_askexportfile(ctx), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Cannot create file"), std::string::npos);
  // Cancelled choices.
  EXPECT_EQ(PD_askimportfile(ctx), PDERR_USERABORT);
  UTLIST list{};
  // With no path pushed, the file dialog counts as cancelled.
  EXPECT_EQ(PD_getfromcsv(ctx, &list), PDERR_USERABORT);
  EXPECT_EQ(PD_choosephonebook(ctx, 1), PDERR_USERABORT);
  // The open dialog without a check takes a new name and keeps it in the INI.
  kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\NEW.PBK");
  // NEW.PBK does not exist yet; with 0 as the second argument the name is accepted all the same.
  EXPECT_EQ(PD_choosephonebook(ctx, 0), 0);
  EXPECT_NE(read("DATA/OMDESK.INI").find("PHONE BOOK=C:\\ORMENTEL\\DATA\\NEW.PBK"), std::string::npos);
  PD_setphonebookpath(ctx, "C:\\ORMENTEL\\DATA\\personal.pbk");
}

// ---- the small dialogs ---------------------------------------------------------------

TEST_F(Dialogs, MembersPrintOrderAndInfo) {
  ASSERT_EQ(add(entry("Ann", "1", "", "Acme")), 0);
  ASSERT_EQ(add(entry("Bob", "2")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Ann", "G"), 0);
  ASSERT_EQ(PD_addmember(ctx, "Bob", "G"), 0);
  // The members dialog takes no group argument: it works on the name in this shared 31-byte
  // buffer, which must be filled first.
  std::snprintf(PD_sharedgroup(), 31, "G");
  std::vector<std::string> seen;
  // The Info dialog opens from inside the members script, so its own script notes what it showed,
  // to be checked at the end.
  scripts[2075] = [&](HWND d) { seen.push_back(text(d, 171) + "/" + text(d, 172)); };
  scripts[2073] = [&](HWND d) {
    EXPECT_EQ(text(d, 178), "G");
    EXPECT_EQ(text(d, 195), "2");
    // Control 90 is hidden while the count is 2 and appears when it drops to 1.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 90)));
    cmd(d, 14);  // Info... of the first member
    cmd(d, 11);  // Remove it
    EXPECT_EQ(text(d, 195), "1");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 90)));
    cmd(d, 11);
    EXPECT_EQ(text(d, 195), "0");
    cmd(d, IDOK);
  };
  EXPECT_EQ(PD_wndgroupmembers(ctx, 0), 0);
  EXPECT_TRUE(PD_takememberschanged());
  EXPECT_EQ(members_of("G"), std::vector<std::string>{});
  // Info was opened once, before the first removal, and so shows Ann with the company from her
  // entry.
  EXPECT_EQ(seen, std::vector<std::string>{"Ann/Acme"});
  // Print order: By Name is marked first; a double click ends as OK.
  scripts[2072] = [](HWND d) {
    EXPECT_TRUE(IsDlgButtonChecked(d, 191));
    SendMessageA(d, WM_COMMAND, MAKELONG(192, BN_DOUBLECLICKED), static_cast<LPARAM>(GetDlgItem(d, 192)));
  };
  // The result is the id of the marked button, 192 here and 191 when OK is pressed without a
  // change.
  EXPECT_EQ(PD_wndprintorder(ctx, 0), 192);
  scripts[2072] = [](HWND d) { cmd(d, IDOK); };
  EXPECT_EQ(PD_wndprintorder(ctx, 0), 191);
  scripts.erase(2072);
  // Without a script nothing answers the dialog and it is cancelled. That gives 1, which is
  // neither button's id.
  EXPECT_EQ(PD_wndprintorder(ctx, 0), 1);  // Cancel
}

// ---- pick dialog ------------------------------------------------------------------------

constexpr int kNames = 302, kGroups = 303, kChosen = 304, kPickAdd = 246, kPickRemove = 245, kUp = 308, kDown = 309,
              kFaxList = 312, kInfo = 14;

// Turns a recipient list into name:fax strings, so that order, duplicates and numbers can be
// compared in one check. The items must be PDENTRY records, since the data pointer is cast without
// a test.
std::vector<std::string> recipients(HULINFO ctx, UTLIST* list) {
  std::vector<std::string> out;
  void* data = nullptr;
  SHORT len = 0;
  for (SHORT more = UT_getfirstitem(ctx, list, &data, &len); more; more = UT_getnextitem(ctx, list, &data, &len)) {
    const auto* e = static_cast<const PDENTRY*>(data);
    out.push_back(std::string(e->name) + ":" + e->fax);
  }
  return out;
}

// Adds one line to the selection of a list box that allows several, keeping what was selected
// before. LB_SETSEL sends the parent no notice, so LBN_SELCHANGE is sent by hand. The text must be
// in the list: a failed search gives -1, which LB_SETSEL takes as every line.
void select_in(HWND d, int id, const char* text) {
  LRESULT at = SendDlgItemMessageA(d, id, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  SendDlgItemMessageA(d, id, LB_SETSEL, TRUE, at);
  SendMessageA(d, WM_COMMAND, MAKELONG(id, LBN_SELCHANGE), static_cast<LPARAM>(GetDlgItem(d, id)));
}

TEST_F(Dialogs, Pick) {
  ASSERT_EQ(add(entry("Ann", "1")), 0);
  ASSERT_EQ(add(entry("Bob", "2")), 0);
  ASSERT_EQ(add(entry("Cid", "")), 0);
  ASSERT_EQ(add(entry("Dee", "4")), 0);
  for (const char* m : {"Bob", "Cid", "Dee"}) ASSERT_EQ(PD_addmember(ctx, m, "G"), 0);
  write("DATA/DIST.CSV", "Ann,1\r\nAnn,9\r\nEli,5\r\n");
  UTLIST list{};
  PDENTRY first = entry("Old", "0");
  ASSERT_EQ(UT_additem(ctx, &list, &first, sizeof first), 0);

  // Cancel after changes leaves the list as it was.
  scripts[2074] = [](HWND d) {
    select_in(d, kNames, "Ann");
    cmd(d, kPickAdd);
    cmd(d, IDCANCEL);
  };
  EXPECT_EQ(PD_wndgetfromphonebk(ctx, &list), PDERR_USERABORT);
  // The additions are lost with Cancel: the caller's list gets changes only on OK.
  EXPECT_EQ(recipients(ctx, &list), std::vector<std::string>{"Old:0"});

  kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\DIST.CSV");
  std::vector<std::string> info;
  scripts[2075] = [&](HWND d) { info.push_back(text(d, 171) + "/" + text(d, 176)); };
  scripts[2074] = [&](HWND d) {
    EXPECT_EQ(text(d, 301), "personal.pbk");
    EXPECT_EQ(items(d, kChosen, false), 1);
    select_in(d, kNames, "Ann");
    select_in(d, kNames, "Bob");
    select_in(d, kGroups, "G");  // clears the names
    EXPECT_EQ(SendDlgItemMessageA(d, kNames, LB_GETSELCOUNT, 0, 0), 0);
    // The group stands for its members Bob, Cid and Dee. Cid is skipped with a box, so the list is
    // now Old, Bob, Dee.
    cmd(d, kPickAdd);            // Bob and Dee; Cid has no fax number
    select_in(d, kNames, "Bob");
    cmd(d, kPickAdd);            // already there
    EXPECT_EQ(items(d, kChosen, false), 3);
    SendDlgItemMessageA(d, kChosen, LB_SETCURSEL, 0, 0);
    cmd(d, kUp);                 // at the top: a beep, nothing moves
    cmd(d, kDown);               // Old below Bob
    // The selection moves with the entry: Old goes from 0 to 1, so Info shows Old and not Bob.
    EXPECT_EQ(SendDlgItemMessageA(d, kChosen, LB_GETCURSEL, 0, 0), 1);
    cmd(d, kInfo);
    // A duplicate is the same name with the same number, so Ann:1 and Ann:9 both stay. Three
    // entries and three from the file make 6.
    cmd(d, kFaxList);            // Ann twice (two numbers) and Eli
    EXPECT_EQ(items(d, kChosen, false), 6);
    // Index 5 is Eli, the last one. Once it is removed, index 4, Ann:9, is the end of the list and
    // cannot move down.
    SendDlgItemMessageA(d, kChosen, LB_SETCURSEL, 5, 0);
    cmd(d, kPickRemove);         // the last: the new last is current
    EXPECT_EQ(SendDlgItemMessageA(d, kChosen, LB_GETCURSEL, 0, 0), 4);
    EXPECT_FALSE(enabled(d, kDown));
    cmd(d, IDOK);
  };
  ASSERT_EQ(PD_wndgetfromphonebk(ctx, &list), 0);
  EXPECT_EQ(recipients(ctx, &list), (std::vector<std::string>{"Bob:2", "Old:0", "Dee:4", "Ann:1", "Ann:9"}));
  EXPECT_EQ(boxes, std::vector<std::string>{"Cid has no fax number"});
  EXPECT_EQ(info, std::vector<std::string>{"Old/0"});

  // Removing the only recipient disables Remove, Info..., Move Up and Move Down.
  UT_clearlist(ctx, &list);
  ASSERT_EQ(UT_additem(ctx, &list, &first, sizeof first), 0);
  scripts[2074] = [&](HWND d) {
    SendDlgItemMessageA(d, kChosen, LB_SETCURSEL, 0, 0);
    cmd(d, kPickRemove);
    for (int id : {kPickRemove, kInfo, kUp, kDown}) EXPECT_FALSE(enabled(d, id)) << id;
    cmd(d, IDOK);
  };
  ASSERT_EQ(PD_wndgetfromphonebk(ctx, &list), 0);
  // An empty choice confirmed with OK is valid: the call returns 0 and the caller's list is
  // emptied.
  EXPECT_EQ(UT_getitemcount(ctx, &list), 0);
  UT_clearlist(ctx, &list);
}

}  // namespace
