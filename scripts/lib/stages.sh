# shellcheck shell=bash
# The stages of the project's quiet commands (scripts/run-tests.sh, run-web.sh, build-web.sh,
# run-benchmarks.sh), sourced from the source directory: each stage a line with its outcome and
# time, its output in build/logs/<stage>.log.
#   stages_begin NAME   starts a command's stages; what they print is also kept in
#                       build/logs/NAME.txt, the command's last run (scripts/figures.py reads
#                       the times and the summary there)
#   stage NAME [--after STAGE]... CMD...
#                       one stage (below)
#   stages_summary      the failed stages with why, the time of all and the counts:
#                       "N passed, N failed[, N skipped]"; its status is 1 when anything failed
#   say TEXT...         a line of the command's own, kept with the stages' lines
# A failed stage calls stage_failed, which by default prints the lines of its log that say why
# and ends the command with status 1: a command that builds one thing after another stops at its
# first failure. A command that runs every stage whatever failed (run-tests.sh) defines its own
# stage_failed that returns, and its stages_summary lists the failures last.

logs=build/logs

stages_begin() {
  mkdir -p "$logs"
  stages_transcript=$logs/$1.txt
  : >"$stages_transcript"
  passed=0 failed=0 skipped=0
  started=$SECONDS
  declare -gA outcomes=()        # each stage's: passed, skipped, FAILED or "not run"
  declare -gA not_run_because=() # a stage not run: the stage it needed and how that ended
  failures=()                    # the stages that failed or were not run, in order
}

say() {
  printf '%s\n' "$*"
  printf '%s\n' "$*" >>"$stages_transcript"
}

stages_summary() {
  local name
  if ((${#failures[@]} > 0)); then
    say "failed:"
    for name in "${failures[@]}"; do
      if [[ ${outcomes[$name]} == "not run" ]]; then
        say " $name: not run (${not_run_because[$name]})"
      else
        say " $name:"
        explain "$logs/${name// /-}.log" | tee -a "$stages_transcript"
      fi
    done
  fi
  local line="$passed passed, $failed failed"
  ((skipped == 0)) || line+=", $skipped skipped"
  say "$(printf '%-22s %-7s %5d s' "all stages" "" "$((SECONDS - started))")"
  say "$line"
  ((failed == 0))
}

# stage_failed NAME: the stage NAME failed.
stage_failed() {
  explain "$logs/${1// /-}.log" | tee -a "$stages_transcript"
  exit 1
}

# The lines of a failed stage's log that say why, at most 15: the first errors and failed checks
# with the lines after them, then the log's last lines, without clang-tidy's counts of the
# warnings it did not show.
explain() {
  local log=$1
  {
    grep -E -A 3 -m 3 'error:|: Failure$|^FAILED: |ERROR: [A-Za-z]*Sanitizer|(^|: )not ok ' "$log" |
      grep -v '^--$' | head -n 9 || true
    grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings' \
      "$log" | tail -n 6 || true
  } | awk '$0 == "" || !seen[$0]++' | cut -c 1-300 | sed 's/^/   | /'
  echo "   log: $log"
}

# stage NAME [--after STAGE]... COMMAND...: runs the command with its output in
# build/logs/NAME.log and prints one line with its outcome and time; with --after, only when
# STAGE passed (or was skipped), else it is "not run" and counts as one failed. A command that
# runs many tests writes what it counted into
# $STAGE_RESULTS, one line each: "counts PASSED FAILED SKIPPED", "pass", "fail",
# "skip WHAT: WHY" (one skipped), "why WHAT: WHY" (the reason of one the counts include) and
# "note TEXT" (shown on the stage's line); otherwise the stage is one test.
# The command runs in the background so that set -e holds inside it.
stage() {
  local name=$1 needed
  shift
  while [[ $1 == --after ]]; do
    needed=$2
    shift 2
    if [[ ${outcomes[$needed]:-} == FAILED || ${outcomes[$needed]:-} == "not run" ]]; then
      outcomes[$name]="not run"
      not_run_because[$name]="$needed ${outcomes[$needed],,}"
      failures+=("$name")
      failed=$((failed + 1))
      say "$(printf '%-22s %-7s %5s    (%s)' "$name" "not run" "" "${not_run_because[$name]}")"
      return 0
    fi
  done
  local file=${name// /-}
  export STAGE_LOG=$logs/$file.log STAGE_RESULTS=$logs/$file.results
  : >"$STAGE_RESULTS"
  local start=$SECONDS status=0
  "$@" >"$STAGE_LOG" 2>&1 </dev/null &
  wait $! || status=$?
  local took=$((SECONDS - start))

  local p=0 f=0 s=0 kind rest a b c notes=() skips=()
  while read -r kind rest; do
    case "$kind" in
      counts)
        read -r a b c <<<"$rest"
        p=$((p + a)) f=$((f + b)) s=$((s + c))
        ;;
      pass) p=$((p + 1)) ;;
      fail) f=$((f + 1)) ;;
      skip) s=$((s + 1)) skips+=("$rest") ;;
      why) skips+=("$rest") ;;
      note) notes+=("$rest") ;;
    esac
  done <"$STAGE_RESULTS"
  if ((p + f + s == 0)); then
    if ((status == 0)); then p=1; else f=1; fi
  elif ((status != 0 && f == 0)); then
    f=1
  fi
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))

  local outcome=passed detail="" item
  if ((status != 0)); then
    outcome=FAILED
  elif ((p + f == 0)); then
    outcome=skipped
  fi
  if ((p + f + s > 1)); then
    detail="$p passed, $f failed"
    if ((s > 0)); then detail+=", $s skipped"; fi
  fi
  for item in "${notes[@]}"; do detail+="${detail:+; }$item"; done
  say "$(printf '%-22s %-7s %5d s%s' "$name" "$outcome" "$took" "${detail:+   $detail}")"
  for item in "${skips[@]}"; do say "   skipped $item"; done
  outcomes[$name]=$outcome
  if ((status != 0)); then
    failures+=("$name")
    stage_failed "$name"
  fi
}

# build_preset PRESET [BUILD ARGS...]: configures and builds a CMake preset.
build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset"
  cmake --build --preset "$preset" "$@"
}
