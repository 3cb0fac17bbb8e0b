// The engine's call interface: work areas, each a table opened for exclusive
// use, reached through the selected area. File names are Windows names under
// the installation root (C:\PAPERLARK\PLK.DBF) or host paths.
//
// Calls that can fail return 0 (or FALSE) and keep the failure's text for
// sx_ErrorText(); they never throw. All calls run on one thread.
#pragma once

#include <string>

// Driver type of a dBase III table with .DBT memos and a compact .CDX index.
constexpr int SDENTX_CDX = 2;
// sx_Replace types.
constexpr int R_CHAR = 1, R_LOGICAL = 3, R_DATESTR = 4, R_MEMO = 8, R_BLOBFILE = 8192;
// sx_Use open modes.
constexpr int READWRITE = 0, EXCLUSIVE = 1;

// A new table: sx_CreateNew starts its definition (the alias names the work
// area; returns the area, 0 on failure), sx_CreateField adds fields in
// order, sx_CreateExec writes the file and opens it in the area (0 on
// failure).
int sx_CreateNew(const char* file, const char* alias, int driver, int field_count);
int sx_CreateField(const char* name, const char* type, int width, int decimals);
int sx_CreateExec();
// Closes the selected area's table.
void sx_Close();
// Opens a table (always exclusively) in a new area and selects it; 0 on failure.
int sx_Use(const char* file, const char* alias, int open_mode, int driver);
// Selects a work area; returns the one selected before.
int sx_Select(int area);
int sx_WorkArea();

// Index: a tag in the table's production index (index file "" or the
// table's .CDX), made the current order; option is 0 (standard).
int sx_IndexTag(const char* file, const char* tag, const char* expr, int option, int descending, const char* cond);
int sx_TagArea(const char* tag);  // order number of a tag, 0 when there is none
int sx_IndexOrd();                // current order, 0 natural
int sx_SetOrder(int order);       // returns the previous order
void sx_CloseIndexes();

// What the cursor sees: sx_Query restricts it to records passing the
// condition ("" lifts it); sx_SetDeleted(1) hides records marked deleted.
int sx_Query(const char* cond);
int sx_QueryRecCount();
void sx_SetDeleted(int hide);
int sx_RecCount();

// Moves in the current order over the records seen.
void sx_GoTop();
void sx_GoBottom();
void sx_Skip(int n);
void sx_Go(int recno);  // any record by number
int sx_RecNo();
int sx_Eof();
int sx_Bof();

// The selected table's fields: count, name by position (1-based), type
// letter and width by name (0 when absent).
int sx_FieldCount();
std::string sx_FieldName(int i);
char sx_FieldType(const char* field);
int sx_FieldWidth(const char* field);

// Record contents: fields by name. sx_GetString gives the field's text
// (C trailing blanks cut; D "YYYYMMDD"; L "T"/"F"; N the number); memo
// fields give their text.
std::string sx_GetString(const char* field);
int sx_GetLogical(const char* field);
// Replaces a field of the current record and writes it: R_CHAR, R_DATESTR
// and R_LOGICAL take text ("T"/"F"); R_MEMO text; R_BLOBFILE the memo's
// content from the named file.
int sx_Replace(const char* field, int type, const void* data);
// Writes a memo's content to a file; 0 when the memo is empty (no file).
int sx_BlobToFile(const char* field, const char* file);
// Appends a blank record and makes it current.
int sx_AppendBlank();
int sx_Delete();  // marks the current record deleted
int sx_Recall();  // clears the mark
int sx_Deleted();
int sx_Pack();

// System properties: 1009 is accepted and does nothing. Returns 1 for a
// known property.
int sx_SysProp(int property, void* value);

// The last failure's text ("" when none).
const char* sx_ErrorText();
