#!/usr/bin/env bash
# with-xvfb.sh COMMAND [ARGUMENTS...]: runs COMMAND with DISPLAY set to an X server of its own,
# and stops the server after it. The server picks a free display itself (-displayfd), so tests
# that need one may start at the same moment; xvfb-run guessed a number and could collide.
set -euo pipefail
[ $# -gt 0 ] || { echo "with-xvfb: no command" >&2; exit 2; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
server=
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
# The server writes its display number once it accepts clients; it closes the pipe unwritten
# when it fails.
if ! read -r number <"$dir/display"; then
  echo "with-xvfb: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
export DISPLAY=:$number
unset XAUTHORITY
set +e
"$@"
status=$?
set -e
exit $status
