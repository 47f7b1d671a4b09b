#!/usr/bin/env bash
# Installs the polkit action that lets pkexec start one stamped Zelkor program with a window, as
# the re-check after the restart does. Run as root, once per program file:
#   bash scripts/install-polkit-action.sh /opt/zelkor/zelkor-DU34 [ACTIONS-FOLDER]
# ACTIONS-FOLDER defaults to /usr/share/polkit-1/actions.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: install-polkit-action.sh PROGRAM [ACTIONS-FOLDER]" >&2
  exit 2
fi
program="$(readlink -f -- "$1")"
if [ ! -f "$program" ] || [ ! -x "$program" ]; then
  echo "install-polkit-action.sh: $1 is not an executable file" >&2
  exit 1
fi
case "$program" in
  *'&'* | *'<'* | *'>'* | *'"'* | *"'"*)
    echo "install-polkit-action.sh: the path $program has characters an action file cannot hold" >&2
    exit 1
    ;;
esac
folder="${2:-/usr/share/polkit-1/actions}"
# One action per program: its id carries the file name, reduced to what an id may hold.
name="$(basename -- "$program" | tr -c 'A-Za-z0-9\n' '-' | tr 'A-Z' 'a-z')"
id="org.zelkor.update.${name}"
mkdir -p "$folder"
target="$folder/$id.policy"
sed -e "s|@ACTION_ID@|$id|" -e "s|@PROGRAM@|$program|" \
  "$here/packaging/polkit/zelkor-update.policy.in" >"$target.new"
chmod 644 "$target.new"
mv "$target.new" "$target"
echo "installed $target for $program"
