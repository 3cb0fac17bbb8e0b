// The phone book's store functions over the record table: the node cache is
// made when a book is opened or created and released when it is closed; the
// table layer's small negative codes all become 20450.
#include "pd_store.h"

namespace {

ULERROR store_book(HULINFO ctx, const char* what, SHORT rc) {
  if (rc == 0) return 0;
  // Not found and end of index come here too: callers treat them as such,
  // so only the codes of damage and I/O are worth a trace line.
  if (rc < IXERR_NOTFOUND) UL_errdebugint(ctx, what, rc);
  return PDERR_CORRUPT;
}

}  // namespace

ULERROR PD_pbcacheopen(HULINFO) {
  SHORT rc = IX_cacheopen();
  return rc == 0 ? 0 : static_cast<ULERROR>(rc);
}

ULERROR PD_pbcachefree(HULINFO) {
  IX_cachefree();
  return 0;
}

ULERROR PD_pbopen(HULINFO ctx, IXHANDLE* h, const char* path, BYTE* buffer, SHORT size) {
  ULERROR rc = PD_pbcacheopen(ctx);
  if (rc != 0) return rc;
  return store_book(ctx, "PD_pbopen rc=", IX_recopen(h, path, buffer, size));
}

ULERROR PD_pbcreate(HULINFO ctx, IXHANDLE* h, const char* path, BYTE* buffer, SHORT size) {
  ULERROR rc = PD_pbcacheopen(ctx);
  if (rc != 0) return rc;
  return store_book(ctx, "PD_pbcreate rc=", IX_reccreate(h, path, buffer, size));
}

ULERROR PD_pbclose(HULINFO ctx, IXHANDLE* h) {
  ULERROR rc = store_book(ctx, "PD_pbclose rc=", IX_recclose(h));
  if (rc != 0) return rc;  // the cache then stays
  return PD_pbcachefree(ctx);
}

ULERROR PD_pbadd(HULINFO ctx, IXHANDLE* h, const IXFIELDDESC* fields) {
  return store_book(ctx, "PD_pbadd rc=", IX_recadd(h, fields));
}

ULERROR PD_pbdelete(HULINFO ctx, IXHANDLE* h) {
  return store_book(ctx, "PD_pbdelete rc=", IX_recdelete(h));
}

ULERROR PD_pbfind(HULINFO ctx, IXHANDLE* h, SHORT index, const char* key, SHORT mode) {
  return store_book(ctx, "PD_pbfind rc=", IX_recfind(h, index, key, mode));
}

ULERROR PD_pbread(HULINFO ctx, IXHANDLE* h, const IXFIELDDESC* fields) {
  return store_book(ctx, "PD_pbread rc=", IX_recread(h, fields));
}

ULERROR PD_pbmove(HULINFO ctx, IXHANDLE* h, SHORT index, SHORT direction) {
  return store_book(ctx, "PD_pbmove rc=", IX_recmove(h, index, direction));
}

ULERROR PD_pbupdate(HULINFO ctx, IXHANDLE* h, const IXFIELDDESC* fields) {
  return store_book(ctx, "PD_pbupdate rc=", IX_recupdate(h, fields));
}

bool PD_pbdamaged(const IXHANDLE* h) { return h->damaged || h->lastresult < IXERR_NOTFOUND; }
