#!/usr/bin/env bash
# The demo: set-up, build, and run the utility on the bundled simulated machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
export ZELKOR_SIM="${ZELKOR_SIM:-examples/machines/desktop.toml}"
exec build/release/src/app/zelkor "$@"
