#!/usr/bin/env bash
# Runs a command against an X server of its own: Xvfb picks a free display
# itself (-displayfd), so several of these can start at the same time, and the
# server is stopped when the command ends. The command's status is returned.
# Usage: run_with_xvfb.sh <command> [args...]
set -euo pipefail

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$display_file"' EXIT

# The server writes its display number once it accepts connections.
for _ in $(seq 1 600); do
  [[ -s "$display_file" ]] && break
  kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -s "$display_file" ]] || { echo "Xvfb gave no display" >&2; exit 1; }

DISPLAY=":$(head -n1 "$display_file")" "$@"
