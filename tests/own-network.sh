#!/usr/bin/env bash
# Runs a command in network and IPC namespaces of its own, loopback up, so that test runs side by
# side never meet on the program's fixed ports (Art-Net's 6454). Where the system allows no
# namespaces (a run without root), the command runs as it is.
set -u
if unshare --net --ipc true 2>/dev/null; then
  exec unshare --net --ipc bash -c '
    if ! ip link set lo up; then
      echo "own-network: the loopback interface did not come up" >&2
      exit 1
    fi
    exec "$@"' own-network "$@"
fi
exec "$@"
