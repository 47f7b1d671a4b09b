#!/usr/bin/env bash
# The demo: set-up, build, stamp a sample firmware release into a sample update program, and
# run it on the bundled simulated machine at real speed: in a desktop window when a display is
# reachable, in the terminal otherwise. The simulated drives keep their flash between runs of the
# demo, so a drive the update flashed shows its new firmware next time; `rm -r build/demo` starts
# afresh.
#
# ZELKOR_DEMO_LANGUAGE (0 English, 1 Traditional Chinese, 2 Japanese) and ZELKOR_DEMO_EDITION
# (0 plain, 1 dialogs, 2 wizard, 3 Start, 7 unattended...) choose the sample's settings;
# ZELKOR_DEMO_ENGINE=port stamps a release of the port-level engine and runs it on the bundled
# machine with drives on the IDE ports (examples/machines/ports.toml) instead of the desktop PC;
# ZELKOR_DEMO_ENGINE=kernel one of the kernel-driver engine with a 1 MB image, on the bundled
# machine with a SiS chipset and drives in the driver's slots (examples/machines/kernel.toml).
# ZELKOR_DEMO_WINDOWS=1 runs the Windows build's zelkor.exe, stamped the same way, under Wine:
# its native window on the X display, or the console.
# Arguments go to the program (for example an image file, /S, or the wizard's re-check
# "/OVCHECK 0 ZA36"); ZELKOR_SIM, ZELKOR_UI, ZELKOR_TRANSCRIPT and ZELKOR_ANSWERS work as usual.
set -euo pipefail
cd "$(dirname "$0")/.."
# The engine, and the bundled machine whose drives it reaches.
engine=()
# The sample image: 2 MB, the drive's whole flash, except for the kernel driver's chips, which
# hold at most 1 MB. Each size has its own file.
size=2M
firmware=ZA36.bin
case "${ZELKOR_DEMO_ENGINE:-pass-through}" in
  pass-through) bundled=examples/machines/desktop.toml ;;
  port)
    bundled=examples/machines/ports.toml
    # Every drive on the ports is listed, the refused models too, to be picked and refused.
    engine=(--port-driver --no-list-matched-only)
    ;;
  kernel)
    bundled=examples/machines/kernel.toml
    # Every drive in the driver's slots is listed, the refused models too.
    engine=(--kernel-driver --no-list-matched-only)
    size=1M
    firmware=ZA36-1M.bin
    ;;
  *)
    echo "demo.sh: ZELKOR_DEMO_ENGINE is \"port\", \"kernel\" or \"pass-through\" (the default)" >&2
    exit 2
    ;;
esac
windows="${ZELKOR_DEMO_WINDOWS:-0}"
if [ "$windows" = 1 ]; then bash scripts/setup.sh --windows; else bash scripts/setup.sh; fi
bash scripts/build.sh release
program=build/release/src/app/zelkor
sample=zelkor-sample
if [ "$windows" = 1 ]; then
  bash scripts/build.sh windows
  program=build/windows/src/app/zelkor.exe
  sample=zelkor-sample.exe
fi

demo=build/demo
mkdir -p "$demo"
edition="${ZELKOR_DEMO_EDITION:-0}"
extra=()
# An unattended run asks nobody: it starts by itself, and no notice waits for a confirmation
# that would never come.
if [ "$edition" = 7 ]; then extra=(--notice-level 0 --auto-start); fi
# The wizard asks for the restart on its own last page; the main window's restart question
# would end the run before it.
if [ "$edition" = 2 ]; then extra=(--no-reboot-after-update); fi
build/release/tools/samplefw/zelkor-samplefw -o "$demo/$firmware" --size "$size" \
  --vendor DVDRW --product 18X18X12X --revision ZA36
build/release/tools/stamp/zelkor-stamp stamp "$program" -o "$demo/$sample" \
  --title "Zelkor sample update for DVDRW 18X18X12X" --model "DVDRW 18X18X12X" \
  --edition "$edition" --language "${ZELKOR_DEMO_LANGUAGE:-0}" "${extra[@]}" "${engine[@]}" \
  --clear-rows --low '1.1=Z!!!' --high '1.1=Z~~~' --vendor 1.1=DVDRW --product 1.1=18X18X12X \
  --image 1="$demo/$firmware" >/dev/null

# The demo's own copy of the bundled machine, whose drives keep their flash in files beside it
# (build/demo/*-drive0.flash, ...): what a run flashed, or left half flashed when it was
# interrupted, is what the next run finds. Each machine has its copy.
machine="$demo/$(basename "$bundled")"
[ -f "$machine" ] || cp "$bundled" "$machine"
if grep -q '^keep_flash = false' "$machine"; then
  sed -i 's/^keep_flash = false/keep_flash = true /' "$machine"
elif ! grep -q '^keep_flash = true' "$machine"; then
  sed -i '0,/^\[machine\]$/s//[machine]\nkeep_flash = true              # the demo'"'"'s copy: the drives keep their flash/' \
    "$machine"
fi
transcript="${ZELKOR_TRANSCRIPT:-$demo/transcript.jsonl}"
run=("$demo/$sample")
if [ "$windows" = 1 ]; then
  run=(scripts/wine-run.sh "$demo/$sample")
  # Without an X display Wine has no screen to show windows on: the console it is.
  if [ -z "${DISPLAY:-}" ]; then export ZELKOR_UI="${ZELKOR_UI:-text}"; fi
fi
status=0
ZELKOR_SIM="${ZELKOR_SIM:-$machine}" ZELKOR_TRANSCRIPT="$transcript" \
  "${run[@]}" "$@" || status=$?

# The wizard's Shut Down: the machine only records the restart, so the demo tells how to run
# what the run-once entry would start at the next logon, on the same machine copy, whose drive
# now keeps its new firmware.
if [ "$edition" = 2 ] && [ -z "${ZELKOR_SIM:-}" ] &&
  grep -q '"event":"restart","requested":true' "$transcript" 2>/dev/null; then
  wizard=$(grep '"form":"TMainOV"' "$transcript" | tail -n 1)
  position=$(grep -o '"name":"cboDrives"[^}]*"selected":-\{0,1\}[0-9]*' <<<"$wizard" |
    grep -o -- '-\{0,1\}[0-9]*$')
  revision=$(grep -o '"name":"lblNewFW","kind":"label","text":"[^"]*"' <<<"$wizard" |
    sed 's/.*"text":"\([^"]*\)"/\1/')
  echo
  echo "The computer would restart now. At the next logon the run-once entry starts the re-check:"
  same=""
  if [ ${#engine[@]} -gt 0 ]; then same="ZELKOR_DEMO_ENGINE=$ZELKOR_DEMO_ENGINE "; fi
  echo "  ${same}ZELKOR_DEMO_EDITION=2 bash scripts/demo.sh /OVCHECK ${position:-0} ${revision:-ZA36}"
fi
exit "$status"
