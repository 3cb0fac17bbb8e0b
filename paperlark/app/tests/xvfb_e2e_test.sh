#!/bin/bash
# The real program under Xvfb on a fresh installation root, driven with
# xdotool: the first run's information box and preferences, the File menu
# with its hint in the status line, a phone book entry added through the
# phone book and its editor, the Received tab, the preferences changed
# again, the about window, and Ctrl+X. What the windows did is checked in
# PLK.INI and in the phone book's table; screenshots are compared where the
# windows must have changed, and the about window with the same window drawn
# headless (paperlark_render), pixel for pixel. Every wait is bounded and
# waits on what it needs to see.
set -u
bin=${KOV_BIN_DIR:?}
for p in Xvfb xdotool xwd xwdtopnm pamcut python3; do
  command -v $p >/dev/null || { echo "SKIP: $p missing"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/paperlark-x.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  # What the screen and the program showed, for the log.
  echo "windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
  echo "program: $([ -n "${plk:-}" ] && kill -0 "$plk" 2>/dev/null && echo running || echo ended); its output:"
  tail -n 20 "$work/paperlark.log" 2>/dev/null
  exit 1
}
until_ok() {  # seconds command...
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

mkdir -p "$work/root"
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 60 num <"$work/display" || fail "Xvfb did not start within 60 s: $(cat "$work/xvfb.log")"
export DISPLAY=:$num

KOV_ROOT="$work/root" KOV_HEADLESS=0 "$bin/paperlark" >"$work/paperlark.log" 2>&1 &
plk=$!
pids+=($plk)
ini="$work/root/c/PAPERLARK/PLK.INI"

window() {  # the X window of a caption, waited for
  local w="" end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.05
  done
  return 1
}
gone() { [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }
# A click at a point of a window (outer coordinates: the frame is 3 pixels,
# the caption 19, a menu bar 20 more).
click() {  # window x y
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
origin() {  # window -> "x y" of its top left corner on the screen
  xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'
}
shot() { xwd -root -silent | xwdtopnm >"$work/$1.ppm" 2>/dev/null; }
area() {  # shot x0 y0 x1 y1 -> the area as a picture of its own
  pamcut -left "$2" -top "$3" -width $(( $4 - $2 )) -height $(( $5 - $3 )) "$work/$1.ppm" 2>/dev/null
}
# Waits until an area of the screen differs from the same area in shot ref.
changed_from() {  # seconds name ref x0 y0 x1 y1
  local secs=$1 name=$2 ref=$3
  shift 3
  area "$ref" "$@" >"$work/$ref.ref"
  differs() { shot "$name" && area "$name" "$@" | cmp -s - "$work/$ref.ref" && return 1; return 0; }
  until_ok "$secs" differs "$@"
}

# First run: the information box over the preferences.
box=$(window "Information") || fail "no information box"
prefs=$(window "Preferences") || fail "no preferences"
main=$(window "Paperlark ") || fail "no main window"
shot first
read -r bw bh <<<"$(xdotool getwindowgeometry "$box" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')"
click "$box" $((bw / 2)) $((bh - 34))   # OK
until_ok 30 gone "Information" || fail "the information box stayed"
click "$prefs" 88 102                   # Your name
xdotool type --delay 40 "Ada Lovelace"
click "$prefs" 37 43                    # Accept
until_ok 30 grep -q '^Name=Ada Lovelace' "$ini" || fail "preferences not stored: $(cat "$ini")"
# The settings are written key by key, the port after the name.
until_ok 30 grep -q '^ComPort=0' "$ini" || fail "the first run's port was not stored"
until_ok 30 gone "Preferences" || fail "preferences stayed open"

# The File menu, its hint in the status line.
read -r mx my <<<"$(origin "$main")"
shot main
click "$main" 24 32                     # File
changed_from 30 menu main $((mx + 4)) $((my + 44)) $((mx + 200)) $((my + 300)) || fail "no File menu"
xdotool mousemove --window "$main" 60 53   # over New
changed_from 30 hint main $((mx + 100)) $((my + 420)) $((mx + 540)) $((my + 438)) || fail "no hint in the status line"
click "$main" 65 229                    # Phone Book
book=$(window "Phone Book Browser") || fail "no phone book"
shot book
click "$book" 169 43                    # New
editor=$(window "Phone Book Editor") || fail "no phone book editor"
click "$editor" 148 42                  # Name
xdotool type --delay 40 "Grace Hopper"
xdotool key Return                      # on to the number, as Tab does
xdotool type --delay 40 "555-0142"
click "$editor" 272 112                 # Accept
until_ok 30 gone "Phone Book Editor" || fail "the editor stayed open"
read -r bx by <<<"$(origin "$book")"
changed_from 30 booked book $((bx + 16)) $((by + 92)) $((bx + 470)) $((by + 110)) || fail "the entry is not listed"
click "$book" 37 43                     # Close
until_ok 30 gone "Phone Book Browser" || fail "the phone book stayed open"
python3 - "$work/root/c/PAPERLARK/PLKPB.DBF" <<'PY' || fail "phone book table"
import struct, sys
data = open(sys.argv[1], "rb").read()
count, header, size = struct.unpack("<IHH", data[4:12])
fields, pos = [], 32
while data[pos] != 0x0D:
    name = data[pos:pos + 11].split(b"\0")[0].decode()
    fields.append((name, data[pos + 16]))
    pos += 32
rows = []
for i in range(count):
    rec = data[header + i * size: header + (i + 1) * size]
    off, row = 1, {"deleted": rec[0:1] == b"*"}
    for name, width in fields:
        row[name] = rec[off:off + width].decode().rstrip()
        off += width
    rows.append(row)
want = [{"deleted": False, "NAME": "Grace Hopper", "PHONE": "555-0142"}]
if rows != want:
    print(rows); sys.exit(1)
PY

# The Received tab, then the preferences again.
shot sent
click "$main" 83 404                    # Received
changed_from 30 received sent $((mx + 4)) $((my + 90)) $((mx + 636)) $((my + 106)) || fail "the Received page did not show"
click "$main" 24 32                     # File
click "$main" 65 269                    # Preferences
prefs=$(window "Preferences") || fail "no preferences from the menu"
click "$prefs" 389 146                  # Answer on ring: 3
click "$prefs" 37 43                    # Accept
until_ok 30 grep -q '^AnswerOnRing=3' "$ini" || fail "answer on ring not stored: $(cat "$ini")"
grep -q '^Name=Ada Lovelace' "$ini" || fail "the name was lost"

# The about window on the screen equals the same window drawn headless.
until_ok 30 gone "Preferences" || fail "preferences stayed open"
click "$main" 68 32                     # Help
click "$main" 90 73                     # About
about=$(window "About Paperlark") || fail "no about window"
xdotool mousemove 1000 740              # the pointer out of the way
mkdir -p "$work/render"
read -r dx dy cw ch <<<"$(KOV_ROOT="$work/render" "$bin/paperlark_render" about "$work/about-ref.ppm")" ||
  fail "no headless render"
read -r ax ay <<<"$(origin "$about")"
same_as_headless() {
  shot about && area about $((ax + dx)) $((ay + dy)) $((ax + dx + cw)) $((ay + dy + ch)) >"$work/about-x.ppm" &&
    python3 - "$work/about-x.ppm" "$work/about-ref.ppm" <<'PY'
import sys
def pixels(path):
    data = open(path, "rb").read()
    fields, i = [], 0
    while len(fields) < 4:  # magic, width, height, maxval
        while data[i:i + 1].isspace():
            i += 1
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    return fields[:3], data[i + 1:]
sys.exit(0 if pixels(sys.argv[1]) == pixels(sys.argv[2]) else 1)
PY
}
until_ok 30 same_as_headless || fail "the about window differs from its headless render (KEEP=1 keeps both)"
click "$about" $((dx + 150)) $((dy + 184))   # OK
until_ok 30 gone "About Paperlark" || fail "the about window stayed"

# Ctrl+X ends the program, which stores its place.
click "$main" 300 300
xdotool key ctrl+x
until_ok 30 bash -c "! kill -0 $plk 2>/dev/null" || fail "the program did not end"
wait $plk
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc: $(cat "$work/paperlark.log")"
grep -q '^\[TMainScreen_Placement\]' "$ini" || fail "no placement stored"
echo "PASS"
