#!/usr/bin/env bash
# The real program against a paced OSC sender, as a user with a 60 Hz monitor sees it: the
# program (a Release build) under its own Xvfb with every buffer swap paced to 60 Hz by the
# display-60hz LD_PRELOAD shim, in a network and IPC namespace and HOME of its own, the OSC tab
# on; osc-flood sends COUNT messages at RATE per second to port 8000. Prints each sender's line,
# what was sent and the rate the senders reached together (their sent counts over the longest
# sender's time), what the kernel dropped on the socket, what the program reported dropping from
# its own queue, the share logged (sent less both), and the frames per second during the flood
# (the slowest second and the median, from the shim's count of swaps).
#
# One osc-flood process (one system call per datagram) reaches little more than 200,000 a second
# on loopback, so the rate and the count are split evenly over as many senders as it takes for
# each to send at most 100,000 a second, all started together (each busy-waits between datagrams,
# so each keeps a core busy: 300,000 a second takes three). The senders run at nice -15 when
# the system allows it (else at the default priority, said in the output), so that a busy machine
# still offers the rate asked for.
#
# Modes: "shared": the program on two cores with two busy loops on the same cores, the senders on
# the others. "loaded": as many busy loops as this process may use cores (nproc), unpinned, beside
# the program and the senders. Without a mode nothing runs beside them. Run it under taskset to
# keep everything on some of the cores.
#
# usage: osc_program_flood.sh MONIQUOR DISPLAY_60HZ_SO OSC_FLOOD RATE COUNT [shared|loaded]
set -u
if [ $# -lt 5 ]; then
  echo "usage: $0 MONIQUOR DISPLAY_60HZ_SO OSC_FLOOD RATE COUNT [shared|loaded]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
exec unshare --net --ipc bash -s "$here" "$@" <<'EOF'
set -u
here=$1 program=$2 shim=$3 flood=$4 rate=$5 count=$6 mode=${7:-}
ip link set lo up
export HOME=$(mktemp -d)
"$here/../tests/with-xvfb.sh" bash -c '
  program=$1 shim=$2 flood=$3 rate=$4 count=$5 mode=$6
  pin=()
  spinners=()
  if [ "$mode" = shared ]; then
    pin=(taskset -c 0,1)
    for i in 1 2; do taskset -c 0,1 bash -c "while :; do :; done" & spinners+=($!); done
  elif [ "$mode" = loaded ]; then
    for i in $(seq "$(nproc)"); do bash -c "while :; do :; done" & spinners+=($!); done
  fi
  swaps="$HOME/swaps.txt"
  LD_PRELOAD="$shim" "${pin[@]}" "$program" --osc.enable=true --osc.udp.receive.port=8000 \
    --osc.advertise=DISABLED --osc.forward.enable=false >/dev/null 2>"$swaps" &
  pid=$!
  # The tab opens its socket once the program runs its frames.
  for i in $(seq 200); do grep -q ":1F40 " /proc/net/udp /proc/net/udp6 2>/dev/null && break; sleep 0.1; done
  sleep 2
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
  swapsBefore=$(grep -c "display-60hz:" "$swaps")
  flooders=()
  for i in $(seq 0 $((senders - 1))); do
    # The remainders go to the first senders.
    r=$(( rate / senders + (i < rate % senders ? 1 : 0) ))
    c=$(( count / senders + (i < count % senders ? 1 : 0) ))
    "${send[@]}" "$flood" 127.0.0.1 8000 "$r" "$c" >"$HOME/sender$i.txt" &
    flooders+=($!)
  done
  for f in "${flooders[@]}"; do wait $f; done
  swapsAfter=$(grep -c "display-60hz:" "$swaps")
  # The drop reports come once a second; the backlog drains first.
  sleep 4
  kdrops=$(awk "NR>1 && \$2 ~ /:1F40\$/ {d+=\$NF} END {print d+0}" /proc/net/udp /proc/net/udp6)
  kill -TERM $pid; wait $pid
  for s in "${spinners[@]}"; do kill $s; done
  qdrops=$(grep -o "dropped: [0-9]* OSC messages" "$HOME/.Moniquor/app.log" | awk "{d+=\$2} END {print d+0}")
  # The whole seconds inside the flood: the first and the last are partly outside it.
  frames=$(grep "display-60hz:" "$swaps" | sed -n "$((swapsBefore + 2)),$((swapsAfter))p" | awk "{print \$2}" | sort -n |
    awk "{v[NR]=\$1} END {if (NR) printf \"%.1f slowest second, %.1f median (%d s)\", v[1], v[int((NR+1)/2)], NR; else printf \"too short to count\"}")
  for i in $(seq 0 $((senders - 1))); do echo "sender $((i + 1)) of $senders ($priority): $(cat "$HOME/sender$i.txt")"; done
  # Each says "sent N of M in T s (R msg/s)".
  sent=$(cat "$HOME"/sender*.txt | awk "{s+=\$2} END {printf \"%d\", s}")
  cat "$HOME"/sender*.txt | awk "{s+=\$2; if (\$6>t) t=\$6} END {
    printf \"senders together: sent %d in %.3f s (%.0f msg/s)\n\", s, t, (t > 0 ? s / t : 0) }"
  awk -v sent="$sent" -v k="$kdrops" -v q="$qdrops" -v r="$rate" -v m="$mode" -v f="$frames" "BEGIN {
    printf \"%s rate %d/s: sent %d, kernel drops %d, queue drops %d, logged %.2f%%; frames/s: %s\n\", m == \"\" ? \"quiet\" : m, r, sent, k, q, (sent > 0 ? 100.0 * (sent - k - q) / sent : 0), f }"
' bash "$program" "$shim" "$flood" "$rate" "$count" "$mode"
EOF
