#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, address and undefined-behaviour sanitizers) and runs
# every fuzz target for a bounded time from its seed corpus. A crash, a leak, an out-of-bounds
# access, undefined behaviour or an input that runs past the per-input time-out fails the run;
# the input that did is left in build/fuzz/findings/<target>/. One summary line per target.
#
#   bash scripts/fuzz.sh                 # every target, 15 s each
#   bash scripts/fuzz.sh 600 fuzz_drive_kernel   # one target, ten minutes
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-15}"
shift || true

started=$SECONDS
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
echo "== fuzz build took $((SECONDS - started)) s"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_stamped_area fuzz_image_file fuzz_machine_file fuzz_answers fuzz_elf_locator
           fuzz_recording fuzz_drive_passthrough fuzz_drive_taskfile fuzz_drive_kernel)
fi

failed=0
for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the committed seeds are only read.
  work=build/fuzz/corpus/$target
  findings=build/fuzz/findings/$target
  mkdir -p "$work" "$findings"
  log=build/fuzz/$target.log
  seeds=("fuzz/corpus/$target")
  # The hostile-drive targets also start from answers recorded from simulated drives.
  if [ -d "build/fuzz/seeds/$target" ]; then seeds+=("build/fuzz/seeds/$target"); fi
  options=()
  if [ -f "fuzz/$target.dict" ]; then options+=("-dict=fuzz/$target.dict"); fi
  status=0
  build/fuzz/fuzz/$target "${options[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "${seeds[@]}" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ${runs:-0} runs in ${seconds} s, ${rate:-0} exec/s"
  else
    echo "fuzz: $target FAILED (exit $status) after ${runs:-?} runs; input in $findings/" >&2
    grep -E "ERROR|runtime error|SUMMARY|Assertion|Test unit written" "$log" | head -n 8 >&2
    failed=1
  fi
done
echo "== fuzzing took $((SECONDS - started)) s in all"
exit "$failed"
