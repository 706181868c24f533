#!/bin/sh
# Checks that the window module holds no copy of the model: none of the functions or data the
# model's library defines out of line (its strong global symbols) is defined in the module too.
# Inline functions and implicit members, which every build type may emit where they are used
# (weak symbols), do not count: they are the headers', not a copy of the model's code.
#   window_module_check.sh <the window module> <the model's library>...
set -eu
module=$1
shift
model=$(mktemp)
held=$(mktemp)
trap 'rm -f "$model" "$held"' EXIT
nm -g --defined-only --format=posix "$@" | awk 'NF >= 2 && $2 ~ /^[TDBRG]$/ { print $1 }' |
  sort -u >"$model"
[ -s "$model" ] || { echo "no symbols defined in $*" >&2; exit 1; }
nm --defined-only --format=posix "$module" | awk '{ print $1 }' | sort -u >"$held"
copies=$(comm -12 "$model" "$held")
if [ -n "$copies" ]; then
  echo "$module defines what the model's library defines:" >&2
  echo "$copies" | c++filt >&2
  exit 1
fi
echo "$module: none of the $(wc -l <"$model") symbols the model defines"
