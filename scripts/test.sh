#!/usr/bin/env bash
# The whole test suite: set-up, the formatting check, then build and run every test in the
# release build and in the two sanitizer builds, and run each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

bash scripts/setup.sh --tests
bash scripts/check-format.sh

for preset in release asan tsan; do
  echo "== $preset build"
  bash scripts/build.sh "$preset"
  echo "== $preset tests"
  # Many tests mostly wait on scaled machine time, so twice the cores keeps both busy.
  ctest --preset "$preset" -j "$(( $(nproc) * 2 ))"
done

echo "== fuzz targets"
bash scripts/fuzz.sh 15

echo "== all tests passed in $((SECONDS - started)) s"
