/*
 * Describes the program's four tables as data and does the shared work on them: making, opening,
 * reopening and reindexing. OpenTable is the way in; it makes a missing file through MakeTable and
 * a missing index from the tag and key in the description. RebuildTableIndex expects its table to
 * be open already and current in the TApollo it is given. The condition kNotDeleted goes into the
 * index as well as the query.
 */
#include "plk_tables.h"

#include "plk_settings.h"
#include "sx.h"
#include "win32.h"

namespace {

bool exists(const std::string& name) { return GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string index_file(const PlkTable& t) {
  std::string f = ProgramFolder() + t.file;
  // Swaps the last three characters, so PLK.DBF gives PLK.CDX; every table file needs a
  // three-letter extension for this.
  return f.substr(0, f.size() - 3) + "CDX";
}

}  // namespace

const PlkTable& SentTable() {
  // DTOS turns the date into year, month, day text, so joining the time behind it sorts by date
  // and then by time. The `true` asks for descending order, latest first.
  static const PlkTable t{"PLK.DBF",
                          {{"SUBJECT", 'C', 50, 0},
                           {"SENT", 'L', 1, 0},
                           {"DATESENT", 'D', 8, 0},
                           {"TIMESENT", 'C', 5, 0},
                           {"RECIPIENT", 'C', 35, 0},
                           {"PHONE", 'C', 25, 0},
                           {"PAGES", 'N', 2, 0},
                           {"LASTRESULT", 'C', 100, 0},
                           {"RTFCOVER", 'M', 10, 0},
                           {"RTFDOC", 'M', 10, 0}},
                          "DATESENT",
                          "DTOS(DATESENT)+TIMESENT",
                          true,
                          "Removing FAX file records marked for deletion",
                          "Rebuilding FAX file indexes"};
  return t;
}

const PlkTable& ReceivedTable() {
  // FAXFILE holds 12 characters, the limit that TPlkReceiver::FittingName renames longer files to
  // meet.
  static const PlkTable t{"PLKREC.DBF",
                          {{"DATEREC", 'D', 8, 0},
                           {"TIMEREC", 'C', 5, 0},
                           {"FROM", 'C', 20, 0},
                           {"PAGES", 'N', 2, 0},
                           {"FAXFILE", 'C', 12, 0},
                           {"NOTES", 'C', 60, 0}},
                          "DATETIME",
                          "DTOS(DATEREC)+TIMEREC",
                          true,
                          "Removing Received FAX records marked for deletion",
                          "Rebuilding Received FAX indexes"};
  return t;
}

const PlkTable& CoverTable() {
  static const PlkTable t{"PLKCOV.DBF",
                          {{"DESCRIPT", 'C', 35, 0}, {"COVER", 'M', 10, 0}},
                          "DESCRIPT",
                          "DESCRIPT",
                          false,
                          "Removing COVER file records marked for deletion",
                          "Rebuilding COVER file indexes"};
  return t;
}

const PlkTable& PhoneTable() {
  static const PlkTable t{"PLKPB.DBF",
                          {{"NAME", 'C', 35, 0}, {"PHONE", 'C', 25, 0}},
                          "NAME",
                          "NAME",
                          false,
                          "Removing PHONE file records marked for deletion",
                          "Rebuilding PHONE file indexes"};
  return t;
}

bool MakeTable(const PlkTable& t) {
  const std::string name = ProgramFolder() + t.file;
  const int before = sx_WorkArea();
  if (!sx_CreateNew(name.c_str(), "XXXXXXXXXX", SDENTX_CDX, static_cast<int>(t.fields.size()))) return false;
  for (const auto& f : t.fields) {
    const char type[2] = {f.type, 0};
    if (!sx_CreateField(f.name.c_str(), type, f.width, 0)) return false;
  }
  const bool made = sx_CreateExec() != 0;
  if (made) sx_Close();
  // Goes back to the work area that was current on entry, so making a file does not shift the
  // caller's selection.
  sx_Select(before);
  return made && exists(name);
}

bool OpenTable(const PlkTable& t, TApolloTable& ds, TApollo& apollo, bool first_record) {
  ds.SetDatabaseName(ProgramFolder());
  ds.SetTableName(t.file);
  if (!exists(ProgramFolder() + t.file) && !MakeTable(t)) return false;
  try {
    ds.Close();
    ds.Open();
    // Needs the table open, so it comes after Open; an index file that is already there is used as
    // it stands.
    if (!exists(index_file(t))) apollo.sx_IndexTag("", t.tag, t.key, 0, t.descending, kNotDeleted);
    if (first_record) ds.First();
    else apollo.sx_SetOrder(apollo.sx_TagArea(t.tag));
    apollo.sx_Query(kNotDeleted);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void ProcessMessages() {
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // PeekMessage has taken the quit message off the queue; posting it again lets the outer
      // message loop see it and end.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void TableCloseAndOpen(TApolloTable& ds, TApollo& apollo) {
  // Remembered so the user stays on the same record after reopening; 0 when the table was closed.
  // A failing sx_Go is ignored, as the record may be gone.
  const int rec = ds.Active() ? ds.RecNo() : 0;
  ds.DisableControls();
  try {
    ds.Close();
    ProcessMessages();
    ds.Open();
    apollo.sx_Query(kNotDeleted);
    try {
      apollo.sx_Go(rec);
    } catch (const std::exception&) {
    }
  } catch (...) {
    // Both ways out must undo DisableControls, or the bound controls would stay frozen after a
    // failed reopen.
    ds.EnableControls();
    throw;
  }
  ds.EnableControls();
}

void RebuildTableIndex(const PlkTable& t, TApollo& apollo, const std::function<void(const std::string&)>& step) {
  step(t.removing);
  ProcessMessages();
  const std::string cdx = index_file(t);
  apollo.sx_CloseIndexes();
  // The old index goes before the pack, which removes records and so renumbers those behind them;
  // the index is then built afresh.
  DeleteFile(cdx.c_str());
  try {
    apollo.sx_Pack();
  } catch (const std::exception&) {
    // One more try, after which a failed pack is let go: the index file is already deleted and has
    // to be rebuilt either way.
    try {
      apollo.sx_Pack();
    } catch (const std::exception&) {
    }
  }
  step(t.rebuilding);
  ProcessMessages();
  apollo.sx_IndexTag("", t.tag, t.key, 0, t.descending, kNotDeleted);
  apollo.sx_SetOrder(apollo.sx_TagArea(t.tag));
}
