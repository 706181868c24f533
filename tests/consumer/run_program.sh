#!/bin/sh
# run_program.sh <program> <keys> <checker> [<argument>...]: runs a consumer program headless
# with VGA_KEYS=<keys>, its screenshot in <name>.png and its standard output in <name>.out (in
# the working directory), then checks that it ended with status 0, that it links no SDL2, and
# that <checker> <name>.png <name>.out [<argument>...] accepts what it made.
set -eu
program=$1 keys=$2 checker=$3
shift 3
name=$(basename "$program")
rm -f "$name.png" "$name.out"
status=0
VGA_DISPLAY=headless VGA_KEYS="$keys" VGA_SCREENSHOT="$name.png" "$program" >"$name.out" ||
  status=$?
if [ "$status" -ne 0 ]; then
  cat "$name.out"
  echo "$name: the program ended with status $status" >&2
  exit 1
fi
if readelf -d "$program" | grep -n "NEEDED.*SDL"; then
  echo "$name links SDL2" >&2
  exit 1
fi
"$checker" "$name.png" "$name.out" "$@"
