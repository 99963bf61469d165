#!/usr/bin/env bash
# Instructions per datagram on the OSC socket's own threads: runs osc_receive_path under callgrind,
# once for each of them, counting only what that thread's loop runs (everything it calls included:
# on the receive thread the system call's wrapper and the copy into the socket's buffer, on the
# delivery thread the parse, the message, its log line, the queued event, freeing retired
# messages), and divides by the datagrams received. The count does not move with the machine's load. With "bare",
# the same for the do-nothing receiver.
#
# usage: osc_receive_path.sh OSC_RECEIVE_PATH [datagrams (20000)] [burst (2000)] [bare]
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 OSC_RECEIVE_PATH [datagrams] [burst]" >&2
  exit 2
fi
bench=$1 datagrams=${2:-20000} burst=${3:-2000} mode=${4:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Counts what the given function runs, everything it calls included, per datagram received.
count() {
  local name=$1
  shift
  unshare --net bash -c 'ip link set lo up; exec "$@"' bash \
    valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" --collect-atstart=no \
    "$@" "$bench" "$datagrams" "$burst" $mode >"$out/stdout" 2>"$out/stderr" || { cat "$out/stderr" >&2; exit 1; }
  received=$(awk '/^datagrams:/ {print $2}' "$out/stdout")
  total=$(awk '/^(summary|totals):/ {print $2; exit}' "$out/callgrind.out")
  grep -v '^datagrams:' "$out/stdout"
  awk -v name="$name" -v t="$total" -v n="$received" 'BEGIN {
    if (n > 0) printf "%s: %d instructions for %d datagrams, %.0f per datagram\n", name, t, n, t / n
    else print "no datagram received" }'
}
if [ "$mode" = bare ]; then
  count "receive loop" --toggle-collect='*BareReceive*'
else
  # The receive thread only moves datagrams into the socket's buffer; the delivery thread parses
  # them, makes the messages and their lines and queues them.
  count "receive thread" --toggle-collect='v::UDPSocket::run()'
  count "delivery thread" --toggle-collect='v::UDPSocket::Deliver()'
fi
