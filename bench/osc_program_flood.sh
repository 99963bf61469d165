#!/usr/bin/env bash
# The real program against a paced OSC sender, as a user with a 60 Hz monitor watching the "OSC"
# tab sees it, side by side with a receiver that does nothing with what it reads but has the same
# socket buffer (bench/udp_sink), in the same sitting: in turn, each run starts the program (a
# Release build, the OSC tab shown) and then the receiver, under the same load, against the same
# senders. The program runs under its own Xvfb with every buffer swap paced to 60 Hz by the
# display-60hz LD_PRELOAD shim and timed by bench/frame_times.so, in a network and IPC namespace
# and a HOME of its own (removed afterwards); osc-flood sends COUNT messages at RATE per second to
# port 8000.
#
# Prints each sender's line and the rate the senders reached together (their sent counts over the
# longest sender's time); for the program what the kernel dropped on its socket, what it reported
# dropping from its own queue, the share logged (sent less both), and its frames during the
# flood (the slowest and the median second of the shim's swap counts, and the longest time
# between two swaps); for the receiver what the kernel dropped and the share it received; and the
# program's share over the receiver's.
#
# One osc-flood process (one system call per datagram) reaches little more than 200,000 a second
# on loopback, so the rate and the count are split evenly over as many senders as it takes for
# each to send at most 100,000 a second, all started together (each busy-waits between datagrams,
# so each keeps a core busy: 300,000 a second takes three). The senders run at nice -15 when
# the system allows it (else at the default priority, said in the output), so that a busy machine
# still offers the rate asked for.
#
# Modes: "shared": the receiver on two cores with two busy loops on the same cores, the senders on
# the others. "loaded": as many busy loops as this process may use cores (nproc), unpinned, beside
# the receiver and the senders. Without a mode nothing runs beside them. Run it under taskset to
# keep everything on some of the cores. RUNS=N in the environment repeats the pair N times.
#
# usage: osc_program_flood.sh MONIQUOR DISPLAY_60HZ_SO OSC_FLOOD RATE COUNT [shared|loaded]
# (udp_sink and frame_times.so are taken from the bench folder of MONIQUOR's build tree)
set -u
if [ $# -lt 5 ]; then
  echo "usage: $0 MONIQUOR DISPLAY_60HZ_SO OSC_FLOOD RATE COUNT [shared|loaded]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$(dirname "$1")" && pwd)
for f in "$tree/bench/udp_sink" "$tree/bench/frame_times.so"; do
  [ -e "$f" ] || { echo "$0: $f is missing (cmake --build $tree --target udp_sink frame_times)" >&2; exit 2; }
done
exec unshare --net --ipc bash -s "$here" "$tree" "$@" <<'EOF'
set -u
here=$1 tree=$2 program=$3 shim=$4 flood=$5 rate=$6 count=$7 mode=${8:-}
ip link set lo up
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
"$here/../tests/with-xvfb.sh" bash -c '
  tree=$1 program=$2 shim=$3 flood=$4 rate=$5 count=$6 mode=$7 runs=${RUNS:-1}
  pin=()
  if [ "$mode" = shared ]; then pin=(taskset -c 0,1); fi
  send=()
  if nice -n -15 true 2>/dev/null && [ "$(nice -n -15 nice)" -lt 0 ]; then
    priority="nice -15"
    send=(nice -n -15)
  else
    priority="default priority"
  fi
  [ "$mode" = shared ] && send=(taskset -c 2-63 "${send[@]}")
  senders=$(( (rate + 99999) / 100000 ))
  [ "$senders" -ge 1 ] || senders=1
  kernelDrops() { awk "NR>1 && \$2 ~ /:1F40\$/ {d+=\$NF} END {print d+0}" /proc/net/udp /proc/net/udp6; }
  portOpen() { grep -q ":1F40 " /proc/net/udp /proc/net/udp6 2>/dev/null; }
  # Starts the senders and waits for them; their lines go to $HOME/sender*.txt.
  flood() {
    local flooders=() i r c
    rm -f "$HOME"/sender*.txt
    for i in $(seq 0 $((senders - 1))); do
      # The remainders go to the first senders.
      r=$(( rate / senders + (i < rate % senders ? 1 : 0) ))
      c=$(( count / senders + (i < count % senders ? 1 : 0) ))
      "${send[@]}" "$flood" 127.0.0.1 8000 "$r" "$c" >"$HOME/sender$i.txt" &
      flooders+=($!)
    done
    for f in "${flooders[@]}"; do wait $f; done
    # Each says "sent N of M in T s (R msg/s)".
    sent=$(cat "$HOME"/sender*.txt | awk "{s+=\$2} END {printf \"%d\", s}")
  }
  spin() {
    spinners=()
    if [ "$mode" = shared ]; then
      for i in 1 2; do taskset -c 0,1 bash -c "while :; do :; done" & spinners+=($!); done
    elif [ "$mode" = loaded ]; then
      for i in $(seq "$(nproc)"); do bash -c "while :; do :; done" & spinners+=($!); done
    fi
  }
  unspin() { for s in "${spinners[@]}"; do kill $s; done; wait "${spinners[@]}" 2>/dev/null; }
  label=${mode:-quiet}
  for run in $(seq "$runs"); do
    # The program, its frames counted and timed.
    rm -rf "$HOME/.Moniquor"
    spin
    swaps="$HOME/swaps.txt"
    LD_PRELOAD="$shim:$tree/bench/frame_times.so" "${pin[@]}" "$program" --general.log.active=1 \
      --osc.enable=true --osc.udp.receive.port=8000 --osc.advertise=DISABLED --osc.auto.marker=false \
      --osc.forward.enable=false >/dev/null 2>"$swaps" &
    pid=$!
    # The tab opens its socket once the program runs its frames.
    for i in $(seq 200); do portOpen && break; sleep 0.1; done
    sleep 2
    swapsBefore=$(grep -c "display-60hz:" "$swaps")
    timesBefore=$(grep -c "frame-times:" "$swaps")
    flood
    swapsAfter=$(grep -c "display-60hz:" "$swaps")
    timesAfter=$(grep -c "frame-times:" "$swaps")
    # The drop reports come once a second; the backlog drains first.
    sleep 4
    kdrops=$(kernelDrops)
    kill -TERM $pid; wait $pid
    unspin
    qdrops=$(grep -o "dropped: [0-9]* OSC message" "$HOME/.Moniquor/app.log" | awk "{d+=\$2} END {print d+0}")
    # The whole seconds inside the flood: the first and the last are partly outside it.
    frames=$(grep "display-60hz:" "$swaps" | sed -n "$((swapsBefore + 2)),$((swapsAfter))p" | awk "{print \$2}" | sort -n |
      awk "{v[NR]=\$1} END {if (NR) printf \"%.1f slowest second, %.1f median (%d s)\", v[1], v[int((NR+1)/2)], NR; else printf \"too short to count\"}")
    longest=$(grep "frame-times:" "$swaps" | sed -n "$((timesBefore + 1)),$((timesAfter + 1))p" | awk "{if (\$3>m) m=\$3} END {printf \"%.1f\", m}")
    for i in $(seq 0 $((senders - 1))); do echo "sender $((i + 1)) of $senders ($priority): $(cat "$HOME/sender$i.txt")"; done
    cat "$HOME"/sender*.txt | awk "{s+=\$2; if (\$6>t) t=\$6} END {
      printf \"senders together: sent %d in %.3f s (%.0f msg/s)\n\", s, t, (t > 0 ? s / t : 0) }"
    programShare=$(awk -v s="$sent" -v k="$kdrops" -v q="$qdrops" "BEGIN {printf \"%.2f\", (s > 0 ? 100.0 * (s - k - q) / s : 0)}")
    echo "run $run, $label, rate $rate/s, program: sent $sent, kernel drops $kdrops, queue drops $qdrops, logged $programShare%; frames/s: $frames; longest frame $longest ms"

    # The receiver, under the same load and senders.
    spin
    "${pin[@]}" "$tree/bench/udp_sink" 8000 >"$HOME/sink.txt" &
    sink=$!
    for i in $(seq 200); do portOpen && break; sleep 0.1; done
    flood
    sleep 1
    kdrops=$(kernelDrops)
    kill -TERM $sink; wait $sink
    unspin
    got=$(awk "{print \$3}" "$HOME/sink.txt")
    sinkShare=$(awk -v s="$sent" -v g="$got" "BEGIN {printf \"%.2f\", (s > 0 ? 100.0 * g / s : 0)}")
    echo "run $run, $label, rate $rate/s, receiver: sent $sent, kernel drops $kdrops, queue drops 0, received $sinkShare%"
    awk -v p="$programShare" -v r="$sinkShare" -v n="$run" "BEGIN {printf \"run %d: program share over receiver share: %.3f\n\", n, (r > 0 ? p / r : 0)}"
  done
' bash "$tree" "$program" "$shim" "$flood" "$rate" "$count" "$mode"
EOF
