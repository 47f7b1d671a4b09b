#!/usr/bin/env bash
# The whole test suite: set-up, the formatting check, the Windows build with its tests under
# Wine, then build and run every test in the release build (whose scenario and GUI tests also
# run the Windows zelkor.exe under Wine) and in the two sanitizer builds, and run each fuzz
# target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

bash scripts/setup.sh --tests
bash scripts/check-format.sh

# One wine server for the whole run, ended with it.
export ZELKOR_WINE_PERSIST=7200
trap 'bash scripts/wine-run.sh --stop' EXIT
# First, so that the release build's Wine scenarios find zelkor.exe.
phase=$SECONDS
echo "== windows build"
bash scripts/build.sh windows
echo "== windows tests (under Wine), after $((SECONDS - phase)) s of build"
phase=$SECONDS
ctest --preset windows -j "$(( $(nproc) * 2 ))"
echo "== windows tests took $((SECONDS - phase)) s"

for preset in release asan tsan; do
  echo "== $preset build"
  phase=$SECONDS
  bash scripts/build.sh "$preset"
  echo "== $preset tests, after $((SECONDS - phase)) s of build"
  phase=$SECONDS
  # Many tests mostly wait on scaled machine time, so twice the cores keeps both busy.
  ctest --preset "$preset" -j "$(( $(nproc) * 2 ))"
  echo "== $preset tests took $((SECONDS - phase)) s"
done

echo "== fuzz targets"
bash scripts/fuzz.sh 15

echo "== all tests passed in $((SECONDS - started)) s"
