# shellcheck shell=bash
# The stages of the project's quiet commands (scripts/run-tests.sh, run-web.sh, build-web.sh,
# run-benchmarks.sh), sourced from the source directory: each stage a line with its outcome and
# time, its output in build/logs/<stage>.log.
#   stages_begin NAME   starts a command's stages; what they print is also kept in
#                       build/logs/NAME.txt, the command's last run (scripts/figures.py reads
#                       the times and the summary there)
#   stage NAME CMD...   one stage (below)
#   stages_summary      the time of all and the counts: "N passed, N failed[, N skipped]"
#   say TEXT...         a line of the command's own, kept with the stages' lines
# A failed stage prints the lines of its log that say why, then calls stage_failed, which ends
# the command with status 1 unless the command defines its own (run-tests.sh adds the summary).

logs=build/logs

stages_begin() {
  mkdir -p "$logs"
  stages_transcript=$logs/$1.txt
  : >"$stages_transcript"
  passed=0 failed=0 skipped=0
  started=$SECONDS
}

say() {
  printf '%s\n' "$*"
  printf '%s\n' "$*" >>"$stages_transcript"
}

stages_summary() {
  local line="$passed passed, $failed failed"
  ((skipped == 0)) || line+=", $skipped skipped"
  say "$(printf '%-22s %-7s %5d s' "all stages" "" "$((SECONDS - started))")"
  say "$line"
}

stage_failed() { exit 1; }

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

# stage NAME COMMAND...: runs the command with its output in build/logs/NAME.log and prints one
# line with its outcome and time. A command that runs many tests writes what it counted into
# $STAGE_RESULTS, one line each: "counts PASSED FAILED SKIPPED", "pass", "fail",
# "skip WHAT: WHY" (one skipped), "why WHAT: WHY" (the reason of one the counts include) and
# "note TEXT" (shown on the stage's line); otherwise the stage is one test.
# The command runs in the background so that set -e holds inside it.
stage() {
  local name=$1
  shift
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
  if ((status != 0)); then
    explain "$STAGE_LOG" | tee -a "$stages_transcript"
    stage_failed
  fi
}

# build_preset PRESET [BUILD ARGS...]: configures and builds a CMake preset.
build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset"
  cmake --build --preset "$preset" "$@"
}
