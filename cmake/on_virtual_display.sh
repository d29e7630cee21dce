#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb picks a free display number), for the
# benchmarks that need a display. It is not reset when its last client leaves, since a client that
# comes next would be refused meanwhile. Exits 77 (a skipped test) when Xvfb is not installed.
set -euo pipefail
command -v Xvfb > /dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
folder=$(mktemp -d)
xvfb= child=
# The display and the command go with the script, however it ends.
trap 'kill $child $xvfb 2> /dev/null; wait 2> /dev/null; rm -rf "$folder"' EXIT
trap 'exit 143' TERM INT
Xvfb -noreset -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$folder/display" 2> /dev/null &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$folder/display" ] && break
  kill -0 "$xvfb" 2> /dev/null || { echo "Xvfb did not start"; exit 1; }
  sleep 0.05
done
[ -s "$folder/display" ] || { echo "Xvfb did not start"; exit 1; }
DISPLAY=":$(head -n 1 "$folder/display")" "$@" &
child=$!
wait "$child"
