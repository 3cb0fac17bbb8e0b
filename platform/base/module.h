// Libraries and their resources. LoadLibrary("KOVLANG.DLL") loads
// libkovlang.so: the folder of a given path (mapped through the installation
// root) is searched first, then the running program's folder, then
// $KOV_BIN_DIR. The installation may choose which build answers to a name:
// <root>/platform.ini [Modules] KOVSB95=kovsb95_adpcm. Module handles are 32-bit values from the handle table; 0
// stands for the running program in LoadString and GetModuleFileName.
#pragma once

#include "wintypes.h"

#include <cstddef>

using FARPROC = LONG_PTR (*)();

constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Integer resource names and types travel in a name pointer, as on Windows.
inline LPCSTR MAKEINTRESOURCE(UINT id) { return reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(id & 0xFFFF)); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<UINT_PTR>(p) >> 16) == 0; }
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

constexpr DWORD DLL_PROCESS_DETACH = 0, DLL_PROCESS_ATTACH = 1;
constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;

// Loads the library; its entry point (KOV_DLL_MAIN) is called with
// DLL_PROCESS_ATTACH at the first load and DLL_PROCESS_DETACH before the
// last FreeLibrary. An attach that returns FALSE fails the load
// (ERROR_DLL_INIT_FAILED). A library loaded already answers to its module
// name (the file name without its folder, any case, ".DLL" when it has no
// extension) without a search, until its last FreeLibrary.
KOV_EXPORT HMODULE LoadLibrary(LPCSTR name);
KOV_EXPORT BOOL FreeLibrary(HMODULE module);
// By name (dlsym), or by ordinal (MAKEINTRESOURCE(n)): the symbol
// kov_ordinal_<n> that KOV_ORDINAL(n, fn) defines.
KOV_EXPORT FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Null: the running program. A name: a library already loaded, no new reference.
KOV_EXPORT HMODULE GetModuleHandle(LPCSTR name);
// The module's file as a Windows path when it lies under the installation
// root, else its host path.
KOV_EXPORT DWORD GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size);
#define GetModuleFileName GetModuleFileNameA

KOV_EXPORT int LoadString(HINSTANCE instance, UINT id, LPSTR out, int size);
KOV_EXPORT HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
KOV_EXPORT HGLOBAL LoadResource(HMODULE module, HRSRC res);
KOV_EXPORT LPVOID LockResource(HGLOBAL res);
KOV_EXPORT DWORD SizeofResource(HMODULE module, HRSRC res);
KOV_EXPORT BOOL FreeResource(HGLOBAL res);
// Calls fn with every resource of a type (numbered names as MAKEINTRESOURCE)
// until it returns FALSE; FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND when the
// module has none of that type.
using ENUMRESNAMEPROC = BOOL (*)(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param);
KOV_EXPORT BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROC fn, LONG_PTR param);
#define EnumResourceNames EnumResourceNamesA

namespace kovplat {

// The module that holds an address (a function or static of a library).
HMODULE module_of_address(const void* address);

// Called by the code kovrc generates: the resource table compiled into the
// library that holds `anchor`.
void resource_register(const void* anchor, const unsigned char* blob, std::size_t size);
void resource_unregister(const void* anchor);

// A resource's bytes (for the areas that read dialogs, menus, bitmaps):
// false when the module has no such resource.
bool resource_data(HMODULE module, LPCSTR type, LPCSTR name, const unsigned char** data, std::size_t* size);

}  // namespace kovplat

// The instance of the library (or program) whose code uses it, as DllMain's
// hInstance: static storage local to each use site, so it names the module
// that holds that code.
#define KOV_THIS_INSTANCE() \
  ([] { static const char kov_anchor_ = 0; return ::kovplat::module_of_address(&kov_anchor_); }())

// Export fn under ordinal n, for GetProcAddress(module, MAKEINTRESOURCE(n)).
// Use it in the file that defines fn.
#define KOV_ORDINAL(n, fn)                                                               \
  __asm__(".globl kov_ordinal_" #n "\n.type kov_ordinal_" #n ", @function\n.set kov_ordinal_" #n \
          ", " #fn "\n")

// A library's entry point, as DllMain: define it once in the library.
#define KOV_DLL_MAIN KOV_EXPORT BOOL kov_dll_main
