// PrintDlg: the "Print" and "Print Setup" dialogs as real windows, from the
// caller's template or the built-in one, with the caller's hooks seeing
// every message first; the printer list of the destinations and WIN.INI
// [devices], pages, copies, print to file, orientation and paper; a scripted
// choice filled into the live dialog; the chosen printer handed back as
// fresh DEVMODE and DEVNAMES blocks and an optional printer DC.
#include "printdlg.h"
#include "dlg_internal.h"
#include "../base/memory.h"
#include "../base/module.h"
#include "../profile/profile.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <strings.h>

namespace kovplat {
namespace {

// Control ids the dialog and its templates share.
constexpr int kListPrint = 1139, kListSetup = 1136, kListPaper = 1137, kListSource = 1138, kToFile = 1040,
              kCollate = 1041, kFirstRadio = 1056, kLastPrintRadio = 1058, kRadioAll = 1056, kRadioSelection = 1057,
              kRadioPages = 1058, kPortrait = 1056, kLandscape = 1057, kFrom = 1152, kTo = 1153, kCopies = 1154,
              kStatus = 1099, kType = 1098, kWhere = 1101, kComment = 1100, kProperties = 1025;
// These ids only label the UiPrompt that run hands to the modal loop. The built-in layout is
// assembled in memory by build, so no resource is looked up by them.
constexpr UINT kPrintTemplate = 1538, kSetupTemplate = 1539;

// Guards the queue in choices(). As a function-local static it is built on first use, so a push
// during another file's static initialisation still finds it ready.
std::mutex& printdlg_mu() {
  static std::mutex m;
  return m;
}
// Choices waiting for a dialog, oldest first. The reference is to the shared queue itself, so hold
// printdlg_mu() for as long as it is used.
std::deque<PrintChoice>& choices() {
  static std::deque<PrintChoice> q;
  return q;
}
// Packs a WM_COMMAND wParam: control id in the low word, notification code in the high word. Id
// 1139 with code 1 gives 0x00010473, which print_proc splits again with LOWORD and HIWORD.
WPARAM command_of(int id, WORD code) { return static_cast<WPARAM>((static_cast<DWORD>(code) << 16) | static_cast<WORD>(id)); }
// Records the common dialog error and yields FALSE, so a failing path can report and return in one
// expression. An error of 0 is how run reports a plain cancel.
BOOL failed(DWORD err) {
  set_commdlg_error(err);
  return FALSE;
}

// A printer of the list: a destination, or another [devices] entry.
struct PrintdlgEntry {
  // For an entry read from [devices] only the name and port are filled in; the other fields keep
  // their defaults.
  spool::Destination dest;
  std::string driver;
  bool known = true;  // a destination: it can print
};

// State of one dialog, held on run's stack. The window keeps a raw pointer to it in GWLP_USERDATA,
// so it must outlive the window's messages.
struct Dialog {
  PRINTDLGA* pd = nullptr;
  bool setup = false;
  std::vector<PrintdlgEntry> printers;
  // A copy, set by accept only once nothing can be refused any more. Read it only after the dialog
  // has ended with IDOK.
  spool::Destination chosen;
  bool to_file = false;
  // Meaningful in setup mode, where init_setup and accept set them. For the print dialog, run
  // works both values out from the caller's DEVMODE instead.
  short orientation = DMORIENT_PORTRAIT, paper = DMPAPER_LETTER;
  DWORD error = 0;  // why OK was refused (a scripted choice)
  int list() const { return setup ? kListSetup : kListPrint; }
};

// Null until init stores the pointer, which is why print_proc takes it from lParam on
// WM_INITDIALOG.
Dialog* state_of(HWND dlg) { return reinterpret_cast<Dialog*>(GetWindowLongPtrA(dlg, GWLP_USERDATA)); }

// Both the enable flag and the function pointer are required, so a set flag with a null pointer
// counts as no hook.
bool has_hook(const PRINTDLGA& pd, bool setup) {
  return setup ? (pd.Flags & PD_ENABLESETUPHOOK) && pd.lpfnSetupHook
               : (pd.Flags & PD_ENABLEPRINTHOOK) && pd.lpfnPrintHook;
}
UINT_PTR call_hook(const PRINTDLGA& pd, bool setup, HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (!has_hook(pd, setup)) return 0;
  return setup ? pd.lpfnSetupHook(dlg, msg, wp, lp) : pd.lpfnPrintHook(dlg, msg, wp, lp);
}

// Destinations go in first, so when a name is also in [devices] the printable entry wins. The
// order here is not the order on screen, since the built-in list box sorts its strings.
std::vector<PrintdlgEntry> all_printers() {
  std::vector<PrintdlgEntry> out;
  for (const spool::Destination& d : spool::destinations()) out.push_back(PrintdlgEntry{d, spool::kDriver, true});
  std::vector<char> names(8192);
  // A null key asks for every key name in the section, packed one after another with a null after
  // each. "A\0B\0" is walked with i = 0, then 2, then stops at 4 or at an empty name.
  DWORD n = GetProfileString("devices", nullptr, "", names.data(), static_cast<DWORD>(names.size()));
  for (size_t i = 0; i < n && names[i];) {
    std::string name = names.data() + i;
    i += name.size() + 1;
    bool dup = false;
    // Ignores case, as find_entry does. Because out grows during the loop, this also drops a name
    // repeated within [devices].
    for (const PrintdlgEntry& e : out) dup = dup || strcasecmp(e.dest.name.c_str(), name.c_str()) == 0;
    if (dup) continue;
    char value[256] = "";
    GetProfileString("devices", name.c_str(), "", value, sizeof value);
    std::string v = value;
    PrintdlgEntry e;
    e.dest.name = name;
    // The value reads "driver,port": "winspool,LPT1:" gives driver "winspool" and port "LPT1:".
    // With no comma the whole value is the driver and the port stays empty.
    e.driver = v.substr(0, v.find(','));
    e.dest.port = v.find(',') == std::string::npos ? "" : v.substr(v.find(',') + 1);
    e.known = false;
    out.push_back(e);
  }
  return out;
}

// Returns a pointer into d.printers, good only while that vector is unchanged; run fills it before
// the window exists. Null means the name is not listed, as happens with no selection.
const PrintdlgEntry* find_entry(const Dialog& d, const std::string& name) {
  for (const PrintdlgEntry& e : d.printers)
    if (strcasecmp(e.dest.name.c_str(), name.c_str()) == 0) return &e;
  return nullptr;
}

// The printer the dialog opens on: the caller's DEVNAMES, else the default.
std::string initial_printer(const PRINTDLGA& pd) {
  if (pd.hDevNames) {
    if (const auto* base = static_cast<const char*>(GlobalLock(pd.hDevNames))) {
      // wDeviceOffset counts from the start of the block. The name is copied into a string so that
      // the block can be unlocked before the lookup.
      std::string name = base + reinterpret_cast<const DEVNAMES*>(base)->wDeviceOffset;
      GlobalUnlock(pd.hDevNames);
      spool::Destination d;
      // The destination's own spelling of the name is returned. A name that is not a destination,
      // even one listed in [devices], falls through to the default printer.
      if (spool::find_destination(name, &d)) return d.name;
    }
  }
  return spool::default_destination().name;
}

// Returns a private copy, zeroed where the caller gave nothing. With no handle dmFields is 0, so
// the callers' DM_ tests all fail and their fallbacks apply.
DEVMODEA devmode_in(const PRINTDLGA& pd) {
  DEVMODEA dm{};
  if (pd.hDevMode) {
    if (const void* p = GlobalLock(pd.hDevMode)) {
      // Bounded by both sizes: a short block from the caller leaves the tail zero, and driver data
      // beyond the DEVMODEA is left behind.
      std::memcpy(&dm, p, std::min<size_t>(sizeof dm, GlobalSize(pd.hDevMode)));
      GlobalUnlock(pd.hDevMode);
    }
  }
  return dm;
}

// Goes by text, not index, because a sorted list gives its rows other positions than d.printers.
// With nothing selected CB_GETCURSEL is -1 and the result is empty.
std::string selected_name(HWND dlg, int list) {
  char name[256] = "";
  int i = static_cast<int>(SendDlgItemMessageA(dlg, list, CB_GETCURSEL, 0, 0));
  if (i >= 0) SendDlgItemMessageA(dlg, list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
  return name;
}

// Refreshes the four description lines from the current selection. With no matching entry they are
// blanked, so details of the previous printer do not linger.
void show_printer(HWND dlg, Dialog& d) {
  const PrintdlgEntry* e = find_entry(d, selected_name(dlg, d.list()));
  bool pdf = e && e->known && e->dest.kind == spool::Destination::PdfFolder;
  SetDlgItemTextA(dlg, kStatus, !e ? "" : e->known ? (e->dest.is_default ? "Default printer; Ready" : "Ready") : "Not available");
  SetDlgItemTextA(dlg, kType, e ? e->driver.c_str() : "");
  SetDlgItemTextA(dlg, kWhere, !e ? "" : pdf ? spool::pdf_folder().c_str() : e->dest.port.c_str());
  SetDlgItemTextA(dlg, kComment, pdf ? "PDF files in a folder" : "");
}

// The row number is the index in spool::papers(), so the list must be filled in that order and
// stay unsorted. An id that is not found leaves the selection alone.
void select_paper(HWND dlg, short paper) {
  const auto& list = spool::papers();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id == paper) SendDlgItemMessageA(dlg, kListPaper, CB_SETCURSEL, i, 0);
}

void init_print(HWND dlg, const PRINTDLGA& pd) {
  // A caller may leave nCopies at 0; it is shown as 1, the lowest value accept_print takes.
  SetDlgItemInt(dlg, kCopies, std::max<WORD>(pd.nCopies, 1), FALSE);
  SetDlgItemInt(dlg, kFrom, pd.nFromPage, FALSE);
  SetDlgItemInt(dlg, kTo, pd.nToPage, FALSE);
  // If the caller sets both range flags, page numbers win over the selection.
  int radio = (pd.Flags & PD_PAGENUMS) ? kRadioPages : (pd.Flags & PD_SELECTION) ? kRadioSelection : kRadioAll;
  CheckRadioButton(dlg, kFirstRadio, kLastPrintRadio, radio);
  if (pd.Flags & PD_NOSELECTION) EnableWindow(GetDlgItem(dlg, kRadioSelection), FALSE);
  if (pd.Flags & PD_NOPAGENUMS)
    for (int id : {kRadioPages, kFrom, kTo}) EnableWindow(GetDlgItem(dlg, id), FALSE);
  CheckDlgButton(dlg, kToFile, (pd.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
  if (pd.Flags & PD_DISABLEPRINTTOFILE) EnableWindow(GetDlgItem(dlg, kToFile), FALSE);
  if (pd.Flags & PD_HIDEPRINTTOFILE) ShowWindow(GetDlgItem(dlg, kToFile), SW_HIDE);
  CheckDlgButton(dlg, kCollate, (pd.Flags & PD_COLLATE) ? BST_CHECKED : BST_UNCHECKED);
}

// Must run after the printer has been selected, since that printer's paper is the fallback when
// the DEVMODE names none.
void init_setup(HWND dlg, Dialog& d) {
  DEVMODEA dm = devmode_in(*d.pd);
  const PrintdlgEntry* e = find_entry(d, selected_name(dlg, d.list()));
  // dmOrientation counts only if its dmFields bit is set; anything other than landscape becomes
  // portrait.
  d.orientation = (dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE
                                                                                             : DMORIENT_PORTRAIT;
  // Three steps: the caller's paper mapped through paper_of, else the selected printer's own
  // paper, else Letter when no printer is selected.
  d.paper = (dm.dmFields & DM_PAPERSIZE) ? spool::paper_of(dm.dmPaperSize).id : e ? e->dest.paper : DMPAPER_LETTER;
  CheckRadioButton(dlg, kPortrait, kLandscape, d.orientation == DMORIENT_LANDSCAPE ? kLandscape : kPortrait);
  // Filled in papers() order, because select_paper and accept both treat the row number as an
  // index into that list.
  for (const spool::Paper& p : spool::papers())
    SendDlgItemMessageA(dlg, kListPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name));
  select_paper(dlg, d.paper);
  SendDlgItemMessageA(dlg, kListSource, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Automatically Select"));
  SendDlgItemMessageA(dlg, kListSource, CB_SETCURSEL, 0, 0);
}

void init(HWND dlg, Dialog& d) {
  // Has to come before any control is filled: setting edit text sends EN_CHANGE back to
  // print_proc, which ignores messages until it can find this state.
  SetWindowLongPtrA(dlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&d));
  for (const PrintdlgEntry& e : d.printers)
    SendDlgItemMessageA(dlg, d.list(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.dest.name.c_str()));
  std::string first = initial_printer(*d.pd);
  SendDlgItemMessageA(dlg, d.list(), CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(first.c_str()));
  // Selecting a row by message does not send CBN_SELCHANGE, so the description lines need this
  // explicit first update.
  show_printer(dlg, d);
  if (d.setup) init_setup(dlg, d);
  else init_print(dlg, *d.pd);
}

// Keeps the dialog open and returns false for the caller to pass on. The stored error reaches the
// application only if the dialog then ends with IDABORT; a later cancel still reports 0.
bool refuse(HWND dlg, Dialog& d, const std::string& text, DWORD err) {
  d.error = err;
  MessageBoxA(dlg, text.c_str(), d.setup ? "Print Setup" : "Print", MB_OK | MB_ICONEXCLAMATION);
  return false;
}

// Checks every field before writing any, so a refused OK leaves the caller's PRINTDLGA as it was.
bool accept_print(HWND dlg, Dialog& d) {
  PRINTDLGA& pd = *d.pd;
  BOOL ok = FALSE;
  // ok turns false for an empty or non-numeric field, which a value of 0 alone could not tell
  // apart from a typed 0.
  UINT copies = GetDlgItemInt(dlg, kCopies, &ok, FALSE);
  if (!ok || copies < 1 || copies > 9999) return refuse(dlg, d, "Enter a number of copies from 1 to 9999.", CDERR_INITIALIZATION);
  DWORD range = 0;
  // Start from the caller's pages, so choosing All or Selection hands them back unchanged.
  WORD from = pd.nFromPage, to = pd.nToPage;
  if (IsDlgButtonChecked(dlg, kRadioPages) == BST_CHECKED) {
    BOOL ok_from = FALSE, ok_to = FALSE;
    UINT f = GetDlgItemInt(dlg, kFrom, &ok_from, FALSE), t = GetDlgItemInt(dlg, kTo, &ok_to, FALSE);
    // With pages 1 to 10, "3 to 12" fails on t and "5 to 4" on f > t. Passing also means f and t
    // are at most nMaxPage, so the casts to WORD below lose nothing.
    if (!ok_from || !ok_to || f < pd.nMinPage || t > pd.nMaxPage || f > t)
      return refuse(dlg, d,
                    "This value is not in the page range.\nEnter a number between " + std::to_string(pd.nMinPage) +
                        " and " + std::to_string(pd.nMaxPage) + ".",
                    CDERR_INITIALIZATION);
    range = PD_PAGENUMS;
    from = static_cast<WORD>(f);
    to = static_cast<WORD>(t);
  } else if (IsDlgButtonChecked(dlg, kRadioSelection) == BST_CHECKED) {
    range = PD_SELECTION;
  }
  pd.nCopies = static_cast<WORD>(copies);
  pd.nFromPage = from;
  pd.nToPage = to;
  // Only the four flags the controls decide are cleared and rebuilt. The rest must survive, since
  // finish still reads PD_RETURNDC and PD_RETURNIC.
  pd.Flags = (pd.Flags & ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE)) | range;
  if (IsDlgButtonChecked(dlg, kCollate) == BST_CHECKED) pd.Flags |= PD_COLLATE;
  d.to_file = IsDlgButtonChecked(dlg, kToFile) == BST_CHECKED;
  if (d.to_file) pd.Flags |= PD_PRINTTOFILE;
  return true;
}

// Runs on OK and decides whether the dialog may end. Entries known only from [devices] can be
// selected and viewed, but are refused here.
bool accept(HWND dlg, Dialog& d) {
  const PrintdlgEntry* e = find_entry(d, selected_name(dlg, d.list()));
  if (!e || !e->known) return refuse(dlg, d, "This printer is not available.", PDERR_PRINTERNOTFOUND);
  if (d.setup) {
    d.orientation = IsDlgButtonChecked(dlg, kLandscape) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    int i = static_cast<int>(SendDlgItemMessageA(dlg, kListPaper, CB_GETCURSEL, 0, 0));
    // With no row selected the paper keeps the value init_setup gave it; the upper bound guards
    // the index into papers().
    if (i >= 0 && static_cast<size_t>(i) < spool::papers().size()) d.paper = spool::papers()[static_cast<size_t>(i)].id;
  } else if (!accept_print(dlg, d)) {
    return false;
  }
  d.chosen = e->dest;
  return true;
}

void command(HWND dlg, Dialog& d, int id, WORD code) {
  if (id == IDOK) {
    if (accept(dlg, d)) EndDialog(dlg, IDOK);
  } else if (id == IDCANCEL) {
    EndDialog(dlg, IDCANCEL);
  } else if (id == d.list() && code == CBN_SELCHANGE) {
    // Fires for a user's pick and also for the notification play sends after selecting a row by
    // message.
    show_printer(dlg, d);
  } else if (code == BN_CLICKED && id >= kFirstRadio && id <= (d.setup ? kLandscape : kLastPrintRadio)) {
    CheckRadioButton(dlg, kFirstRadio, d.setup ? kLandscape : kLastPrintRadio, id);
  } else if ((id == kFrom || id == kTo) && code == EN_CHANGE && GetFocus() == GetDlgItem(dlg, id)) {
    CheckRadioButton(dlg, kFirstRadio, kLastPrintRadio, kRadioPages);
  }
}

// Serves both dialogs. Messages arriving before WM_INITDIALOG find no state and get default
// handling.
INT_PTR CALLBACK print_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  Dialog* d = msg == WM_INITDIALOG ? reinterpret_cast<Dialog*>(lp) : state_of(dlg);
  if (!d) return FALSE;
  if (msg == WM_INITDIALOG) {
    // The controls are filled before the hook hears of WM_INITDIALOG, so it sees the finished
    // dialog and its changes are not overwritten.
    init(dlg, *d);
    if (!has_hook(*d->pd, d->setup)) return TRUE;
    // The hook gets the PRINTDLGA in lParam, as the Win32 contract promises, not the internal
    // Dialog pointer. Its result then decides whether the system sets the default focus.
    return static_cast<INT_PTR>(call_hook(*d->pd, d->setup, dlg, msg, wp, reinterpret_cast<LPARAM>(d->pd)));
  }
  // The hook sees each message first; what it handles (nonzero) is done.
  if (UINT_PTR r = call_hook(*d->pd, d->setup, dlg, msg, wp, lp)) return static_cast<INT_PTR>(r);
  if (msg == WM_COMMAND) {
    command(dlg, *d, LOWORD(wp), HIWORD(wp));
    return TRUE;
  }
  return FALSE;
}

// The built-in layout (dialog units), with the ids the templates use.
const DLGTEMPLATE* build(win::TemplateBuilder& t, bool setup) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE, kTab = kChild | WS_TABSTOP;
  t.item(kChild | BS_GROUPBOX, 6, 4, 276, 86, 1075, "BUTTON", "Printer");
  t.item(kChild, 12, 18, 38, 10, 1093, "STATIC", "&Name:");
  t.item(kTab | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 52, 16, 150, 80, setup ? kListSetup : kListPrint,
         "COMBOBOX", "");
  t.item(kTab, 210, 14, 66, 16, kProperties, "BUTTON", "&Properties");
  const char* labels[] = {"Status:", "Type:", "Where:", "Comment:"};
  const int label_ids[] = {1095, 1094, 1097, 1096}, value_ids[] = {kStatus, kType, kWhere, kComment};
  for (int i = 0; i < 4; ++i) {
    // Rows are 12 units apart, so the four lines sit at y = 34, 46, 58 and 70.
    t.item(kChild, 12, 34 + 12 * i, 38, 10, label_ids[i], "STATIC", labels[i]);
    t.item(kChild | SS_NOPREFIX, 52, 34 + 12 * i, 150, 10, value_ids[i], "STATIC", "");
  }
  if (setup) {
    t.item(kChild | BS_GROUPBOX, 6, 94, 176, 62, 1073, "BUTTON", "Paper");
    t.item(kChild, 12, 108, 36, 10, 1089, "STATIC", "Si&ze:");
    t.item(kTab | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, 50, 106, 126, 80, kListPaper, "COMBOBOX", "");
    t.item(kChild, 12, 130, 36, 10, 1090, "STATIC", "&Source:");
    t.item(kTab | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, 50, 128, 126, 80, kListSource, "COMBOBOX", "");
    t.item(kChild | BS_GROUPBOX, 188, 94, 94, 62, 1072, "BUTTON", "Orientation");
    t.item(kTab | WS_GROUP | BS_AUTORADIOBUTTON, 222, 110, 56, 12, kPortrait, "BUTTON", "P&ortrait");
    t.item(kChild | BS_AUTORADIOBUTTON, 222, 128, 56, 12, kLandscape, "BUTTON", "L&andscape");
  } else {
    t.item(kTab | BS_AUTOCHECKBOX, 210, 70, 66, 14, kToFile, "BUTTON", "Print to fi&le");
    t.item(kChild | BS_GROUPBOX, 6, 94, 150, 72, 1072, "BUTTON", "Print range");
    t.item(kTab | WS_GROUP | BS_AUTORADIOBUTTON, 12, 106, 60, 12, kRadioAll, "BUTTON", "&All");
    t.item(kChild | BS_AUTORADIOBUTTON, 12, 122, 40, 12, kRadioPages, "BUTTON", "Pa&ges");
    t.item(kChild | BS_AUTORADIOBUTTON, 12, 138, 60, 12, kRadioSelection, "BUTTON", "&Selection");
    t.item(kChild, 54, 124, 22, 10, 1089, "STATIC", "&from:");
    t.item(kTab | WS_GROUP | WS_BORDER | ES_NUMBER, 76, 122, 22, 12, kFrom, "EDIT", "");
    t.item(kChild, 102, 124, 14, 10, 1090, "STATIC", "&to:");
    t.item(kTab | WS_BORDER | ES_NUMBER, 118, 122, 22, 12, kTo, "EDIT", "");
    t.item(kChild | BS_GROUPBOX, 162, 94, 120, 72, 1073, "BUTTON", "Copies");
    t.item(kChild, 168, 108, 70, 10, 1092, "STATIC", "Number of &copies:");
    t.item(kTab | WS_GROUP | WS_BORDER | ES_NUMBER, 240, 106, 30, 12, kCopies, "EDIT", "");
    t.item(kTab | BS_AUTOCHECKBOX, 212, 134, 60, 12, kCollate, "BUTTON", "C&ollate");
  }
  int y = setup ? 162 : 172;
  t.item(kTab | WS_GROUP | BS_DEFPUSHBUTTON, 150, y, 60, 16, IDOK, "BUTTON", "OK");
  t.item(kTab, 216, y, 60, 16, IDCANCEL, "BUTTON", "Cancel");
  return t.get();
}

// The caller's template (PD_ENABLE*TEMPLATE), else the built-in one.
HWND create(Dialog& d, HWND owner, win::TemplateBuilder& t) {
  const PRINTDLGA& pd = *d.pd;
  bool custom = d.setup ? (pd.Flags & PD_ENABLESETUPTEMPLATE) : (pd.Flags & PD_ENABLEPRINTTEMPLATE);
  if (!custom) return win::create_dialog_indirect(0, build(t, d.setup), owner, print_proc, reinterpret_cast<LPARAM>(&d), true);
  const unsigned char* data = nullptr;
  size_t size = 0;
  LPCSTR name = d.setup ? pd.lpSetupTemplateName : pd.lpPrintTemplateName;
  if (!name || !resource_data(pd.hInstance, RT_DIALOG, name, &data, &size)) {
    d.error = CDERR_FINDRESFAILURE;
    return 0;
  }
  HWND dlg = win::create_dialog_indirect(pd.hInstance, data, owner, print_proc, reinterpret_cast<LPARAM>(&d), true);
  if (!dlg) d.error = CDERR_DIALOGFAILURE;
  return dlg;
}

// Takes the oldest choice, so each one serves a single dialog. With an empty queue it returns
// false and leaves *c alone.
bool take_choice(PrintChoice* c) {
  std::lock_guard<std::mutex> g(printdlg_mu());
  if (choices().empty()) return false;
  *c = choices().front();
  choices().pop_front();
  return true;
}

// Buttons get BM_CLICK, so check boxes toggle and the parent is notified as with a mouse click.
// Anything else, including an id with no control, is sent to the dialog as a plain WM_COMMAND.
void click(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  char cls[32] = "";
  if (ctl) GetClassNameA(ctl, cls, sizeof cls);
  if (ctl && (strcasecmp(cls, "BUTTON") == 0 || strcasecmp(cls, "ICONBUTTON") == 0)) SendMessageA(ctl, BM_CLICK, 0, 0);
  else SendMessageA(dlg, WM_COMMAND, static_cast<WPARAM>(id), static_cast<LPARAM>(ctl));
}

// A scripted choice, filled into the live dialog as a user would.
void play(HWND dlg, Dialog& d, const PrintChoice& c) {
  if (!c.device.empty()) {
    // Searches from the top for the whole name, ignoring case. An unknown printer ends the dialog
    // with IDABORT, and run then reports PDERR_PRINTERNOTFOUND.
    LRESULT i = SendDlgItemMessageA(dlg, d.list(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(c.device.c_str()));
    if (i < 0) {
      d.error = PDERR_PRINTERNOTFOUND;
      EndDialog(dlg, IDABORT);
      return;
    }
    SendDlgItemMessageA(dlg, d.list(), CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    // CB_SETCURSEL sends no notification, so it is sent by hand; the hook and show_printer then
    // react as to a user's pick.
    SendMessageA(dlg, WM_COMMAND, command_of(d.list(), CBN_SELCHANGE), static_cast<LPARAM>(GetDlgItem(dlg, d.list())));
  }
  // Zero or empty fields in the choice mean "leave the control as it is", here and in the tests
  // below.
  if (c.copies > 0) SetDlgItemInt(dlg, kCopies, static_cast<UINT>(c.copies), FALSE);
  if (c.from || c.to) {
    SetDlgItemInt(dlg, kFrom, static_cast<UINT>(c.from), FALSE);
    SetDlgItemInt(dlg, kTo, static_cast<UINT>(c.to), FALSE);
    CheckRadioButton(dlg, kFirstRadio, kLastPrintRadio, kRadioPages);
  }
  if (c.orientation) CheckRadioButton(dlg, kPortrait, kLandscape, c.orientation == DMORIENT_LANDSCAPE ? kLandscape : kPortrait);
  if (c.paper) select_paper(dlg, spool::paper_of(c.paper).id);
  if (c.to_file) CheckDlgButton(dlg, kToFile, BST_CHECKED);
  // Extra clicks come after the values are in place and before OK or Cancel, so a button's handler
  // sees the filled dialog.
  for (WORD id : c.commands) click(dlg, id);
  SendMessageA(dlg, WM_COMMAND, static_cast<WPARAM>(c.ok ? IDOK : IDCANCEL), static_cast<LPARAM>(GetDlgItem(dlg, c.ok ? IDOK : IDCANCEL)));
  INT_PTR r;
  if (!win::dialog_ended(dlg, &r)) EndDialog(dlg, IDABORT);  // OK was refused: nothing waits
}

// One movable block: the DEVNAMES header, then three null-terminated strings. The handle passes to
// the caller of PrintDlgA through finish. Returns 0 if the memory cannot be had.
HGLOBAL make_devnames(const spool::Destination& d, bool to_file) {
  std::string driver = spool::kDriver, port = to_file ? spool::kFilePort : d.port;
  // The 3 is for the terminating nulls, one per string.
  size_t size = sizeof(DEVNAMES) + d.name.size() + driver.size() + port.size() + 3;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* base = static_cast<char*>(GlobalLock(h));
  if (!base) return 0;
  auto* dn = reinterpret_cast<DEVNAMES*>(base);
  size_t at = sizeof(DEVNAMES);
  // Appends a string with its null and returns where it began. With the 8-byte header, a device
  // name "Laser" lands at 8 and the driver name at 14.
  auto put = [&](const std::string& s) {
    std::memcpy(base + at, s.c_str(), s.size() + 1);
    WORD off = static_cast<WORD>(at);
    at += s.size() + 1;
    return off;
  };
  dn->wDeviceOffset = put(d.name);
  dn->wDriverOffset = put(driver);
  dn->wOutputOffset = put(port);
  dn->wDefault = d.is_default ? DN_DEFAULTPRN : 0;
  GlobalUnlock(h);
  return h;
}

// Frees the old block before building the new one, so whatever is wanted from it must be read
// first; run does so through devmode_in.
HGLOBAL make_devmode(HGLOBAL old, const spool::Destination& d, short orientation, short paper, int copies) {
  if (old) GlobalFree(old);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
  auto* dm = static_cast<DEVMODEA*>(GlobalLock(h));
  if (!dm) return 0;
  // Copies at most CCHDEVICENAME - 1 characters, and the zeroed block supplies the final null. A
  // longer name is cut here but stays whole in DEVNAMES.
  std::strncpy(reinterpret_cast<char*>(dm->dmDeviceName), d.name.c_str(), CCHDEVICENAME - 1);
  dm->dmSpecVersion = dm->dmDriverVersion = 0x400;
  dm->dmSize = sizeof(DEVMODEA);
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION;
  dm->dmOrientation = orientation;
  dm->dmPaperSize = paper;
  dm->dmCopies = static_cast<short>(copies > 0 ? copies : 1);
  dm->dmPrintQuality = dm->dmYResolution = static_cast<short>(d.dpi);
  dm->dmDefaultSource = DMBIN_AUTO;
  GlobalUnlock(h);
  return h;
}

// The chosen printer handed back: DEVMODE (orientation and paper kept from
// the caller's unless the setup dialog chose them), DEVNAMES and the DC.
BOOL finish(PRINTDLGA& pd, const spool::Destination& d, bool to_file, short orientation, short paper) {
  // Needed for PD_RETURNDEFAULT, where no dialog has turned a 0 into 1.
  if (pd.nCopies == 0) pd.nCopies = 1;
  // Both handles in pd are replaced, so any copy the caller kept of the old ones is no longer
  // valid afterwards.
  pd.hDevMode = make_devmode(pd.hDevMode, d, orientation, paper, pd.nCopies);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  pd.hDevNames = make_devnames(d, to_file);
  if (!pd.hDevMode || !pd.hDevNames) return failed(CDERR_MEMALLOCFAILURE);
  if (pd.Flags & (PD_RETURNDC | PD_RETURNIC)) {
    // The DEVMODE stays locked across CreateDCA, which reads it through the raw pointer.
    const void* dm = GlobalLock(pd.hDevMode);
    pd.hDC = CreateDCA(spool::kDriver, d.name.c_str(), to_file ? spool::kFilePort : d.port.c_str(), dm);
    GlobalUnlock(pd.hDevMode);
    // The new DEVMODE and DEVNAMES are already stored in pd at this point, so the caller has them
    // to free even though the call fails.
    if (!pd.hDC) return failed(PDERR_CREATEICFAILURE);
  }
  // Clears the error left by an earlier call, so that success reads back as 0.
  set_commdlg_error(0);
  return TRUE;
}

BOOL run(PRINTDLGA& pd) {
  Dialog d;
  d.pd = &pd;
  d.setup = (pd.Flags & PD_PRINTSETUP) != 0;
  // Must precede create, because WM_INITDIALOG arrives during it and init fills the list from
  // here.
  d.printers = all_printers();
  HWND owner = win::modal_owner(pd.hwndOwner);
  win::TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 288, d.setup ? 184 : 194,
                         d.setup ? "Print Setup" : "Print");
  HWND dlg = create(d, owner, t);
  if (!dlg) return failed(d.error ? d.error : CDERR_DIALOGFAILURE);
  PrintChoice c;
  // A scripted choice is played on the finished window before the modal loop is entered.
  if (take_choice(&c)) play(dlg, d, c);
  char caption[128] = "";
  GetWindowTextA(dlg, caption, sizeof caption);
  UiPrompt prompt{UiPrompt::Dialog, owner, caption, d.setup ? "print setup" : "print",
                  d.setup ? kSetupTemplate : kPrintTemplate, dlg};
  INT_PTR r = win::run_modal(dlg, owner, prompt, IDCANCEL);
  // Cancel returns FALSE with error 0, as callers of PrintDlg expect. IDABORT comes from play and
  // carries the reason in d.error, such as a missing printer.
  if (r != IDOK) return failed(r == IDABORT ? (d.error ? d.error : CDERR_INITIALIZATION) : 0);
  // Copied now because finish frees the caller's block before it writes the new one.
  DEVMODEA in = devmode_in(pd);
  short orientation = d.setup ? d.orientation
                              : ((in.dmFields & DM_ORIENTATION) && in.dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE
                                                                                                         : DMORIENT_PORTRAIT);
  // Outside setup the caller's paper is kept if its DEVMODE names one; otherwise the chosen
  // printer's own paper is used.
  short paper = d.setup ? d.paper : (in.dmFields & DM_PAPERSIZE) ? spool::paper_of(in.dmPaperSize).id : d.chosen.paper;
  return finish(pd, d.chosen, d.to_file, orientation, paper);
}

}  // namespace

// Queues a choice for a later dialog; several pushes are used in the order made, one per dialog
// that gets as far as having a window.
void print_dialog_push_choice(PrintChoice c) {
  std::lock_guard<std::mutex> g(printdlg_mu());
  choices().push_back(std::move(c));
}

// Drops choices no dialog has taken yet, so they cannot drive a later one.
void print_dialog_clear_choices() {
  std::lock_guard<std::mutex> g(printdlg_mu());
  choices().clear();
}

}  // namespace kovplat

using namespace kovplat;

KOV_EXPORT BOOL PrintDlgA(PRINTDLGA* pd) {
  if (!pd) return failed(CDERR_INITIALIZATION);
  // Two sizes are accepted, this build's own and kPrintDlgSize32. Anything else is refused before
  // further fields are read.
  if (pd->lStructSize != sizeof(PRINTDLGA) && pd->lStructSize != kPrintDlgSize32) return failed(CDERR_STRUCTSIZE);
  if (pd->Flags & PD_RETURNDEFAULT) {
    // The Win32 contract for PD_RETURNDEFAULT wants both handles null on entry; a caller's block
    // is refused here and not freed.
    if (pd->hDevMode || pd->hDevNames) return failed(PDERR_RETDEFFAILURE);
    spool::Destination d = spool::default_destination();
    // No window is made on this path, so no hook runs and queued choices stay queued.
    return finish(*pd, d, false, DMORIENT_PORTRAIT, d.paper);
  }
  return run(*pd);
}
