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

# One target a core at a time: each still gets its own seconds on a core of its own.
run_target() {
  local target=$1
  # New inputs go to a scratch corpus; the committed seeds are only read.
  local work=build/fuzz/corpus/$target
  local findings=build/fuzz/findings/$target
  mkdir -p "$work" "$findings"
  local log=build/fuzz/$target.log
  local seeds=("fuzz/corpus/$target")
  # The hostile-drive targets also start from answers recorded from simulated drives.
  if [ -d "build/fuzz/seeds/$target" ]; then seeds+=("build/fuzz/seeds/$target"); fi
  local options=()
  if [ -f "fuzz/$target.dict" ]; then options+=("-dict=fuzz/$target.dict"); fi
  local status=0
  build/fuzz/fuzz/$target "${options[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "${seeds[@]}" >"$log" 2>&1 || status=$?
  local runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $target: ${runs:-0} runs in ${seconds} s, ${rate:-0} exec/s" >"$log.summary"
  else
    {
      echo "fuzz: $target FAILED (exit $status) after ${runs:-?} runs; input in $findings/"
      grep -E "ERROR|runtime error|SUMMARY|Assertion|Test unit written" "$log" | head -n 8
    } >"$log.summary"
  fi
  return "$status"
}

jobs=$(nproc)
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait || true

failed=0
for target in "${targets[@]}"; do
  summary=build/fuzz/$target.log.summary
  if grep -q "^fuzz: $target: " "$summary" 2>/dev/null; then
    cat "$summary"
  else
    cat "$summary" >&2 2>/dev/null || echo "fuzz: $target FAILED: no result" >&2
    failed=1
  fi
done
echo "== fuzzing took $((SECONDS - started)) s in all"
exit "$failed"
