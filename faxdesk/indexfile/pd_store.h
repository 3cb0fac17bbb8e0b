// The phone book's store functions: the record-table operations as the fax
// desk library calls them, with the utility context first and every failure
// of the table layer reported as 20450 "Phone book file corrupted".
#pragma once

#include "ix_file.h"

#define PDERR_CORRUPT 20450

ULERROR PD_pbcacheopen(HULINFO ctx);
ULERROR PD_pbcachefree(HULINFO ctx);
ULERROR PD_pbopen(HULINFO ctx, IXHANDLE* h, const char* path, BYTE* buffer, SHORT size);
ULERROR PD_pbcreate(HULINFO ctx, IXHANDLE* h, const char* path, BYTE* buffer, SHORT size);
ULERROR PD_pbclose(HULINFO ctx, IXHANDLE* h);
ULERROR PD_pbadd(HULINFO ctx, IXHANDLE* h, const IXFIELDDESC* fields);
ULERROR PD_pbdelete(HULINFO ctx, IXHANDLE* h);
ULERROR PD_pbfind(HULINFO ctx, IXHANDLE* h, SHORT index, const char* key, SHORT mode);
ULERROR PD_pbread(HULINFO ctx, IXHANDLE* h, const IXFIELDDESC* fields);
ULERROR PD_pbmove(HULINFO ctx, IXHANDLE* h, SHORT index, SHORT direction);
ULERROR PD_pbupdate(HULINFO ctx, IXHANDLE* h, const IXFIELDDESC* fields);
// After a failed store function: true when the failure was damage or I/O,
// false when it was only "not found" or the end of an index.
bool PD_pbdamaged(const IXHANDLE* h);
