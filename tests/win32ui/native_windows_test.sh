#!/bin/bash
# Runs the showcase program under Wine on a virtual X server and checks what the X server shows:
# each window's client area at the form's designed size, drawn (not one flat colour), every
# button with a face and a caption, every text with ink, the progress bar filled to its
# position; then answers a dialog with Escape and a message box with a click.
# Usage: native_windows_test.sh SHOWCASE.exe SHOTS-FOLDER
set -u
showcase=$1
shots=$2
for tool in Xvfb xdotool import convert wine wineserver; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$shots"
work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

number=90
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
export DISPLAY=":$number" WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1
  [ -n "${manager:-}" ] && kill "$manager" 2>/dev/null
  kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done
# Title bars come from a window manager when one is installed.
manager=
if command -v icewm >/dev/null; then
  icewm >/dev/null 2>&1 &
  manager=$!
fi
wineboot -i >/dev/null 2>&1
wineserver -p

# region FILE X Y W H -> the rectangle for ImageMagick
colours() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -format %k info:; }
ink() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace gray -threshold 50% \
          -format '%[fx:1-mean]' info:; }
mean() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace gray -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# show NAME ARGS...: starts the showcase and waits for its report ($work/NAME.txt, CRs removed).
show() {
  local name=$1
  shift
  (cd "$work" && exec wine "$showcase" "$@" >"$work/$name.raw" 2>"$work/$name.err") &
  running=$!
  for _ in $(seq 240); do
    grep -q '^shown' "$work/$name.raw" 2>/dev/null && break
    sleep 0.5
  done
  tr -d '\r' <"$work/$name.raw" >"$work/$name.txt"
  grep -q '^shown' "$work/$name.txt" || { fail "$name: no window came ($(cat "$work/$name.err"))"; return 1; }
  sleep 1
  import -window root "$shots/$name.png"
}

# check NAME: the report against the screenshot.
check() {
  local name=$1 shot="$shots/$1.png" report="$work/$1.txt"
  local title x y w h
  IFS=$'\t' read -r _ title place < <(grep '^window' "$report" | head -1)
  read -r x y w h <<<"$place"
  if grep -q '^designed' "$report"; then
    local designed
    designed=$(grep '^designed' "$report" | cut -f2)
    [ "$w $h" = "$designed" ] || fail "$name: client area ${w}x$h, designed ${designed/ /x}"
  fi
  if [[ "$title" =~ ^[[:print:]]+$ ]]; then
    xdotool search --onlyvisible --name "^$title\$" >/dev/null || fail "$name: no X window titled $title"
  fi
  local n
  n=$(colours "$shot" "$x" "$y" "$w" "$h")
  [ "$n" -ge 8 ] || fail "$name: the window has $n colours: nothing drawn"
  while IFS=$'\t' read -r _ class rect visible text; do
    read -r cx cy cw ch <<<"$rect"
    [ "$visible" = 1 ] && [ "$cw" -gt 2 ] && [ "$ch" -gt 2 ] || continue
    case "$class" in
      Button)
        [ "$ch" -gt 40 ] && continue  # a group box: its frame is checked with the window
        n=$(colours "$shot" "$cx" "$cy" "$cw" "$ch")
        [ "$n" -ge 3 ] || fail "$name: button $text has $n colours"
        above "$(ink "$shot" "$cx" "$cy" "$cw" "$ch")" 0.01 || fail "$name: button $text shows no caption";;
      Static)
        [ -n "$text" ] || continue
        above "$(ink "$shot" "$cx" "$cy" "$cw" "$ch")" 0.01 || fail "$name: text $text is not drawn";;
      msctls_progress32)
        # Half full: the left half carries the bar, the right half is the empty trough.
        local half=$((cw / 2 - 4))
        above "$(mean "$shot" $((cx + cw / 2 + 2)) $((cy + 3)) "$half" $((ch - 6)))" \
          "$(mean "$shot" $((cx + 2)) $((cy + 3)) "$half" $((ch - 6)))" || fail "$name: the bar is not filled";;
    esac
  done < <(grep '^control' "$report")
}

# finish NAME RESULT: the showcase printed RESULT and ended.
finish() {
  for _ in $(seq 40); do
    tr -d '\r' <"$work/$1.raw" | grep -q '^result' && break
    sleep 0.25
  done
  local got
  got=$(tr -d '\r' <"$work/$1.raw" | grep '^result' | cut -f2)
  [ "$got" = "$2" ] || fail "$1: ended with '${got:-nothing}', expected $2"
  stop
}

# Ends the showcase if it still runs (the system's own services stay).
stop() {
  for _ in $(seq 20); do kill -0 "$running" 2>/dev/null || return 0; sleep 0.25; done
  kill "$running" 2>/dev/null
  wait "$running" 2>/dev/null
}

# Keys go to the window after it is given the keyboard.
press() {
  local window
  window=$(xdotool search --onlyvisible --name "^$1\$" | head -1)
  [ -n "$window" ] || { fail "no window $1 to type into"; return; }
  xdotool windowactivate --sync "$window" 2>/dev/null
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --clearmodifiers "$2"
}

for language in 0 1 2; do
  show "update-cfm-$language" update-cfm "$language" && check "update-cfm-$language"
  press "$(grep '^window' "$work/update-cfm-$language.txt" | cut -f2)" Escape
  finish "update-cfm-$language" 2  # Escape pressed Cancel
done
for language in 0 1 2; do
  show "reboot-$language" reboot "$language" && check "reboot-$language"
  kill "$running" 2>/dev/null
  wait "$running" 2>/dev/null
done
show controls controls && check controls
press "Every control" Return
finish controls 1  # Enter pressed the default OK button
if show box box; then
  check box
  read -r bx by bw bh < <(grep $'^control\tButton' "$work/box.txt" | grep '&No$' | cut -f3)
  xdotool mousemove --sync $((bx + bw / 2)) $((by + bh / 2)) click 1
  finish box 7  # No
fi

[ "$failures" -eq 0 ] && echo "all windows drawn; screenshots in $shots"
exit $((failures > 0))
