#!/usr/bin/env bash
# Mutation check: are the faults a real bug could make caught by the tests?
#
#   scripts/mutate.sh [-j SLOTS] [-l LIST] [-n] [NAME_PATTERN...]
#
# Each mutant of LIST (scripts/mutants.txt) is one small change of the tree: a bound off by one,
# a dropped mask, an ignored result. For each, a copy of the tree as it is now (tracked files and
# new ones not ignored, uncommitted changes included) gets that change alone, the quick preset
# (the release build without link-time optimisation; MUTATE_PRESET names another) is built in the
# copy and its tests run: first the mutant's named tests (its "tests:" pattern), then, if they all
# pass, the whole suite. A mutant is
#   killed    a test failed (or timed out);
#   SURVIVED  every test passed: a fault the suite lets through;
#   STALE     its text is no longer found exactly once in its file: the entry needs refreshing,
#             nothing was checked;
#   BROKEN    the mutated tree does not build: the entry needs fixing, nothing was checked.
# Killed by another test than the named ones is reported as such: the entry's pattern is out of
# date. The script ends with status 0 when every mutant was killed, 1 otherwise, 2 when the
# unmutated copy does not build or pass its tests (then no mutant means anything).
#
# It is not part of the test command: run it before calling a change to a fast path or to the
# output code done. SLOTS copies work side by side (default 2), each in build/mutants/slot-N
# with its own build directory, reused from run to run, so that a mutant costs an incremental
# build of what its file reaches plus the tests. Each slot builds with MUTATE_BUILD_JOBS (default
# 2) and tests with MUTATE_TEST_JOBS (default 2) jobs. NAME_PATTERNs (shell patterns, e.g.
# 'gif.*') choose the mutants; by default all. -n only checks that each entry applies (STALE or
# not), building nothing. Logs: build/mutants/logs/NAME.log; the last run's
# report: build/mutants/report.txt. One run at a time: a second one refuses while the first holds
# build/mutants/lock.
#
# The list's entries:
#   == name
#   file: path from the top of the tree
#   tests: a ctest -R pattern for the tests that should catch it
#   @find
#   one or more whole lines of the file, exactly as they stand, found exactly once in it
#   @replace
#   the lines they become (none: the lines are removed)
#   @end
# Lines starting with # between entries are comments.
#
# Refreshing a stale entry: the code it changed was rewritten. Find the line (or lines) that now
# does what the entry's @find did, copy it exactly into @find (add a neighbouring line when the
# text occurs more than once), make the same small change in @replace, and run
# `scripts/mutate.sh NAME` until it is killed; when the fault no longer exists, remove the entry.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -u patsub_replacement 2>/dev/null || true  # '&' in a replacement is literal

slots=2
list=scripts/mutants.txt
dry_run=false
while getopts 'j:l:nh' option; do
  case "$option" in
    j) slots=$OPTARG ;;
    l) list=$OPTARG ;;
    n) dry_run=true ;;
    *) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $slots =~ ^[1-9][0-9]*$ ]] || { echo "mutate.sh: -j takes a positive number" >&2; exit 2; }
build_jobs=${MUTATE_BUILD_JOBS:-2}
test_jobs=${MUTATE_TEST_JOBS:-2}
preset=${MUTATE_PRESET:-quick}

top=$PWD
work=$top/build/mutants
entries=$work/entries
mkdir -p "$work"
# One run at a time: each starts by clearing the last one's entries, claims and results.
exec 9>"$work/lock"
flock -n 9 || { echo "mutate.sh: another run is using $work" >&2; exit 2; }
rm -rf "$entries" "$work/claims" "$work/results" "$work/logs"
mkdir -p "$entries" "$work/claims" "$work/results" "$work/logs"

# ---- The list, one directory per entry: name, file, tests, find, replace -------------------------

parse_list() {
  local count=0 state=between line dir="" find="" replace="" number=0
  finish_entry() {
    [[ -n $dir ]] || return 0
    [[ -s $dir/name && -s $dir/file ]] || { echo "mutate.sh: $list:$number: an entry without name or file" >&2; exit 2; }
    printf '%s' "$find" >"$dir/find"
    printf '%s' "$replace" >"$dir/replace"
    dir="" find="" replace=""
  }
  while IFS= read -r line || [[ -n $line ]]; do
    number=$((number + 1))
    case "$state" in
      between | header)
        if [[ $line == '== '* ]]; then
          finish_entry
          count=$((count + 1))
          dir=$entries/$(printf '%03d' "$count")
          mkdir -p "$dir"
          printf '%s' "${line#== }" >"$dir/name"
          : >"$dir/tests"
          state=header
        elif [[ $state == header && $line == 'file: '* ]]; then
          printf '%s' "${line#file: }" >"$dir/file"
        elif [[ $state == header && $line == 'tests: '* ]]; then
          printf '%s' "${line#tests: }" >"$dir/tests"
        elif [[ $state == header && $line == '@find' ]]; then
          state='find'
        elif [[ -z $line || $line == '#'* ]]; then
          :
        else
          echo "mutate.sh: $list:$number: unexpected line: $line" >&2
          exit 2
        fi
        ;;
      'find')
        if [[ $line == '@replace' ]]; then
          state=replace
        else
          find+=${find:+$'\n'}$line
        fi
        ;;
      replace)
        if [[ $line == '@end' ]]; then
          # The lines end with their line feed; no replacement lines remove them whole.
          find+=$'\n'
          [[ -n $replace ]] && replace+=$'\n'
          state=between
        else
          replace+=${replace:+$'\n'}$line
        fi
        ;;
    esac
  done <"$list"
  [[ $state == between || $state == header ]] || { echo "mutate.sh: $list: the last entry has no @end" >&2; exit 2; }
  finish_entry
}
parse_list

# The entries chosen by the patterns.
chosen=()
for dir in "$entries"/*/; do
  dir=${dir%/}
  name=$(<"$dir/name")
  if (($# == 0)); then
    chosen+=("$dir")
    continue
  fi
  for pattern in "$@"; do
    # shellcheck disable=SC2053
    if [[ $name == $pattern ]]; then
      chosen+=("$dir")
      break
    fi
  done
done
((${#chosen[@]} > 0)) || { echo "mutate.sh: no mutant matches" >&2; exit 2; }

# ---- The copies ---------------------------------------------------------------------------------

# The tree as it is now, in build/mutants/base; files whose contents did not change keep their
# times, so that the slots' builds stay incremental.
base=$work/base
mkdir -p "$base"
git ls-files -z --cached --others --exclude-standard >"$work/files"

# copy_tree FROM TO: every listed file of FROM whose contents differ in TO, with a new time.
copy_tree() {
  local from=$1 to=$2 file
  while IFS= read -r -d '' file; do
    [[ -f $from/$file && ! -L $from/$file ]] || continue
    if ! cmp -s "$from/$file" "$to/$file"; then
      mkdir -p "$(dirname "$to/$file")"
      cp "$from/$file" "$to/$file"
    fi
  done <"$work/files"
}
copy_tree "$top" "$base"

# apply ENTRY TREE: the entry's change in TREE; false when its text is not there exactly once.
occurrences() {
  local text=$1 find=$2 count=0
  while [[ $text == *"$find"* ]]; do
    text=${text#*"$find"}
    count=$((count + 1))
  done
  echo "$count"
}
read_whole() { # the file's bytes, trailing line feeds included
  local text
  text=$(cat "$1"; printf x)
  printf '%s' "${text%x}"
}
apply() {
  local dir=$1 tree=$2 file text find replace
  file=$tree/$(<"$dir/file")
  [[ -f $file ]] || return 1
  text=$(read_whole "$file")
  find=$(read_whole "$dir/find")
  replace=$(read_whole "$dir/replace")
  [[ $(occurrences "$text" "$find") == 1 ]] || return 1
  printf '%s' "${text/"$find"/"$replace"}" >"$file"
}

# Stale entries are found against the base before anything is built.
runnable=()
for dir in "${chosen[@]}"; do
  name=$(<"$dir/name")
  scratch=$work/scratch
  rm -rf "$scratch"
  mkdir -p "$scratch/$(dirname "$(<"$dir/file")")"
  if [[ -f $base/$(<"$dir/file") ]]; then cp "$base/$(<"$dir/file")" "$scratch/$(<"$dir/file")"; fi
  if apply "$dir" "$scratch"; then
    runnable+=("$dir")
  else
    echo "STALE $name: its text is not found exactly once in $(<"$dir/file")" >"$work/results/$name"
  fi
done
rm -rf "$work/scratch"

# ---- The slots ----------------------------------------------------------------------------------

build_slot() { # TREE LOG
  (
    cd "$1"
    export CMAKE_BUILD_PARALLEL_LEVEL=$build_jobs
    cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"
  ) >>"$2" 2>&1
}
# test_slot TREE LOG [CTEST ARGS...]: the preset's tests, the names of the failed ones in LOG's
# last lines.
test_slot() {
  local tree=$1 log=$2
  shift 2
  (cd "$tree" && ctest --preset "$preset" -j "$test_jobs" --timeout 300 "$@") >>"$log" 2>&1
}
failed_tests() { # LOG: the failed tests' names, the first three and how many in all
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) ([^()]*)$/\1/p' "$1" | sort -u |
    awk '{ if (NR <= 3) names = names (NR > 1 ? ", " : "") $0 }
         END { print names (NR > 3 ? ", ... (" NR " tests)" : "") }'
}

# A slot: a copy of the base, built; the first one also runs the whole suite on it.
prepare_slot() {
  local slot=$1 tree=$work/slot-$1/tree log=$work/logs/slot-$1.log
  mkdir -p "$tree"
  : >"$log"
  copy_tree "$base" "$tree"
  if ! build_slot "$tree" "$log"; then
    echo "the unmutated copy does not build (see $log)" >"$work/slot-$slot.failed"
    return
  fi
  if ((slot == 1)) && ! test_slot "$tree" "$log"; then
    echo "the unmutated copy fails its tests: $(failed_tests "$log") (see $log)" \
      >"$work/slot-$slot.failed"
  fi
}

check_mutant() {
  local slot=$1 dir=$2 tree=$work/slot-$1/tree name tests log start
  name=$(<"$dir/name")
  tests=$(<"$dir/tests")
  log=$work/logs/$name.log
  : >"$log"
  start=$SECONDS
  copy_tree "$base" "$tree" # undoes the slot's last mutant
  if ! apply "$dir" "$tree"; then
    echo "STALE $name: its text is not found exactly once in $(<"$dir/file")" >"$work/results/$name"
    return
  fi
  diff -u "$base/$(<"$dir/file")" "$tree/$(<"$dir/file")" >>"$log" || true
  local result
  if ! build_slot "$tree" "$log"; then
    result="BROKEN $name: the mutated tree does not build (see $log)"
  elif [[ -n $tests ]] && ! test_slot "$tree" "$log" -R "$tests"; then
    result="killed $name: by $(failed_tests "$log")"
  elif ! test_slot "$tree" "$log" --stop-on-failure; then
    if [[ -n $tests ]]; then
      result="killed $name: by $(failed_tests "$log"), not by its named tests ($tests)"
    else
      result="killed $name: by $(failed_tests "$log")"
    fi
  else
    result="SURVIVED $name: every test passed (see $log)"
  fi
  echo "$result ($((SECONDS - start)) s)" >"$work/results/$name"
  echo "$result"
}

# A slot's worker: claims the next mutant (mkdir is atomic) until none is left, then puts the
# slot's copy back as the base.
work_slot() {
  local slot=$1 index
  for index in "${!runnable[@]}"; do
    mkdir "$work/claims/$index" 2>/dev/null || continue
    check_mutant "$slot" "${runnable[$index]}"
  done
  copy_tree "$base" "$work/slot-$slot/tree"
}

started=$SECONDS
count=${#runnable[@]}
((slots > count)) && slots=$((count > 0 ? count : 1))
echo "mutate.sh: ${#chosen[@]} mutants, ${count} to check in $slots slots"
for stale in "$work"/results/*; do
  if [[ -e $stale ]]; then cat "$stale"; fi
done
if $dry_run; then
  for dir in "${runnable[@]}"; do echo "applies $(<"$dir/name")"; done
  ((${#runnable[@]} == ${#chosen[@]}))
  exit
fi

# in_every_slot FUNCTION: FUNCTION SLOT for every slot at once, until all have ended.
in_every_slot() {
  local pids=() slot
  for ((slot = 1; slot <= slots; ++slot)); do
    "$1" "$slot" &
    pids+=($!)
  done
  wait "${pids[@]}"
}

if ((count > 0)); then
  in_every_slot prepare_slot
  if compgen -G "$work/slot-*.failed" >/dev/null; then
    cat "$work"/slot-*.failed
    rm -f "$work"/slot-*.failed
    exit 2
  fi
  echo "mutate.sh: the unmutated copies built and passed ($((SECONDS - started)) s)"
  in_every_slot work_slot
fi

# ---- The report ---------------------------------------------------------------------------------

report=$work/report.txt
: >"$report"
killed=0 survived=0 stale=0 broken=0
for dir in "${chosen[@]}"; do
  name=$(<"$dir/name")
  line=$(cat "$work/results/$name" 2>/dev/null || echo "BROKEN $name: no result (see $work/logs/$name.log)")
  echo "$line" >>"$report"
  case "$line" in
    killed*) killed=$((killed + 1)) ;;
    SURVIVED*) survived=$((survived + 1)) ;;
    STALE*) stale=$((stale + 1)) ;;
    *) broken=$((broken + 1)) ;;
  esac
done
echo
echo "---- mutate.sh: $((SECONDS - started)) s"
grep -v '^killed' "$report" || true
summary="$killed killed, $survived survived, $stale stale, $broken broken"
echo "$summary" | tee -a "$report"
((survived + stale + broken == 0))
