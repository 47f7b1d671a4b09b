#!/usr/bin/env bash
# The soak run: 200 automatic updates of four simulated drives in a row (an unattended release,
# machine clock 100 times real time, the machine's registry and device state kept in one sandbox
# across the runs), each a child of one runner process. Prints each run's peak memory and the
# descriptors open at its start and at its end, and fails when they are not flat across the
# runs. A benchmark, not a test: builds what it needs in the release build and takes a minute
# or so.   bash bench/soak.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-200}"
cmake --preset release >/dev/null
cmake --build --preset release --target zelkor zelkor-stamp zelkor-samplefw soak_runner >/dev/null
build=build/release
out=$build/bench-soak
rm -rf "$out"
mkdir -p "$out/sandbox"

$build/tools/samplefw/zelkor-samplefw -o "$out/ZA36.bin" --size 2M --revision ZA36 >/dev/null
# Unattended: starts by itself, no notice to confirm, every box closes itself.
$build/tools/stamp/zelkor-stamp stamp $build/src/app/zelkor -o "$out/zelkor-soak" \
  --title "Zelkor soak" --model "DVDRW 18X18X12X" --clear-rows --low '1.1=Z!!!' \
  --high '1.1=Z~~~' --vendor 1.1=DVDRW --product 1.1=18X18X12X --image 1="$out/ZA36.bin" \
  --edition 7 --notice-level 0 --auto-start >/dev/null
{
  printf '[machine]\nclock_scale = 100.0\n[store]\nsandbox = %s\n' "'$PWD/$out/sandbox'"
  for letter in D E F G; do
    printf "[[drive]]\nroot = '%s:\\\\'\nport = %d\n" "$letter" "$(( $(printf '%d' "'$letter") - 67 ))"
  done
} >"$out/machine.toml"

# Nobody answers: what waits closes by itself. The transcript of each run replaces the last
# one's, so a failed run can be looked at.
: >"$out/no-answers.txt"
export ZELKOR_UI=text ZELKOR_SIM="$PWD/$out/machine.toml" ZELKOR_ANSWERS="$PWD/$out/no-answers.txt" \
  ZELKOR_TRANSCRIPT="$PWD/$out/transcript.jsonl"
echo "soak: $runs automatic updates of 4 drives with 2 MB images (exit code 3010 each)"
# 3010 reaches a parent as its low byte, 194.
$build/bench/soak_runner "$runs" 194 "$PWD/$out/zelkor-soak"
