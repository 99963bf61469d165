#!/usr/bin/env bash
# Runs a command with DISPLAY set to a fresh Xvfb (Mesa's software rasteriser) on a free display
# number, and stops the server afterwards.
set -u
# The display is taken by its lock file (/tmp/.X<n>-lock), which every network namespace sees.
# -displayfd takes no lock: a server started from another network namespace (a second test run
# beside this one) would choose the same number and replace the socket file, the only way to the
# server for a program that a test runs in a network namespace of its own.
# -noreset: the server never resets when its last client goes; a client connecting during a reset
# would wait for ever for its answer (a test starts the program again right after it quit).
# -r: no key auto-repeat; on a loaded machine a key whose release came late repeated into the
# next window (an Escape meant for a dialog closed the message box after it).
xpid=
for num in $(seq 0 199); do
  [ -e "/tmp/.X$num-lock" ] && continue
  Xvfb ":$num" -screen 0 1280x1024x24 -nolisten tcp -noreset -r +extension GLX >/dev/null 2>&1 &
  xpid=$!
  ready=
  # Ours once its lock names it (a server started at the same moment may hold the number and
  # answer instead) and it answers.
  for _ in $(seq 400); do
    kill -0 "$xpid" 2>/dev/null || break
    if [ "$( { tr -d ' \n' <"/tmp/.X$num-lock"; } 2>/dev/null)" = "$xpid" ] &&
       xdpyinfo -display ":$num" >/dev/null 2>&1; then
      ready=1
      break
    fi
    sleep 0.05
  done
  [ -n "$ready" ] && break
  # Another server took the number first, or this one did not start.
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  xpid=
done
if [ -z "$xpid" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$num"
export LIBGL_ALWAYS_SOFTWARE=1
# No on-disk shader cache: its writer thread runs at the lowest priority, and closing the display
# joins it, so on a machine with every core busy a program's quit waited for it for a minute.
export MESA_SHADER_CACHE_DISABLE=true
export GSETTINGS_BACKEND=memory
"$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
