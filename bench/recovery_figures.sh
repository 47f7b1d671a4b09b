#!/usr/bin/env bash
# Interrupted updates and their recovery, per engine: the update of a drive that keeps its flash
# in a file is cut at points spread over the whole run, and then recovered as a user would try
# it, with the firmware image on the command line (`zelkor IMAGE-FILE`).
#
# Points per engine (50 unless POINTS says otherwise): most of them after N commands the drive
# took through any door, N spread evenly over the whole run (the run's command count is found
# first, by bisection); a fifth of them after K bytes programmed, K spread over the image; one
# half way through the first erase. Each point is cut twice: the whole machine loses its power
# (the program ends at once) and the drive alone loses it (the program goes on and must fail).
#
# Prints per engine and kind of cut: points, recovered (the recovery run reported success and
# left the drive's flash equal to the image, its programming record whole), and interrupted runs
# that reported success (must be 0). Run after `scripts/build.sh release`; about 25 minutes on the
# 2-core development machine (600 runs of the program, most of them a whole flash).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
out=$build/bench-recovery
points=${POINTS:-50}
rm -rf "$out"
mkdir -p "$out"
export ZELKOR_UI=text
printf 'Update\nOK\nClose\n' >"$out/answers.txt"
success='Firmware has been updated successfully !'

$build/tools/samplefw/zelkor-samplefw -o "$out/ZA36.bin" --size 2M --vendor DVDRW \
  --product 18X18X12X --revision ZA36 >/dev/null
$build/tools/samplefw/zelkor-samplefw -o "$out/ZA36-1M.bin" --size 1M --vendor DVDRW \
  --product 18X18X12X --revision ZA36 >/dev/null

# engine name, stamping option, image, the drive's lines of the machine file
engines=(
  "pass-through||ZA36.bin|ide_base = 0x170"
  "port|--port-driver|ZA36.bin|ide_base = 0x170"
  "kernel|--kernel-driver|ZA36-1M.bin|kernel_slot = 2
flash_size = 1048576"
)

# $1 machine file, $2 drive lines, $3 fault lines (may be empty)
machine() {
  printf '[machine]\nclock_scale = 1000.0\nkeep_flash = true\n[[drive]]\nroot = '"'"'D:\\'"'"'\n%s\n%s\n' \
    "$2" "$3" >"$1"
}

# $1 program, $2 machine, $3 transcript, more: arguments. Never fails; prints the exit status.
run() {
  local status=0
  exec 2>/dev/null  # only this command substitution's: the shell's note on a killed program
  ZELKOR_SIM="$2" ZELKOR_ANSWERS="$out/answers.txt" ZELKOR_TRANSCRIPT="$3" \
    timeout 300 "$1" "${@:4}" </dev/null >/dev/null 2>&1 || status=$?
  echo "$status"
}

reported_success() { grep -qF "\"text\":\"$success\"" "$1" 2>/dev/null; }

for entry in "${engines[@]}"; do
  IFS='|' read -r name option image drive <<<"$entry"
  program="$out/zelkor-$name"
  # shellcheck disable=SC2086 # the option is one word or none
  $build/tools/stamp/zelkor-stamp stamp $build/src/app/zelkor -o "$program" --title "Recovery" \
    --model "DVDRW 18X18X12X" --clear-rows --low '1.1=Z!!!' --high '1.1=Z~~~' \
    --vendor 1.1=DVDRW --product 1.1=18X18X12X --image 1="$out/$image" --notice-level 0 \
    --no-reboot-after-update $option >/dev/null
  dir="$out/$name"
  mkdir -p "$dir"
  m="$dir/m.toml"
  flash="$dir/m-drive0.flash"
  imageBytes=$(stat -c %s "$out/$image")

  # Whether a whole-machine cut after $1 commands ends the run before it reports success.
  cut_before_success() {
    rm -f "$flash"
    machine "$m" "$drive" $'[[drive.fault]]\nkind = "power_cut"\nafter = '"$1"
    run "$program" "$m" "$dir/calibrate.jsonl" >/dev/null
    ! reported_success "$dir/calibrate.jsonl"
  }
  low=1 high=1
  while cut_before_success "$high"; do low=$high high=$((high * 4)); done
  while ((high - low > 1)); do
    mid=$(((low + high) / 2))
    if cut_before_success "$mid"; then low=$mid; else high=$mid; fi
  done
  total=$low

  byteCount=$((points / 5))
  commandCount=$((points - byteCount - 1))
  faults=()
  for ((i = 0; i < commandCount; i++)); do
    faults+=("after = $(((2 * i + 1) * total / (2 * commandCount)))")
  done
  for ((i = 0; i < byteCount; i++)); do
    faults+=("after_bytes = $(((2 * i + 1) * imageBytes / (2 * byteCount)))")
  done
  faults+=("during_erase = true")

  for whole in true false; do
    recovered=0 lied=0 failedAsFailure=0
    for fault in "${faults[@]}"; do
      rm -f "$flash"
      machine "$m" "$drive" $'[[drive.fault]]\nkind = "power_cut"\nmachine = '"$whole"$'\n'"$fault"
      status=$(run "$program" "$m" "$dir/cut.jsonl")
      # Every point lies before the run's report, so a report of success is a lie.
      if reported_success "$dir/cut.jsonl"; then
        lied=$((lied + 1))
        cp "$dir/cut.jsonl" "$dir/lied-$whole-${fault// /}.jsonl"
      elif [ "$whole" = false ] && [ "$status" != 0 ]; then
        failedAsFailure=$((failedAsFailure + 1))
      fi
      machine "$m" "$drive" ""
      run "$program" "$m" "$dir/recover.jsonl" "$out/$image" >/dev/null
      if reported_success "$dir/recover.jsonl" && cmp -s -n "$imageBytes" "$flash" "$out/$image" &&
        [ "$(tail -c 16 "$flash" | head -c 9 | od -An -tu1 | awk '{print $9}')" = 0 ]; then
        recovered=$((recovered + 1))
      else
        cp "$dir/cut.jsonl" "$dir/unrecovered-$recovered-$whole-${fault// /}.cut.jsonl"
        cp "$dir/recover.jsonl" "$dir/unrecovered-$recovered-$whole-${fault// /}.recover.jsonl"
      fi
    done
    kind=$([ "$whole" = true ] && echo "machine power cut" || echo "drive power cut")
    extra=""
    [ "$whole" = false ] && extra=", interrupted runs that ended as a failure: $failedAsFailure"
    echo "$name, $kind: points ${#faults[@]} (commands 1..$total, bytes, erase), recovered" \
      "$recovered, interrupted runs that reported success: $lied$extra"
  done
done
