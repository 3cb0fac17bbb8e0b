// Dialogs from templates, the standard controls, menus and accelerators,
// message boxes, the Open/Save dialogs, help, carets, icons and the version
// query: the part of the window manager that the suite's dialogs stand on.
// Included by win.h.
#pragma once

// ---- dialogs ---------------------------------------------------------------
using INT_PTR = LONG_PTR;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles
constexpr DWORD DS_ABSALIGN = 0x01, DS_SYSMODAL = 0x02, DS_3DLOOK = 0x04, DS_LOCALEDIT = 0x20, DS_SETFONT = 0x40,
                DS_MODALFRAME = 0x80, DS_NOIDLEMSG = 0x100, DS_SETFOREGROUND = 0x200, DS_CONTROL = 0x400,
                DS_CENTER = 0x800;
// Dialog messages and answers
constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1, DM_REPOSITION = WM_USER + 2;
// Moving focus through this message lets the dialog manager update the default button too, which a
// bare SetFocus does not do.
constexpr UINT WM_NEXTDLGCTL = 0x0028;
// DM_GETDEFID puts this mark in the high word of its answer and the button id in the low word. A
// default button with id 1 gives 0x534B0001, so a zero high word means there is no default button.
constexpr WORD DC_HASDEFID = 0x534B;
constexpr UINT VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73;
constexpr WPARAM MSGF_DIALOGBOX = 0, MSGF_MESSAGEBOX = 1, MSGF_MENU = 2;
constexpr int IDHELP = 9;

// The in-memory form of a dialog template (the same bytes kovrc writes).
struct DLGTEMPLATE {
  // Packed, the header is 18 bytes: two DWORDs and five 16-bit fields. Natural alignment would
  // round it up to 20, and a reader stepping past sizeof would then miss the start of the menu,
  // class and title data that follows.
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  // These are dialog units, not pixels, so they scale with the dialog's font.
  short x, y, cx, cy;
} __attribute__((packed));
using LPCDLGTEMPLATEA = const DLGTEMPLATE*;

// The modeless form returns the window at once. The caller's message loop must then pass messages
// through IsDialogMessage for Tab, Enter and Escape to work, and param reaches the procedure as
// the lParam of WM_INITDIALOG.
KOV_EXPORT HWND CreateDialogParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
KOV_EXPORT HWND CreateDialogIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc,
                                           LPARAM param);
// The modal form runs its own message loop and returns the value given to EndDialog, or -1 if the
// dialog could not be created. Callers should keep -1 out of their own results.
KOV_EXPORT INT_PTR DialogBoxParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
KOV_EXPORT INT_PTR DialogBoxIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc,
                                           LPARAM param);
// Passes 0 as the parameter, so a procedure that expects a pointer in WM_INITDIALOG must be
// started through CreateDialogParamA instead.
inline HWND CreateDialogA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
  return CreateDialogParamA(inst, name, owner, proc, 0);
}
inline INT_PTR DialogBoxA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
  return DialogBoxParamA(inst, name, owner, proc, 0);
}
// Ends modal dialogs only; a modeless one is closed with DestroyWindow. The call marks the dialog
// as finished, and the modal loop leaves once the procedure has returned.
KOV_EXPORT BOOL EndDialog(HWND dlg, INT_PTR result);
// This is for window procedures of private dialog classes. It calls the dialog procedure itself,
// so a DLGPROC that called it for unhandled messages would recurse; a DLGPROC returns FALSE
// instead.
KOV_EXPORT LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
// Converts in place from dialog units to pixels: x times the base width over 4, y times the base
// height over 8. With a 6 by 13 base, x = 50 becomes 75 and y = 16 becomes 26.
KOV_EXPORT BOOL MapDialogRect(HWND dlg, RECT* r);
// Packs the width in the low word and the height in the high word. The values describe the system
// font, so a dialog with DS_SETFONT needs MapDialogRect instead.
KOV_EXPORT LONG GetDialogBaseUnits();
KOV_EXPORT HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
KOV_EXPORT HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
KOV_EXPORT BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text);
KOV_EXPORT UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buf, int size);
KOV_EXPORT BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed);
// Zero is both a valid number and the failure result; only *ok tells them apart.
KOV_EXPORT UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL is_signed);
KOV_EXPORT BOOL CheckDlgButton(HWND dlg, int id, UINT check);
KOV_EXPORT UINT IsDlgButtonChecked(HWND dlg, int id);
// The range from first to last is inclusive, and every button in it except check is cleared, so
// the ids of a group must be consecutive.
KOV_EXPORT BOOL CheckRadioButton(HWND dlg, int first, int last, int check);

// ---- controls --------------------------------------------------------------
constexpr DWORD BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_USERBUTTON = 0x8, BS_PUSHBOX = 0xA, BS_TYPEMASK = 0xF,
                BS_LEFTTEXT = 0x20, BS_MULTILINE = 0x2000;
constexpr WORD BN_PAINT = 1, BN_HILITE = 2, BN_UNHILITE = 3, BN_DISABLE = 4, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;
// The low five bits hold one type number, not separate flags. SS_BITMAP (0xE) contains the bit of
// SS_GRAYFRAME (0x8), so compare style & SS_TYPEMASK with the whole value.
constexpr DWORD SS_GRAYFRAME = 0x8, SS_WHITEFRAME = 0x9, SS_BITMAP = 0xE, SS_TYPEMASK = 0x1F, SS_NOTIFY = 0x100,
                SS_SUNKEN = 0x1000;
constexpr UINT STM_SETICON = 0x0170, STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173;
constexpr WPARAM IMAGE_BITMAP = 0, IMAGE_ICON = 1;
constexpr WORD STN_CLICKED = 0;

// ES_LEFT is zero and cannot be found with a bit test; left alignment is the absence of ES_CENTER
// and ES_RIGHT.
constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
                ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                ES_NOHIDESEL = 0x100, ES_OEMCONVERT = 0x400, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000,
                ES_NUMBER = 0x2000;
// EM_LIMITTEXT and EM_SETLIMITTEXT are the same number, so one switch cannot have a case for both.
// EM_GETLINE reads the buffer size from the first word of the buffer, which must be filled in
// before sending.
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETRECT = 0x00B2, EM_LINESCROLL = 0x00B6,
               EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9, EM_GETLINECOUNT = 0x00BA,
               EM_LINEINDEX = 0x00BB, EM_LINELENGTH = 0x00C1, EM_REPLACESEL = 0x00C2, EM_GETLINE = 0x00C4,
               EM_LIMITTEXT = 0x00C5, EM_SETLIMITTEXT = 0x00C5, EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7,
               EM_FMTLINES = 0x00C8, EM_LINEFROMCHAR = 0x00C9, EM_SETPASSWORDCHAR = 0x00CC,
               EM_EMPTYUNDOBUFFER = 0x00CD, EM_GETFIRSTVISIBLELINE = 0x00CE, EM_SETREADONLY = 0x00CF,
               EM_GETPASSWORDCHAR = 0x00D2, EM_GETLIMITTEXT = 0x00D5;
constexpr WORD EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_UPDATE = 0x0400, EN_ERRSPACE = 0x0500,
               EN_MAXTEXT = 0x0501, EN_HSCROLL = 0x0601, EN_VSCROLL = 0x0602;

constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_NOREDRAW = 0x4, LBS_MULTIPLESEL = 0x8,
                LBS_OWNERDRAWFIXED = 0x10, LBS_OWNERDRAWVARIABLE = 0x20, LBS_HASSTRINGS = 0x40,
                LBS_USETABSTOPS = 0x80, LBS_NOINTEGRALHEIGHT = 0x100, LBS_MULTICOLUMN = 0x200,
                LBS_WANTKEYBOARDINPUT = 0x400, LBS_EXTENDEDSEL = 0x800, LBS_DISABLENOSCROLL = 0x1000,
                LBS_NOSEL = 0x4000;
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
               LB_SELITEMRANGEEX = 0x0183, LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186,
               LB_GETSEL = 0x0187, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A,
               LB_GETCOUNT = 0x018B, LB_SELECTSTRING = 0x018C, LB_DIR = 0x018D, LB_GETTOPINDEX = 0x018E,
               LB_FINDSTRING = 0x018F, LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_SETTABSTOPS = 0x0192,
               LB_SETTOPINDEX = 0x0197, LB_GETITEMRECT = 0x0198, LB_GETITEMDATA = 0x0199,
               LB_SETITEMDATA = 0x019A, LB_SELITEMRANGE = 0x019B, LB_SETANCHORINDEX = 0x019C,
               LB_GETANCHORINDEX = 0x019D, LB_SETCARETINDEX = 0x019E, LB_GETCARETINDEX = 0x019F,
               LB_SETITEMHEIGHT = 0x01A0, LB_GETITEMHEIGHT = 0x01A1, LB_FINDSTRINGEXACT = 0x01A2;
// Check for these negative results before using an answer as an index or length. LB_GETITEMDATA is
// ambiguous, since stored data of -1 looks just like LB_ERR.
constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
// Notification codes travel in the high word of WM_COMMAND's wParam, so LBN_ERRSPACE is -2 cut to
// 16 bits. Comparing that word with the int -2 would fail, as it widens to 65534.
constexpr WORD LBN_ERRSPACE = 0xFFFE, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// The low two bits are a number: CBS_DROPDOWNLIST (3) is also CBS_SIMPLE | CBS_DROPDOWN. Mask with
// 3 before comparing; a sorted list style of 0x103 gives 3.
constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWFIXED = 0x10,
                CBS_OWNERDRAWVARIABLE = 0x20, CBS_AUTOHSCROLL = 0x40, CBS_OEMCONVERT = 0x80, CBS_SORT = 0x100,
                CBS_HASSTRINGS = 0x200, CBS_NOINTEGRALHEIGHT = 0x400, CBS_DISABLENOSCROLL = 0x800;
constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
               CB_DELETESTRING = 0x0144, CB_DIR = 0x0145, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147,
               CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A,
               CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E,
               CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
               CB_GETDROPPEDCONTROLRECT = 0x0152, CB_SETITEMHEIGHT = 0x0153, CB_GETITEMHEIGHT = 0x0154,
               CB_GETDROPPEDSTATE = 0x0157, CB_FINDSTRINGEXACT = 0x0158;
constexpr LRESULT CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;
// These codes overlap those of list boxes: 3 is CBN_SETFOCUS here but LBN_SELCANCEL there. A
// WM_COMMAND handler must look at the control id before it reads the code.
constexpr WORD CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6,
               CBN_CLOSEUP = 8, CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;

constexpr DWORD SBS_HORZ = 0x0, SBS_VERT = 0x1;
constexpr UINT SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2, SBM_GETRANGE = 0x00E3,
               SBM_SETRANGEREDRAW = 0x00E6, SBM_SETSCROLLINFO = 0x00E9, SBM_GETSCROLLINFO = 0x00EA;

// Comes with WM_COMPAREITEM when a sorted owner-drawn control without strings places an item. The
// owner answers -1, 0 or 1 as item 1 sorts before, equal to or after item 2.
struct COMPAREITEMSTRUCT {
  UINT CtlType, CtlID;
  HWND hwndItem;
  UINT itemID1;
  ULONG_PTR itemData1;
  UINT itemID2;
  ULONG_PTR itemData2;
  DWORD dwLocaleId;
};
// Comes with WM_DELETEITEM, the owner's chance to free whatever itemData points to.
struct DELETEITEMSTRUCT {
  UINT CtlType, CtlID, itemID;
  HWND hwndItem;
  ULONG_PTR itemData;
};

// ---- menus and accelerators ------------------------------------------------
constexpr UINT MF_INSERT = 0x0, MF_CHANGE = 0x80, MF_APPEND = 0x100, MF_DELETE = 0x200, MF_REMOVE = 0x1000,
               MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400, MF_SEPARATOR = 0x800, MF_ENABLED = 0x0, MF_GRAYED = 0x1,
               MF_DISABLED = 0x2, MF_UNCHECKED = 0x0, MF_CHECKED = 0x8, MF_STRING = 0x0, MF_BITMAP = 0x4,
               MF_OWNERDRAW = 0x100, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20, MF_MENUBREAK = 0x40,
               MF_HILITE = 0x80, MF_END = 0x80, MF_SYSMENU = 0x2000, MF_HELP = 0x4000, MF_MOUSESELECT = 0x8000;
// With TPM_RETURNCMD the BOOL result of TrackPopupMenu carries the chosen command id, and 0 means
// nothing was chosen.
constexpr UINT TPM_LEFTALIGN = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_RETURNCMD = 0x100;
// The system uses the low four bits of WM_SYSCOMMAND's wParam, so mask with 0xFFF0 first: 0xF103
// becomes SC_KEYMENU, 0xF100.
constexpr WPARAM SC_KEYMENU = 0xF100, SC_TASKLIST = 0xF130;
// FVIRTKEY decides whether key is a virtual key or a character code. Ctrl+F3 is fVirt = FVIRTKEY |
// FCONTROL = 0x09 with key = VK_F3.
constexpr BYTE FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
// Alignment puts a pad byte after fVirt, making 6 bytes. Accelerator entries in a resource take 8,
// so resource bytes cannot be cast to an array of these.
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};

KOV_EXPORT HMENU CreateMenu();
KOV_EXPORT HMENU CreatePopupMenu();
// Submenus are destroyed along with it. A menu attached to a window goes with that window, so only
// detached menus need this call.
KOV_EXPORT BOOL DestroyMenu(HMENU menu);
KOV_EXPORT BOOL IsMenu(HMENU menu);
KOV_EXPORT HMENU LoadMenuA(HINSTANCE inst, LPCSTR name);
KOV_EXPORT HMENU LoadMenuIndirectA(const void* tmpl);
// With MF_POPUP, id is the submenu's handle instead of a command, which is why it is
// pointer-sized.
KOV_EXPORT BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
// The flags say how pos is read. MF_BYCOMMAND is zero and therefore the default, so a position
// needs MF_BYPOSITION.
KOV_EXPORT BOOL InsertMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR text);
KOV_EXPORT BOOL ModifyMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR text);
KOV_EXPORT BOOL DeleteMenu(HMENU menu, UINT pos, UINT flags);
// Unlike DeleteMenu, this leaves a submenu alive; the caller keeps its handle and must destroy or
// reattach it.
KOV_EXPORT BOOL RemoveMenu(HMENU menu, UINT pos, UINT flags);
KOV_EXPORT BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Returns the previous check state, or 0xFFFFFFFF when the item does not exist.
KOV_EXPORT DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
KOV_EXPORT UINT GetMenuState(HMENU menu, UINT item, UINT flags);
KOV_EXPORT int GetMenuItemCount(HMENU menu);
// An item that opens a submenu has no command id and gives 0xFFFFFFFF.
KOV_EXPORT UINT GetMenuItemID(HMENU menu, int pos);
KOV_EXPORT int GetMenuStringA(HMENU menu, UINT item, LPSTR buf, int size, UINT flags);
KOV_EXPORT HMENU GetSubMenu(HMENU menu, int pos);
KOV_EXPORT HMENU GetMenu(HWND hwnd);
// The window's former menu is detached, not destroyed, so fetch it with GetMenu first if it is to
// be freed.
KOV_EXPORT BOOL SetMenu(HWND hwnd, HMENU menu);
KOV_EXPORT BOOL DrawMenuBar(HWND hwnd);
KOV_EXPORT HMENU GetSystemMenu(HWND hwnd, BOOL revert);
KOV_EXPORT BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* r);
KOV_EXPORT HACCEL LoadAcceleratorsA(HINSTANCE inst, LPCSTR name);
KOV_EXPORT HACCEL CreateAcceleratorTableA(const ACCEL* table, int count);
KOV_EXPORT BOOL DestroyAcceleratorTable(HACCEL accel);
// Call it before TranslateMessage and DispatchMessage, and skip both when it returns nonzero, or
// the keystroke is handled twice.
KOV_EXPORT int TranslateAcceleratorA(HWND hwnd, HACCEL accel, MSG* msg);

// ---- carets, cursors and icons ---------------------------------------------
KOV_EXPORT BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
KOV_EXPORT BOOL DestroyCaret();
KOV_EXPORT BOOL ShowCaret(HWND hwnd);
// Hiding is counted: after two calls, two ShowCaret calls are needed before the caret appears
// again.
KOV_EXPORT BOOL HideCaret(HWND hwnd);
KOV_EXPORT BOOL SetCaretPos(int x, int y);
KOV_EXPORT BOOL GetCaretPos(POINT* pt);
KOV_EXPORT UINT GetCaretBlinkTime();
KOV_EXPORT BOOL SetCaretBlinkTime(UINT ms);
KOV_EXPORT HCURSOR GetCursor();
KOV_EXPORT BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
KOV_EXPORT BOOL DestroyIcon(HICON icon);
KOV_EXPORT HBITMAP LoadBitmapA(HINSTANCE inst, LPCSTR name);

// ---- message boxes, help and the version -----------------------------------
constexpr UINT MB_ICONMASK = 0xF0, MB_MODEMASK = 0x3000, MB_NOFOCUS = 0x8000;
constexpr UINT HELP_CONTEXT = 0x1, HELP_QUIT = 0x2, HELP_INDEX = 0x3, HELP_CONTENTS = 0x3, HELP_HELPONHELP = 0x4,
               HELP_SETINDEX = 0x5, HELP_KEY = 0x101, HELP_FINDER = 0xB;
KOV_EXPORT BOOL WinHelpA(HWND hwnd, LPCSTR file, UINT command, ULONG_PTR data);

// The caller sets dwOSVersionInfoSize to the size of the structure before calling GetVersionExA.
// Five DWORDs and 128 characters make 148 bytes.
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
  CHAR szCSDVersion[128];
};
constexpr DWORD VER_PLATFORM_WIN32s = 0, VER_PLATFORM_WIN32_WINDOWS = 1, VER_PLATFORM_WIN32_NT = 2;
// NT 4.0 unless <root>/platform.ini [Version] Major, Minor, Build, Platform say otherwise.
KOV_EXPORT BOOL GetVersionExA(OSVERSIONINFOA* info);
// The major version is in the low byte and the minor in the next, so 3.51 gives a low word of
// 0x3303 and 4.0 gives 0x0004. Split the bytes before comparing, since the raw words sort the
// wrong way round.
KOV_EXPORT DWORD GetVersion();

// ---- Open and Save dialogs -------------------------------------------------
struct OPENFILENAMEA;
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
// Carries both the request and the answer: the dialog writes the path, offsets, filter index and
// some flags back into it. The buffers belong to the caller and must outlive the call.
struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  // Pairs of description and pattern, each ended by a NUL, with one more NUL after the last pair.
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  // Counts from 1; 0 selects the custom filter. On return it holds the user's choice.
  DWORD nFilterIndex;
  // Read as the initial file name before it is overwritten, so the buffer must start with a NUL
  // when there is none.
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  // Character offsets into lpstrFile. For C:\docs\a.txt, nFileOffset is 8 and nFileExtension is
  // 10, just past the dot.
  WORD nFileOffset;
  WORD nFileExtension;
  // Written without the dot, and appended when the user types a name with no extension.
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  // Used only when Flags has OFN_ENABLEHOOK; lpTemplateName likewise depends on
  // OFN_ENABLETEMPLATE.
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};
using OPENFILENAME = OPENFILENAMEA;
using LPOPENFILENAMEA = OPENFILENAMEA*;
constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                OFN_SHOWHELP = 0x10, OFN_ENABLEHOOK = 0x20, OFN_ENABLETEMPLATE = 0x40,
                OFN_ENABLETEMPLATEHANDLE = 0x80, OFN_NOVALIDATE = 0x100, OFN_ALLOWMULTISELECT = 0x200,
                OFN_EXTENSIONDIFFERENT = 0x400, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                OFN_CREATEPROMPT = 0x2000, OFN_NOREADONLYRETURN = 0x8000, OFN_NOTESTFILECREATE = 0x10000,
                OFN_EXPLORER = 0x80000, OFN_NODEREFERENCELINKS = 0x100000, OFN_LONGNAMES = 0x200000;
// Control ids of the dialog (the same as the system's).
constexpr int stc1 = 0x0440, stc2 = 0x0441, stc3 = 0x0442, stc4 = 0x0443, lst1 = 0x0460, lst2 = 0x0461,
              cmb1 = 0x0470, cmb2 = 0x0471, edt1 = 0x0480, chx1 = 0x0410, psh15 = 0x040E;
// Messages a hook sends to the dialog (its parent in the explorer style).
constexpr UINT CDM_FIRST = WM_USER + 100, CDM_GETSPEC = CDM_FIRST + 0, CDM_GETFILEPATH = CDM_FIRST + 1,
               CDM_GETFOLDERPATH = CDM_FIRST + 2, CDM_SETCONTROLTEXT = CDM_FIRST + 4, CDM_HIDECONTROL = CDM_FIRST + 5,
               CDM_SETDEFEXT = CDM_FIRST + 6;
// Notifications to the hook (WM_NOTIFY with an OFNOTIFYA).
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
// The header comes first, so a hook can read lParam as an NMHDR, check code, and then cast the
// same pointer to this type.
struct OFNOTIFYA {
  NMHDR hdr;
  OPENFILENAMEA* lpOFN;
  LPSTR pszFile;
};
// The codes count down from -601 as unsigned values: CDN_FIRST wraps to 0xFFFFFDA7 and CDN_FILEOK
// is 0xFFFFFDA2. UINT matches NMHDR::code, so comparisons need no cast.
constexpr UINT CDN_FIRST = 0u - 601u, CDN_INITDONE = CDN_FIRST, CDN_SELCHANGE = CDN_FIRST - 1,
               CDN_FOLDERCHANGE = CDN_FIRST - 2, CDN_SHAREVIOLATION = CDN_FIRST - 3, CDN_HELP = CDN_FIRST - 4,
               CDN_FILEOK = CDN_FIRST - 5, CDN_TYPECHANGE = CDN_FIRST - 6;
// CommDlgExtendedError
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF, CDERR_STRUCTSIZE = 0x0001, CDERR_INITIALIZATION = 0x0002,
                CDERR_NOTEMPLATE = 0x0003, CDERR_NOHINSTANCE = 0x0004, CDERR_FINDRESFAILURE = 0x0006,
                CDERR_LOADRESFAILURE = 0x0007, FNERR_SUBCLASSFAILURE = 0x3001, FNERR_INVALIDFILENAME = 0x3002,
                FNERR_BUFFERTOOSMALL = 0x3003;
// FALSE means either cancel or failure. CommDlgExtendedError, called straight afterwards, returns
// 0 for a cancel and an error code otherwise.
KOV_EXPORT BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
KOV_EXPORT BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
KOV_EXPORT DWORD CommDlgExtendedError();

// These macros ignore scope: a member function or variable with one of these names is renamed too,
// and its declaration and uses agree only if all of them see this header.
#define CreateDialogParam CreateDialogParamA
#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define DialogBoxParam DialogBoxParamA
#define DialogBoxIndirectParam DialogBoxIndirectParamA
#define CreateDialog CreateDialogA
#define DialogBox DialogBoxA
#define DefDlgProc DefDlgProcA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#define LoadMenu LoadMenuA
#define LoadMenuIndirect LoadMenuIndirectA
#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define ModifyMenu ModifyMenuA
#define GetMenuString GetMenuStringA
#define LoadAccelerators LoadAcceleratorsA
#define CreateAcceleratorTable CreateAcceleratorTableA
#define TranslateAccelerator TranslateAcceleratorA
#define LoadBitmap LoadBitmapA
#define WinHelp WinHelpA
#define OSVERSIONINFO OSVERSIONINFOA
#define GetVersionEx GetVersionExA
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
#define OFNOTIFY OFNOTIFYA
