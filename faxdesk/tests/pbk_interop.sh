#!/bin/sh
# Runs the indexed-file and phone book tests, keeping every file they make,
# and has the independent reader check each one; a damaged copy must fail.
# Arguments: the folder of the built programs, the folder of this script.
set -eu
bin=$1
here=$2
keep=$(mktemp -d)
trap 'rm -rf "$keep"' EXIT
KOV_PBK_KEEP=$keep KOV_BIN_DIR=$bin "$bin/kovsf_indexfile_test" > "$keep/ix.log" || { cat "$keep/ix.log"; exit 1; }
KOV_PBK_KEEP=$keep KOV_BIN_DIR=$bin "$bin/kovsf_phonebook_test" > "$keep/pd.log" || { cat "$keep/pd.log"; exit 1; }
# The books the dialogs and the listings changed.
for t in kovsf_dialog_test kovsf_fulldialog_test kovsf_report_test; do
  if [ -x "$bin/$t" ]; then
    KOV_PBK_KEEP=$keep KOV_BIN_DIR=$bin "$bin/$t" > "$keep/$t.log" || { cat "$keep/$t.log"; exit 1; }
  fi
done
python3 "$here/pbkread.py" "$keep"/*.pbk
# The reader is no rubber stamp: one changed byte in a record is found.
python3 - "$keep/book_GroupsMembershipsAndTheirScans.pbk" "$keep/damaged.pbk" <<'PY'
import sys
raw = bytearray(open(sys.argv[1], "rb").read())
at = raw.rfind(b"\0\xff\xff")
raw[at - 1] ^= 0x01
open(sys.argv[2], "wb").write(raw)
PY
if python3 "$here/pbkread.py" "$keep/damaged.pbk"; then
  echo "the reader accepted a damaged file"
  exit 1
fi
echo "every file read back"
