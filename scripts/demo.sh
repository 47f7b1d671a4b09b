#!/usr/bin/env bash
# The demo: set-up, build, stamp a sample firmware release into a sample update program, and
# run it on the bundled simulated machine. Arguments go to the program (for example an image
# file); ZELKOR_SIM, ZELKOR_UI, ZELKOR_TRANSCRIPT and ZELKOR_ANSWERS work as usual.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release

demo=build/demo
mkdir -p "$demo"
build/release/tools/samplefw/zelkor-samplefw -o "$demo/ZA36.bin" --size 2M \
  --vendor DVDRW --product 18X18X12X --revision ZA36
build/release/tools/stamp/zelkor-stamp stamp build/release/src/app/zelkor -o "$demo/zelkor-sample" \
  --title "Zelkor sample update for DVDRW 18X18X12X" --model "DVDRW 18X18X12X" \
  --edition "${ZELKOR_DEMO_EDITION:-0}" --language "${ZELKOR_DEMO_LANGUAGE:-0}" \
  --clear-rows --low '1.1=Z!!!' --high '1.1=Z~~~' --vendor 1.1=DVDRW --product 1.1=18X18X12X \
  --image 1="$demo/ZA36.bin" >/dev/null

export ZELKOR_SIM="${ZELKOR_SIM:-examples/machines/desktop.toml}"
exec "$demo/zelkor-sample" "$@"
