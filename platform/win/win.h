// Windows, classes, messages, timers and message boxes: the window manager of
// one process. Top-level windows of other processes of the same installation
// root are reachable too (EnumWindows, FindWindow, Get*Long, Post/SendMessage).
#pragma once

#include "../base/wintypes.h"
#include "../base/module.h"

// ---- procedures and structures -------------------------------------------
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
using WNDCLASS = WNDCLASSA;

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};
using WNDCLASSEX = WNDCLASSEXA;

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTA;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct WINDOWPOS {
  HWND hwnd, hwndInsertAfter;
  int x, y, cx, cy;
  UINT flags;
};

struct MINMAXINFO {
  POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

struct SCROLLINFO {
  UINT cbSize, fMask;
  int nMin, nMax;
  UINT nPage;
  int nPos, nTrackPos;
};

// ---- class styles ----------------------------------------------------------
constexpr UINT CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008, CS_OWNDC = 0x0020,
               CS_CLASSDC = 0x0040, CS_PARENTDC = 0x0080, CS_NOCLOSE = 0x0200, CS_SAVEBITS = 0x0800,
               CS_GLOBALCLASS = 0x4000;

// ---- window styles ---------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000,
                WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000, WS_ICONIC = WS_MINIMIZE,
                WS_SIZEBOX = WS_THICKFRAME,
                WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU, WS_CHILDWINDOW = WS_CHILD;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001, WS_EX_NOPARENTNOTIFY = 0x00000004,
                WS_EX_TOPMOST = 0x00000008, WS_EX_ACCEPTFILES = 0x00000010, WS_EX_TRANSPARENT = 0x00000020,
                WS_EX_TOOLWINDOW = 0x00000080, WS_EX_WINDOWEDGE = 0x00000100, WS_EX_CLIENTEDGE = 0x00000200,
                WS_EX_CONTROLPARENT = 0x00010000, WS_EX_STATICEDGE = 0x00020000, WS_EX_APPWINDOW = 0x00040000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
#define HWND_DESKTOP ((HWND)0)
constexpr HWND HWND_TOP = 0, HWND_BOTTOM = 1, HWND_TOPMOST = 0xFFFFFFFFu, HWND_NOTOPMOST = 0xFFFFFFFEu,
               HWND_BROADCAST = 0xFFFFu;

// ---- window and class long offsets ----------------------------------------
constexpr int GWL_WNDPROC = -4, GWL_HINSTANCE = -6, GWL_HWNDPARENT = -8, GWL_STYLE = -16,
              GWL_EXSTYLE = -20, GWL_USERDATA = -21, GWL_ID = -12;
constexpr int GWLP_WNDPROC = -4, GWLP_HINSTANCE = -6, GWLP_HWNDPARENT = -8, GWLP_USERDATA = -21,
              GWLP_ID = -12;
constexpr int DWL_MSGRESULT = 0, DWL_DLGPROC = 4, DWL_USER = 8;
constexpr int GCL_MENUNAME = -8, GCL_HBRBACKGROUND = -10, GCL_HCURSOR = -12, GCL_HICON = -14,
              GCL_HMODULE = -16, GCL_CBWNDEXTRA = -18, GCL_CBCLSEXTRA = -20, GCL_WNDPROC = -24,
              GCL_STYLE = -26, GCW_ATOM = -32, GCL_HICONSM = -34;
constexpr int GCLP_HBRBACKGROUND = -10, GCLP_WNDPROC = -24;

// ---- messages --------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
               WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
               WM_ENABLE = 0x000A, WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D,
               WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUERYENDSESSION = 0x0011,
               WM_QUIT = 0x0012, WM_QUERYOPEN = 0x0013, WM_ERASEBKGND = 0x0014, WM_SYSCOLORCHANGE = 0x0015,
               WM_ENDSESSION = 0x0016, WM_SHOWWINDOW = 0x0018, WM_CTLCOLOR = 0x0019,
               WM_WININICHANGE = 0x001A, WM_ACTIVATEAPP = 0x001C, WM_FONTCHANGE = 0x001D,
               WM_TIMECHANGE = 0x001E, WM_CANCELMODE = 0x001F, WM_SETCURSOR = 0x0020,
               WM_MOUSEACTIVATE = 0x0021, WM_CHILDACTIVATE = 0x0022, WM_QUEUESYNC = 0x0023,
               WM_GETMINMAXINFO = 0x0024, WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C,
               WM_DELETEITEM = 0x002D, WM_VKEYTOITEM = 0x002E, WM_CHARTOITEM = 0x002F,
               WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_QUERYDRAGICON = 0x0037,
               WM_COMPAREITEM = 0x0039, WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047,
               WM_COPYDATA = 0x004A, WM_NOTIFY = 0x004E, WM_HELP = 0x0053, WM_CONTEXTMENU = 0x007B,
               WM_STYLECHANGING = 0x007C, WM_STYLECHANGED = 0x007D, WM_GETICON = 0x007F, WM_SETICON = 0x0080,
               WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082, WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084,
               WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086, WM_GETDLGCODE = 0x0087,
               WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2,
               WM_NCLBUTTONDBLCLK = 0x00A3, WM_NCRBUTTONDOWN = 0x00A4, WM_NCRBUTTONUP = 0x00A5,
               WM_KEYFIRST = 0x0100, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
               WM_DEADCHAR = 0x0103, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106,
               WM_KEYLAST = 0x0108, WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112,
               WM_TIMER = 0x0113, WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_INITMENU = 0x0116,
               WM_INITMENUPOPUP = 0x0117, WM_MENUSELECT = 0x011F, WM_MENUCHAR = 0x0120,
               WM_ENTERIDLE = 0x0121, WM_CTLCOLORMSGBOX = 0x0132, WM_CTLCOLOREDIT = 0x0133,
               WM_CTLCOLORLISTBOX = 0x0134, WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORDLG = 0x0136,
               WM_CTLCOLORSCROLLBAR = 0x0137, WM_CTLCOLORSTATIC = 0x0138, WM_MOUSEFIRST = 0x0200,
               WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
               WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
               WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
               WM_MBUTTONDBLCLK = 0x0209, WM_MOUSELAST = 0x0209, WM_PARENTNOTIFY = 0x0210,
               WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212, WM_MDICREATE = 0x0220,
               WM_DROPFILES = 0x0233, WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302,
               WM_CLEAR = 0x0303, WM_UNDO = 0x0304, WM_PALETTECHANGED = 0x0311,
               WM_QUERYNEWPALETTE = 0x030F, WM_DDE_FIRST = 0x03E0, WM_USER = 0x0400, WM_APP = 0x8000;

// Dynamic data exchange between windows (the blocks and lParam packing are in
// ipc/dde.h).
constexpr UINT WM_DDE_INITIATE = 0x03E0, WM_DDE_TERMINATE = 0x03E1, WM_DDE_ADVISE = 0x03E2,
               WM_DDE_UNADVISE = 0x03E3, WM_DDE_ACK = 0x03E4, WM_DDE_DATA = 0x03E5,
               WM_DDE_REQUEST = 0x03E6, WM_DDE_POKE = 0x03E7, WM_DDE_EXECUTE = 0x03E8,
               WM_DDE_LAST = 0x03E8;

// WM_ACTIVATE, WM_SIZE, WM_SHOWWINDOW, WM_NCHITTEST and mouse-activate values
constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
constexpr LRESULT HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2,
                  HTSYSMENU = 3, HTMENU = 5, HTHSCROLL = 6, HTVSCROLL = 7, HTMINBUTTON = 8,
                  HTMAXBUTTON = 9, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTBOTTOM = 15, HTBORDER = 18,
                  HTCLOSE = 20;
constexpr LRESULT MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4;
constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                 SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;
// WM_GETDLGCODE answers
constexpr LRESULT DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004,
                  DLGC_WANTMESSAGE = 0x0004, DLGC_HASSETSEL = 0x0008, DLGC_DEFPUSHBUTTON = 0x0010,
                  DLGC_UNDEFPUSHBUTTON = 0x0020, DLGC_RADIOBUTTON = 0x0040, DLGC_WANTCHARS = 0x0080,
                  DLGC_STATIC = 0x0100, DLGC_BUTTON = 0x2000;
// mouse key flags in wParam
constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008,
                 MK_MBUTTON = 0x0010;

// Scroll bars
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr WPARAM SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2,
                 SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4,
                 SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8,
               SIF_TRACKPOS = 0x10, SIF_ALL = 0x17;

// ShowWindow
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
              SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6,
              SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10;
// SetWindowPos
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
               SWP_NOACTIVATE = 0x0010, SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040,
               SWP_HIDEWINDOW = 0x0080, SWP_NOCOPYBITS = 0x0100, SWP_NOOWNERZORDER = 0x0200;
// GetWindow
constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4,
               GW_CHILD = 5;
// RedrawWindow
constexpr UINT RDW_INVALIDATE = 0x0001, RDW_INTERNALPAINT = 0x0002, RDW_ERASE = 0x0004,
               RDW_VALIDATE = 0x0008, RDW_NOERASE = 0x0020, RDW_ALLCHILDREN = 0x0080,
               RDW_UPDATENOW = 0x0100, RDW_ERASENOW = 0x0200, RDW_FRAME = 0x0400;
// ScrollWindowEx
constexpr UINT SW_SCROLLCHILDREN = 0x0001, SW_INVALIDATE = 0x0002, SW_ERASE = 0x0004;

// PeekMessage
constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001, PM_NOYIELD = 0x0002;
// SendMessageTimeout
constexpr UINT SMTO_NORMAL = 0x0000, SMTO_BLOCK = 0x0001, SMTO_ABORTIFHUNG = 0x0002;
// MsgWaitForMultipleObjects
constexpr DWORD QS_KEY = 0x1, QS_MOUSEMOVE = 0x2, QS_MOUSEBUTTON = 0x4, QS_POSTMESSAGE = 0x8,
                QS_TIMER = 0x10, QS_PAINT = 0x20, QS_SENDMESSAGE = 0x40, QS_ALLINPUT = 0xFF;

// Virtual keys
constexpr UINT VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_BACK = 0x08, VK_TAB = 0x09,
               VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
               VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
               VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
               VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F10 = 0x79;

// Dialog command ids (also the answers of MessageBox)
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// MessageBox
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
               MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10,
               MB_ICONSTOP = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
               MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40,
               MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
               MB_DEFMASK = 0xF00, MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000,
               MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;

// System metrics
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
              SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
              SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
              SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CYVSCROLL = 20,
              SM_CXHSCROLL = 21, SM_DEBUG = 22, SM_SWAPBUTTON = 23, SM_CXMIN = 28, SM_CYMIN = 29,
              SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXMINTRACK = 34,
              SM_CYMINTRACK = 35, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_DBCSENABLED = 42,
              SM_CXFIXEDFRAME = 7, SM_CYFIXEDFRAME = 8, SM_CXSIZEFRAME = 32, SM_CYSIZEFRAME = 33,
              SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CXMAXIMIZED = 61, SM_CYMAXIMIZED = 62,
              SM_CLEANBOOT = 67, SM_MOUSEPRESENT = 19, SM_CXEDGE = 45, SM_CYEDGE = 46;

// System colours
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
              COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
              COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10,
              COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
              COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
              COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
              COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
              COLOR_3DFACE = COLOR_BTNFACE, COLOR_3DSHADOW = COLOR_BTNSHADOW,
              COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;

// Cursors and icons named by number
// MAKEINTRESOURCE and IS_INTRESOURCE come with the module calls.
#define MAKEINTRESOURCEA(i) ((LPCSTR)(ULONG_PTR)(WORD)(i))
#define MAKEINTATOM(i) ((LPCSTR)(ULONG_PTR)(WORD)(i))
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)

// Errors of the window manager
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400, ERROR_CANNOT_FIND_WND_CLASS = 1407,
                ERROR_WINDOW_OF_OTHER_THREAD = 1408, ERROR_CLASS_ALREADY_EXISTS = 1410,
                ERROR_CLASS_DOES_NOT_EXIST = 1411, ERROR_CLASS_HAS_WINDOWS = 1412,
                ERROR_TLW_WITH_WSCHILD = 1406, ERROR_INVALID_INDEX = 1413;

// Control notifications and messages the suite's dialogs use (the controls
// themselves come with the dialog manager).
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
               BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5;
constexpr WPARAM BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8;
constexpr WORD BN_CLICKED = 0, BN_DOUBLECLICKED = 5, CBN_SELCHANGE = 1, CBN_DROPDOWN = 7, EN_CHANGE = 0x0300,
               LBN_SELCHANGE = 1, LBN_DBLCLK = 2;
constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                BS_RADIOBUTTON = 0x4, BS_GROUPBOX = 0x7, BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB;
constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BLACKRECT = 0x4,
                SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6, SS_BLACKFRAME = 0x7, SS_SIMPLE = 0xB,
                SS_LEFTNOWORDWRAP = 0xC, SS_OWNERDRAW = 0xD, SS_NOPREFIX = 0x80;
constexpr int DLGWINDOWEXTRA = 30;
// Owner-drawn items
constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10,
               ODS_DEFAULT = 0x20;
struct DRAWITEMSTRUCT {
  UINT CtlType, CtlID, itemID, itemAction, itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType, CtlID, itemID, itemWidth, itemHeight;
  ULONG_PTR itemData;
};

// Clipboard formats
constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_DIB = 8;

// ---- classes ---------------------------------------------------------------
KOV_EXPORT ATOM RegisterClassA(const WNDCLASSA* wc);
KOV_EXPORT ATOM RegisterClassExA(const WNDCLASSEXA* wc);
KOV_EXPORT BOOL UnregisterClassA(LPCSTR name, HINSTANCE inst);
KOV_EXPORT BOOL GetClassInfoA(HINSTANCE inst, LPCSTR name, WNDCLASSA* out);
KOV_EXPORT BOOL GetClassInfoExA(HINSTANCE inst, LPCSTR name, WNDCLASSEXA* out);
KOV_EXPORT int GetClassNameA(HWND hwnd, LPSTR buf, int size);
KOV_EXPORT DWORD GetClassLongA(HWND hwnd, int index);
KOV_EXPORT DWORD SetClassLongA(HWND hwnd, int index, LONG value);
KOV_EXPORT ULONG_PTR GetClassLongPtrA(HWND hwnd, int index);
KOV_EXPORT ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
KOV_EXPORT WORD GetClassWord(HWND hwnd, int index);

// ---- windows ---------------------------------------------------------------
KOV_EXPORT HWND CreateWindowExA(DWORD exstyle, LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int cx,
                                int cy, HWND parent, HMENU menu, HINSTANCE inst, LPVOID param);
inline HWND CreateWindowA(LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int cx, int cy, HWND parent,
                          HMENU menu, HINSTANCE inst, LPVOID param) {
  return CreateWindowExA(0, cls, name, style, x, y, cx, cy, parent, menu, inst, param);
}
KOV_EXPORT BOOL DestroyWindow(HWND hwnd);
KOV_EXPORT BOOL IsWindow(HWND hwnd);
KOV_EXPORT BOOL IsWindowVisible(HWND hwnd);
KOV_EXPORT BOOL IsWindowEnabled(HWND hwnd);
KOV_EXPORT BOOL IsIconic(HWND hwnd);
KOV_EXPORT BOOL IsZoomed(HWND hwnd);
// The normal (restored) rectangle of a window in screen coordinates and its
// show state (SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED); length must
// be sizeof(WINDOWPLACEMENT), 44.
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44);
KOV_EXPORT BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp);
KOV_EXPORT BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp);
KOV_EXPORT BOOL IsChild(HWND parent, HWND hwnd);
KOV_EXPORT BOOL ShowWindow(HWND hwnd, int cmd);
KOV_EXPORT BOOL EnableWindow(HWND hwnd, BOOL enable);
KOV_EXPORT BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
KOV_EXPORT BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
KOV_EXPORT BOOL BringWindowToTop(HWND hwnd);
KOV_EXPORT HWND GetParent(HWND hwnd);
KOV_EXPORT HWND SetParent(HWND hwnd, HWND parent);
KOV_EXPORT HWND GetWindow(HWND hwnd, UINT cmd);
KOV_EXPORT HWND GetTopWindow(HWND hwnd);
KOV_EXPORT HWND GetLastActivePopup(HWND hwnd);
KOV_EXPORT HWND GetDlgItem(HWND dlg, int id);
KOV_EXPORT int GetDlgCtrlID(HWND hwnd);
KOV_EXPORT LONG GetWindowLongA(HWND hwnd, int index);
KOV_EXPORT LONG SetWindowLongA(HWND hwnd, int index, LONG value);
KOV_EXPORT LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
KOV_EXPORT LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
KOV_EXPORT WORD GetWindowWord(HWND hwnd, int index);
KOV_EXPORT WORD SetWindowWord(HWND hwnd, int index, WORD value);
KOV_EXPORT BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
KOV_EXPORT int GetWindowTextA(HWND hwnd, LPSTR buf, int size);
KOV_EXPORT int GetWindowTextLengthA(HWND hwnd);
KOV_EXPORT DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid);
KOV_EXPORT BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam);
KOV_EXPORT BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam);
KOV_EXPORT HWND FindWindowA(LPCSTR cls, LPCSTR name);
KOV_EXPORT BOOL GetWindowRect(HWND hwnd, RECT* r);
KOV_EXPORT BOOL GetClientRect(HWND hwnd, RECT* r);
KOV_EXPORT BOOL ClientToScreen(HWND hwnd, POINT* pt);
KOV_EXPORT BOOL ScreenToClient(HWND hwnd, POINT* pt);
KOV_EXPORT int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count);
KOV_EXPORT BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu);
KOV_EXPORT BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD exstyle);
KOV_EXPORT HWND WindowFromPoint(POINT pt);
KOV_EXPORT HWND ChildWindowFromPoint(HWND parent, POINT pt);

// focus, activation, capture, input state
KOV_EXPORT HWND SetFocus(HWND hwnd);
KOV_EXPORT HWND GetFocus();
KOV_EXPORT HWND SetActiveWindow(HWND hwnd);
KOV_EXPORT HWND GetActiveWindow();
KOV_EXPORT BOOL SetForegroundWindow(HWND hwnd);
KOV_EXPORT HWND GetForegroundWindow();
KOV_EXPORT HWND SetCapture(HWND hwnd);
KOV_EXPORT BOOL ReleaseCapture();
KOV_EXPORT HWND GetCapture();
KOV_EXPORT BOOL GetCursorPos(POINT* pt);
KOV_EXPORT BOOL SetCursorPos(int x, int y);
KOV_EXPORT SHORT GetAsyncKeyState(int vk);
KOV_EXPORT SHORT GetKeyState(int vk);
KOV_EXPORT HCURSOR LoadCursorA(HINSTANCE inst, LPCSTR name);
KOV_EXPORT HICON LoadIconA(HINSTANCE inst, LPCSTR name);
KOV_EXPORT HCURSOR SetCursor(HCURSOR cursor);
KOV_EXPORT int ShowCursor(BOOL show);
KOV_EXPORT BOOL MessageBeep(UINT type);

// painting
KOV_EXPORT BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase);
KOV_EXPORT BOOL ValidateRect(HWND hwnd, const RECT* r);
KOV_EXPORT BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase);
KOV_EXPORT BOOL UpdateWindow(HWND hwnd);
KOV_EXPORT BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN rgn, UINT flags);
KOV_EXPORT HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
KOV_EXPORT BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
KOV_EXPORT HDC GetDC(HWND hwnd);
KOV_EXPORT HDC GetWindowDC(HWND hwnd);
KOV_EXPORT int ReleaseDC(HWND hwnd, HDC hdc);
KOV_EXPORT HWND WindowFromDC(HDC hdc);
KOV_EXPORT BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
KOV_EXPORT int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN upd,
                              RECT* updrect, UINT flags);

// scroll bars of a window (SB_HORZ, SB_VERT)
KOV_EXPORT int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
KOV_EXPORT int GetScrollPos(HWND hwnd, int bar);
KOV_EXPORT BOOL SetScrollRange(HWND hwnd, int bar, int minpos, int maxpos, BOOL redraw);
KOV_EXPORT BOOL GetScrollRange(HWND hwnd, int bar, int* minpos, int* maxpos);
KOV_EXPORT int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw);
KOV_EXPORT BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si);
KOV_EXPORT BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
KOV_EXPORT BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// ---- messages --------------------------------------------------------------
KOV_EXPORT LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT flags, UINT timeout_ms,
                                       DWORD_PTR* result);
KOV_EXPORT LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT BOOL PostThreadMessageA(DWORD thread, UINT msg, WPARAM wp, LPARAM lp);
KOV_EXPORT void PostQuitMessage(int code);
KOV_EXPORT BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last);
KOV_EXPORT BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
KOV_EXPORT BOOL TranslateMessage(const MSG* msg);
KOV_EXPORT LRESULT DispatchMessageA(const MSG* msg);
KOV_EXPORT BOOL IsDialogMessageA(HWND dlg, MSG* msg);
KOV_EXPORT BOOL WaitMessage();
KOV_EXPORT DWORD GetQueueStatus(UINT flags);
KOV_EXPORT BOOL InSendMessage();
KOV_EXPORT DWORD GetMessageTime();
KOV_EXPORT UINT RegisterWindowMessageA(LPCSTR name);

// ---- timers ----------------------------------------------------------------
KOV_EXPORT UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
KOV_EXPORT BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- message boxes ---------------------------------------------------------
KOV_EXPORT int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- clipboard (this process's own) -----------------------------------------
KOV_EXPORT BOOL OpenClipboard(HWND owner);
KOV_EXPORT BOOL CloseClipboard();
KOV_EXPORT BOOL EmptyClipboard();
// CF_BITMAP takes an HBITMAP, which then belongs to the clipboard.
KOV_EXPORT HANDLE SetClipboardData(UINT format, HANDLE data);
KOV_EXPORT HANDLE GetClipboardData(UINT format);
KOV_EXPORT BOOL IsClipboardFormatAvailable(UINT format);

// ---- system values ---------------------------------------------------------
KOV_EXPORT int GetSystemMetrics(int index);
KOV_EXPORT DWORD GetSysColor(int index);
KOV_EXPORT HBRUSH GetSysColorBrush(int index);
KOV_EXPORT BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID pv, UINT winini);
constexpr UINT SPI_GETWORKAREA = 0x0030;

// The A-less names the suite's code is written with.
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define UnregisterClass UnregisterClassA
#define GetClassInfo GetClassInfoA
#define GetClassInfoEx GetClassInfoExA
#define GetClassName GetClassNameA
#define GetClassLong GetClassLongA
#define SetClassLong SetClassLongA
#define GetClassLongPtr GetClassLongPtrA
#define SetClassLongPtr SetClassLongPtrA
#define CreateWindowEx CreateWindowExA
#define CreateWindow CreateWindowA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define FindWindow FindWindowA
#define LoadCursor LoadCursorA
#define LoadIcon LoadIconA
#define DefWindowProc DefWindowProcA
#define CallWindowProc CallWindowProcA
#define SendMessage SendMessageA
#define SendMessageTimeout SendMessageTimeoutA
#define SendDlgItemMessage SendDlgItemMessageA
#define PostMessage PostMessageA
#define PostThreadMessage PostThreadMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define IsDialogMessage IsDialogMessageA
#define RegisterWindowMessage RegisterWindowMessageA
#define MessageBox MessageBoxA
#define SystemParametersInfo SystemParametersInfoA

#include "dlg.h"

// ---- test and presenter seams (not Win32) ---------------------------------
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace kovplat {

// A message box or dialog about to be shown. The answer hook returns the
// button id (IDOK, IDYES ...) or the dialog's end value.
struct UiPrompt {
  enum Kind { MessageBox, Dialog, FileDialog } kind;
  HWND owner;
  std::string caption;
  std::string text;  // message text, the dialog template's name, or the file dialog's folder
  UINT type;         // MB_* flags, the dialog's template id, or the OFN_* flags
  HWND dialog = 0;   // the live dialog (a hook may drive it: set fields, press buttons)
};
using UiAnswerHook = std::function<int(const UiPrompt&)>;

// Answers that are not a button: nothing to say (the headless default
// follows: the box's default button, IDCANCEL for a dialog), or run the
// dialog's modal loop until it ends itself (timers, posted input).
constexpr int kUiNoAnswer = INT_MIN;
constexpr int kUiRunLoop = INT_MIN + 1;

// Install (or with an empty function remove) the hook that answers message
// boxes and dialogs. Without a hook the answers queued by ui_push_answer are
// used first, then those of the environment variable KOV_UI_ANSWERS (ids
// separated by commas), and then the default button of the box.
void ui_set_answer_hook(UiAnswerHook hook);
void ui_push_answer(int answer);
void ui_clear_answers();
// Asks the hook, the queue or the environment; fallback when none answers.
int ui_answer(const UiPrompt& prompt, int fallback);
// File names for the Open and Save dialogs, taken in turn by the next file
// dialog that no hook answers; then those of KOV_UI_PATHS (separated by '|').
// A scripted name is typed into the dialog's name field and OK is pressed.
void ui_push_path(const std::string& path);
bool ui_take_path(std::string* path);
// With a presenter that shows windows and takes input, a dialog nobody
// answered runs its modal loop; headless it ends at once.
void ui_set_interactive(bool on);
bool ui_interactive();
// Every WinHelp call (file, command, data), for tests.
struct HelpCall {
  std::string file;
  UINT command;
  ULONG_PTR data;
};
const std::vector<HelpCall>& help_calls();
// Every prompt shown so far in this process, oldest first (tests read it).
const std::vector<UiPrompt>& ui_prompts();
void ui_clear_prompts();

// Input for tests and a presenter: the key and mouse state that
// GetAsyncKeyState and GetCursorPos report.
void input_set_key(int vk, bool down);
void input_set_cursor(int x, int y);

// Shows top-level windows somewhere other than memory (platform/x11) and
// turns what the user does there into messages. The message loop calls
// pump() on the thread that fetches messages, before it looks at its queue
// and now and then while it waits; key_char() gives TranslateMessage the
// character the keyboard produced for a key-down it posted (0 if none).
// Nothing of the presenter runs unless it was asked from a message loop.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void pump() = 0;
  virtual int key_char(const MSG& keydown) = 0;
  // The process put data on its clipboard (at CloseClipboard): offer it.
  virtual void clipboard_owned() = 0;
  // Text another program offers (when the process has no CF_TEXT of its own).
  virtual bool clipboard_text(std::string* out) = 0;
  // A bitmap another program offers (0 if none); the caller owns it.
  virtual HBITMAP clipboard_bitmap() = 0;
  // The part of the screen a window manager leaves to windows (without its
  // panels and task bar); false when it names none.
  virtual bool work_area(RECT* out) = 0;
};
// The presenter in use (null: headless). Set once, when the first message
// loop runs; it lives as long as the process.
Presenter* presenter();
using PresenterFactory = Presenter* (*)();
void set_presenter_factory(PresenterFactory make);

// The window's pixels (top-level windows own a surface; children draw into
// their top-level window's surface). Writes a PNG of the window rectangle.
bool dump_window_png(HWND hwnd, const std::string& path);

// Called at every look into the message queue (PeekMessage, GetMessage and
// the waits in between): devices that finish work on the platform clock
// (the wave devices) post their notices from here. One hook; null removes it.
void set_message_poll_hook(void (*hook)());

// The calling thread's wake-up descriptor: it turns readable when a message
// is posted or sent to the thread (or it is told to quit) after the thread
// last looked into its queue, so a thread that sleeps in poll(2) on a device
// can wake for its messages too. -1 when none can be made.
int thread_message_fd();
// True when a message came to the calling thread since it last looked into
// its queue (GetMessage, PeekMessage) or asked here; the descriptor reads
// empty again.
bool thread_message_came();

// Called before a message is sent to HWND_BROADCAST: the shell (platform/shell)
// installs it when the library is loaded, to start the Program Manager for a
// DDE INITIATE that no window of it would answer. One hook; null removes it.
void set_broadcast_hook(void (*hook)(UINT msg, WPARAM wp, LPARAM lp));

}  // namespace kovplat
