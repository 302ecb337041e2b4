#!/usr/bin/env bash
# scripts/run cli as the README and the script's own header show it, with the programs of the
# build in $1: each form measures and prints the record as JSON, and the user's own data folder
# (here a throw-away HOME) is left as it was.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

failed=0
for args in "--json" "--seconds 4 --json" "--seconds=4 --threads 8 --json"; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  if ! out=$(env -u LOCALAPPDATA HOME="$home" XDG_CONFIG_HOME= MIRAVEL_RUN_BUILD="$build" \
      "$root/scripts/run" cli $args 2>"$home/err"); then
    echo "FAILED: scripts/run cli $args:" >&2
    cat "$home/err" >&2
    failed=1
    continue
  fi
  if ! grep -qE '"dl": *([1-9]|0\.[0-9]*[1-9])' <<<"$out"; then
    echo "FAILED: scripts/run cli $args printed no download speed:" >&2
    echo "$out" >&2
    failed=1
  fi
done
if [ -n "$(ls -A "$home" | grep -vx err)" ]; then
  echo "FAILED: scripts/run cli wrote into the user's home:" >&2
  find "$home" -mindepth 1 >&2
  failed=1
fi
exit $failed
