#!/usr/bin/env bash
# The polkit action installer: the action names the program and lets it show a window; paths it
# cannot write into the file are refused.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/my tools"
printf '#!/bin/sh\n' >"$work/my tools/zelkor-DU34"
chmod +x "$work/my tools/zelkor-DU34"
bash "$root/scripts/install-polkit-action.sh" "$work/my tools/zelkor-DU34" "$work/actions" >/dev/null
policy="$work/actions/org.zelkor.update.zelkor-du34.policy"
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">$work/my tools/zelkor-DU34</annotate>" "$policy"
grep -q '<annotate key="org.freedesktop.policykit.exec.allow_gui">true</annotate>' "$policy"
grep -q '<action id="org.zelkor.update.zelkor-du34">' "$policy"
printf '#!/bin/sh\n' >"$work/a&b"
chmod +x "$work/a&b"
if bash "$root/scripts/install-polkit-action.sh" "$work/a&b" "$work/actions" 2>/dev/null; then
  echo "a path with & was accepted" >&2
  exit 1
fi
