#!/usr/bin/env bash
# Runs a command with DISPLAY set to a fresh Xvfb (Mesa's software rasteriser) on a free display
# number, and stops the server afterwards.
set -u
fifo=$(mktemp -u)
mkfifo "$fifo"
# -noreset: the server never resets when its last client goes; a client connecting during a reset
# would wait for ever for its answer (a test starts the program again right after it quit).
# -r: no key auto-repeat; on a loaded machine a key whose release came late repeated into the
# next window (an Escape meant for a dialog closed the message box after it).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -r +extension GLX 3>"$fifo" >/dev/null 2>&1 &
xpid=$!
read -r -t 20 num <"$fifo"
rm -f "$fifo"
if [ -z "${num:-}" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  kill "$xpid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$num"
export LIBGL_ALWAYS_SOFTWARE=1
export GSETTINGS_BACKEND=memory
"$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
