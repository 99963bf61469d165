#!/usr/bin/env bash
# How long a tab switch takes to show, without and during an OSC flood, as a user with a 60 Hz
# monitor sees it: the program (a Release build) under its own Xvfb with its swaps paced to 60 Hz
# by the display-60hz LD_PRELOAD shim, in a network and IPC namespace and a HOME of its own
# (removed afterwards), the OSC tab shown. Each switch is a key chord (Ctrl+1 to the "MIDI" tab,
# Ctrl+2 back to "OSC", in turn) that bench/screen_change sends through XTEST, as xdotool does,
# and times from the key's press to the first change of the "MIDI" tab's button on the screen. SWITCHES switches (default 10) without
# traffic, then as many while osc-flood senders send to port 8000 at RATE per second (split as
# in osc_program_flood.sh). Prints each time, the median of each set and their ratio.
#
# Modes as in osc_program_flood.sh: "shared" (the program on two cores with two busy loops),
# "loaded" (nproc busy loops, unpinned) or none.
#
# usage: tab_switch_latency.sh MONIQUOR DISPLAY_60HZ_SO OSC_FLOOD RATE [shared|loaded]
set -u
if [ $# -lt 4 ]; then
  echo "usage: $0 MONIQUOR DISPLAY_60HZ_SO OSC_FLOOD RATE [shared|loaded]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$(dirname "$1")" && pwd)
[ -x "$tree/bench/screen_change" ] || { echo "$0: build the screen_change target of $tree" >&2; exit 2; }
exec unshare --net --ipc bash -s "$here" "$tree" "$@" <<'EOF'
set -u
here=$1 tree=$2 program=$3 shim=$4 flood=$5 rate=$6 mode=${7:-}
ip link set lo up
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
"$here/../tests/with-xvfb.sh" bash -c '
  tree=$1 program=$2 shim=$3 flood=$4 rate=$5 mode=$6 switches=${SWITCHES:-10}
  pin=()
  spinners=()
  if [ "$mode" = shared ]; then
    pin=(taskset -c 0,1)
    for i in 1 2; do taskset -c 0,1 bash -c "while :; do :; done" & spinners+=($!); done
  elif [ "$mode" = loaded ]; then
    for i in $(seq "$(nproc)"); do bash -c "while :; do :; done" & spinners+=($!); done
  fi
  LD_PRELOAD="$shim" DISPLAY_60HZ_QUIET=1 "${pin[@]}" "$program" --general.log.active=1 --osc.enable=true \
    --osc.udp.receive.port=8000 --osc.advertise=DISABLED --osc.auto.marker=false --osc.forward.enable=false \
    >/dev/null 2>&1 &
  pid=$!
  for i in $(seq 200); do grep -q ":1F40 " /proc/net/udp /proc/net/udp6 2>/dev/null && break; sleep 0.1; done
  window=$(xdotool search --onlyvisible --name "^Moniquor" | head -1)
  xdotool windowfocus --sync "$window"
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The "MIDI" tab button, below the menubar: it changes only when the selected tab does.
  region=($((X + 8)) $((Y + 28)) 90 16)
  measure() {
    local i key times=()
    for i in $(seq "$switches"); do
      if [ $((i % 2)) -eq 1 ]; then key=1; else key=2; fi
      t=$("$tree/bench/screen_change" "${region[@]}" 10000 Control_L "$key" | awk "/changed/ {print \$3}")
      times+=("${t:-10000}")
      sleep 0.3
    done
    echo "${times[@]}"
  }
  median() { printf "%s\n" "$@" | sort -n | awk "{v[NR]=\$1} END {printf \"%.1f\", (NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2)}"; }
  quiet=($(measure))
  echo "without the flood (ms): ${quiet[*]}"
  send=()
  if nice -n -15 true 2>/dev/null && [ "$(nice -n -15 nice)" -lt 0 ]; then send=(nice -n -15); fi
  [ "$mode" = shared ] && send=(taskset -c 2-63 "${send[@]}")
  senders=$(( (rate + 99999) / 100000 ))
  flooders=()
  for i in $(seq 0 $((senders - 1))); do
    r=$(( rate / senders + (i < rate % senders ? 1 : 0) ))
    "${send[@]}" "$flood" 127.0.0.1 8000 "$r" $((r * 600)) >/dev/null &
    flooders+=($!)
  done
  sleep 1
  flooded=($(measure))
  for f in "${flooders[@]}"; do kill $f; done
  echo "during $rate/s (ms): ${flooded[*]}"
  kill -TERM $pid; wait $pid
  for s in "${spinners[@]}"; do kill $s; done
  a=$(median "${quiet[@]}") b=$(median "${flooded[@]}")
  awk -v a="$a" -v b="$b" -v m="${mode:-quiet}" "BEGIN {printf \"%s: median %.1f ms without the flood, %.1f ms during it (%.2f times)\n\", m, a, b, (a > 0 ? b / a : 0)}"
' bash "$tree" "$program" "$shim" "$flood" "$rate" "$mode"
EOF
