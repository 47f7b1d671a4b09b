#!/usr/bin/env bash
# Whole-program figures: host time from program start to the idle main window on a simulated
# machine with four drives that answer at once, and the peak memory of an automatic update of
# four drives with 2 MB images. Run after `scripts/build.sh release`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
out=$build/bench-app
mkdir -p "$out"

$build/tools/samplefw/zelkor-samplefw -o "$out/ZA36.bin" --size 2M --revision ZA36 >/dev/null
stamp() {
  $build/tools/stamp/zelkor-stamp stamp $build/src/app/zelkor -o "$1" --title "Zelkor figures" \
    --model "DVDRW 18X18X12X" --clear-rows --low '1.1=Z!!!' --high '1.1=Z~~~' \
    --vendor 1.1=DVDRW --product 1.1=18X18X12X --image 1="$out/ZA36.bin" --notice-level 0 \
    --no-reboot-after-update "${@:2}" >/dev/null
}
stamp "$out/zelkor-interactive"
stamp "$out/zelkor-automatic" --auto-start --exit-when-done --no-check-disc-tray

machine() {  # $1 file, $2 clock scale
  {
    printf '[machine]\nclock_scale = %s\n' "$2"
    for letter in D E F G; do
      printf "[[drive]]\nroot = '%s:\\\\'\nport = %d\nready_after = 0.0\nrestart_seconds = 0.0\n" \
        "$letter" "$(( $(printf '%d' "'$letter") - 67 ))"
      printf 'power_on_attention = false\n'
    done
  } >"$1"
}
machine "$out/instant.toml" 1.0
machine "$out/fast.toml" 100.0

echo close >"$out/close.txt"
export ZELKOR_UI=text ZELKOR_ANSWERS="$out/close.txt"
runs=20
total=0
for _ in $(seq $runs); do
  start=$(date +%s%N)
  ZELKOR_SIM="$out/instant.toml" "$out/zelkor-interactive" </dev/null >/dev/null 2>&1
  total=$(( total + $(date +%s%N) - start ))
done
echo "start-up to the idle window and out again, 4 drives: $(( total / runs / 1000 )) us (mean of $runs runs)"

: >"$out/none.txt"
ZELKOR_ANSWERS="$out/none.txt" ZELKOR_SIM="$out/fast.toml" \
  /usr/bin/time -f '%M %e' -o "$out/time.txt" "$out/zelkor-automatic" </dev/null >/dev/null 2>&1 || true
read -r kib seconds <"$out/time.txt"
echo "automatic update of 4 drives with 2 MB images: peak memory $(( kib / 1024 )) MiB ($kib KiB), ${seconds} s at clock scale 100"
