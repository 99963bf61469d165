#!/usr/bin/env bash
# What a large paste into the "Address Filter" field costs in the program, as a user with a 60 Hz
# monitor sees it: the program (a Release build) under its own Xvfb with its swaps paced to 60 Hz
# by the display-60hz LD_PRELOAD shim, in a network and IPC namespace and a HOME of its own
# (removed afterwards). For each size (130 KB, 1.3 MB and 13 MB of 33-byte lines, owned by
# xclip) a fresh program shows the "OSC" tab, the field is clicked, and bench/screen_change times
# Ctrl+V to the field's first change on the screen (the paste), then KEYS typed letters (default
# 10) each from its press to the field's change; then the program's resident memory is read.
#
# usage: paste_key_latency.sh MONIQUOR DISPLAY_60HZ_SO
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 MONIQUOR DISPLAY_60HZ_SO" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$(dirname "$1")" && pwd)
[ -x "$tree/bench/screen_change" ] || { echo "$0: build the screen_change target of $tree" >&2; exit 2; }
exec unshare --net --ipc bash -s "$here" "$tree" "$@" <<'EOF'
set -u
here=$1 tree=$2 program=$3 shim=$4
ip link set lo up
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/../tests/with-xvfb.sh" bash -c '
  tree=$1 program=$2 shim=$3 work=$4 keys=${KEYS:-10}
  median() { printf "%s\n" "$@" | sort -n | awk "{v[NR]=\$1} END {printf \"%.1f\", (NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2)}"; }
  for bytes in 130000 1300000 13000000; do
    python3 -c "
import sys
out, n, i = [], int(sys.argv[1]), 0
size = 0
while size < n:
    line = \"/mixer/channel/%02d/fader %.4f #%06d\n\" % (i % 48, (i * 37 % 1000) / 1000.0, i)
    out.append(line); size += len(line); i += 1
sys.stdout.write(\"\".join(out)[:n])" "$bytes" >"$work/clip.txt"
    export HOME=$work/home-$bytes
    mkdir -p "$HOME"
    LD_PRELOAD="$shim" DISPLAY_60HZ_QUIET=1 "$program" --general.log.active=1 >/dev/null 2>&1 &
    pid=$!
    window=
    for i in $(seq 200); do window=$(xdotool search --onlyvisible --name "^Moniquor" 2>/dev/null | head -1); [ -n "$window" ] && break; sleep 0.1; done
    xdotool windowfocus --sync "$window"
    xdotool key --window "$window" ctrl+2
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The middle of the field, at the right of the OSC toolbar: the pulsing caret shows at its
    # ends (empty, and after the paste), and a typed letter moves the text in between.
    region=($((X + 528)) $((Y + 59)) 60 14)
    xdotool mousemove $((X + 560)) $((Y + 66)) click 1
    sleep 1
    timeout 300 xclip -quiet -selection clipboard -i "$work/clip.txt" >/dev/null 2>&1 &
    owner=$!
    for i in $(seq 100); do [ "$(xclip -o -selection clipboard 2>/dev/null | wc -c)" -eq "$bytes" ] && break; sleep 0.2; done
    paste=$("$tree/bench/screen_change" "${region[@]}" 600000 Control_L v | awk "/changed/ {print \$3}")
    sleep 1
    times=()
    for i in $(seq "$keys"); do
      t=$("$tree/bench/screen_change" "${region[@]}" 600000 a | awk "/changed/ {print \$3}")
      times+=("${t:-600000}")
      sleep 0.3
    done
    rss=$(awk "/VmRSS/ {printf \"%.0f\", \$2 / 1024}" /proc/$pid/status)
    kill $owner 2>/dev/null
    kill -TERM $pid; wait $pid 2>/dev/null
    slowest=$(printf "%s\n" "${times[@]}" | sort -n | tail -1)
    echo "$bytes bytes: paste shown after ${paste:-none} ms; keys (ms) ${times[*]}: median $(median "${times[@]}"), slowest $slowest; resident ${rss} MB"
  done
' bash "$tree" "$program" "$shim" "$work"
EOF
