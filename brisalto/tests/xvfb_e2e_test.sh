#!/bin/bash
# The real program under Xvfb in a fresh installation root, on the simulated
# voice line: xdotool clicks through the first run's setup, types a number,
# presses Send (the far end answers) and End. The simulator's side is checked
# (dialled digits, hook state) and screenshots before and after the call are
# compared in the areas of the number display and the hook picture.
# Every wait is bounded and waits on what it needs to see (a window, a
# stored setting, the modem's state, a changed area of the screen), so a
# starved machine makes the test slower, not wrong.
set -u
bin=${KOV_BIN_DIR:?}
for p in Xvfb xdotool xwd xwdtopnm python3; do
  command -v $p >/dev/null || { echo "SKIP: $p missing"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/brisalto-x.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$bin/kovmodemsim" --link "$work/modem" --personality family3 --speed 4 >"$work/sim.log" 2>&1 &
pids+=($!)
# until <seconds> <command...>: runs the command until it succeeds or the
# time is up (then fails).
until_ok() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}
until_ok 30 test -S "$work/modem.ctl" || fail "the simulator did not start"
# One client of the simulator's control socket for the whole test (a
# program started per request costs seconds on a busy machine): a request
# per line in, its reply line out.
mkfifo "$work/ctl.in" "$work/ctl.out"
python3 -u -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(60)
s.connect(sys.argv[1])
f = s.makefile("rb")
for line in sys.stdin:
    s.sendall(line.encode())
    print(f.readline().decode().strip())
' "$work/modem.ctl" <"$work/ctl.in" >"$work/ctl.out" &
pids+=($!)
exec 7>"$work/ctl.in" 8<"$work/ctl.out"
ctl() {  # one request on the simulator's control socket
  echo "$1" >&7
  local reply=""
  read -r -t 90 reply <&8
  echo "$reply"
}
ctl_has() { ctl STATUS | grep -q "$1"; }

mkdir -p "$work/root"
printf '[COMM]\nCOM1=%s\nCOM1CONTROL=%s\n' "$work/modem" "$work/modem.ctl" >"$work/root/platform.ini"

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 60 num <"$work/display" || fail "Xvfb did not start within 60 s: $(cat "$work/xvfb.log")"
export DISPLAY=:$num

KOV_ROOT="$work/root" KOV_HEADLESS=0 "$bin/brisalto" >"$work/brisalto.log" 2>&1 &
pids+=($!)

window() {  # the X window of a caption, waited for
  local w="" end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.05
  done
  return 1
}
# A click at client coordinates (the window's frame is 3 pixels, the caption
# 19, the menu bar 19 more). The program takes the X events in order, so the
# next step needs no pause; what a click must have done is waited for.
click() {  # window x y top
  xdotool mousemove --window "$1" $(( $2 + 3 )) $(( $3 + $4 )) click 1
}
shot() { xwd -root -silent | xwdtopnm >"$work/$1.ppm" 2>/dev/null; }
# An area of a screenshot (x0 y0 x1 y1) as a picture of its own.
crop() {  # shot x0 y0 x1 y1
  pamcut -left "$2" -top "$3" -width $(( $4 - $2 )) -height $(( $5 - $3 )) "$work/$1.ppm" >"$work/$1.area" 2>/dev/null
}
# Screenshots as name until its area differs from that area in the shot ref.
shot_until_changed() {  # seconds name ref x0 y0 x1 y1
  local secs=$1 name=$2 ref=$3
  shift 3
  crop "$ref" "$@"
  cp "$work/$ref.area" "$work/$ref.ref"
  changed() { shot "$name" && crop "$name" "$@" && ! cmp -s "$work/$name.area" "$work/$ref.ref"; }
  until_ok "$secs" changed "$@"
}

setup=$(window "Modem Setup") || fail "no setup window"
splash=$(window "Brisalto Start") || fail "no splash window"
shot first
click "$setup" 24 53 22          # the Caller ID box
click "$setup" 234 49 22         # Comm 1
click "$setup" 100 264 22        # Exit
phone=$(window "Brisalto") || fail "no phone window"
# The phone window up, the splash window goes by itself.
splash_gone() { ! xdotool search --onlyvisible --name '^Brisalto Start$' >/dev/null 2>&1; }
until_ok 30 splash_gone || fail "the splash window stayed open beside the phone"
xdotool windowraise "$phone"
reg="$work/root/registry-user.ini"
until_ok 30 grep -qi '^IntString=1:AT#CLS=8#VLS=6' "$reg" || fail "setup was not stored: $(cat "$reg")"
grep -qi '^CallerID=1:True' "$reg" || fail "caller ID was not stored"

until_ok 60 ctl_has ' vls=6 ' || fail "the modem was not initialised: $(ctl STATUS)"

geom=$(xdotool getwindowgeometry "$phone" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
read -r wx wy <<<"$geom"
cx=$((wx + 3)) cy=$((wy + 41))   # the phone's client area on the screen
number="$((cx + 6)) $((cy + 34)) $((cx + 180)) $((cy + 52))"
hook="$((cx + 156)) $((cy + 4)) $((cx + 182)) $((cy + 28))"
click "$phone" 50 43 41          # the number display
shot empty
xdotool type --delay 60 5551234
shot_until_changed 30 before empty $number || fail "the number display did not change"
click "$phone" 152 121 41        # Send
ctl "WAIT call 20000" | grep -q '^OK' || fail "no call: $(ctl STATUS)"
shot_until_changed 30 after before $hook || fail "hook picture did not change with the call"
status=$(ctl STATUS)
echo "$status" | grep -q ' dialled=5551234 ' || fail "dialled: $status"
echo "$status" | grep -q ' hook=off ' || fail "hook: $status"
click "$phone" 152 145 41        # End
until_ok 30 ctl_has ' hook=on ' || fail "still off hook: $(ctl STATUS)"
shot_until_changed 30 ended after $hook || fail "hook picture did not change back"

# The number display changed when the number was typed; the hook picture
# changed with the call and back after it.
python3 - "$work" $geom <<'PY' || fail "screenshots"
import sys
work, wx, wy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def load(name):
    data = open(f"{work}/{name}.ppm", "rb").read()
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos+1].isspace(): pos += 1
        end = pos
        while not data[end:end+1].isspace(): end += 1
        parts.append(data[pos:end]); pos = end
    w, h = int(parts[1]), int(parts[2])
    return w, data[pos+1:]
def area(img, x0, y0, x1, y1):
    w, px = img
    return bytes(b for y in range(y0, y1) for b in px[(y*w+x0)*3:(y*w+x1)*3])
cx, cy = wx + 3, wy + 41
number = (cx + 6, cy + 34, cx + 180, cy + 52)
hook = (cx + 156, cy + 4, cx + 182, cy + 28)
first, before, after, ended = (load(n) for n in ("first", "before", "after", "ended"))
ok = True
if area(before, *hook) == area(after, *hook):
    print("hook picture did not change with the call"); ok = False
if area(after, *hook) == area(ended, *hook):
    print("hook picture did not change back"); ok = False
blank = area(before, *number)
if len(set(blank)) < 2:
    print("number display shows nothing"); ok = False
sys.exit(0 if ok else 1)
PY
echo "PASS"
