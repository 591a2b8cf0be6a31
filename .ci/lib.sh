# SPDX-License-Identifier: MIT
# What the steps of .ci/run share: headings with the time each step took, exact exit statuses,
# and the one check that a build's programs report the bundled example as this build does.
# Sourced by .ci/run, which runs from the root of the checkout with set -euo pipefail.

# step NAME: ends the step before (printing its time) and starts this one.
step() {
  if [ -n "${step_name:-}" ]; then
    printf '(%s: %d s)\n' "$step_name" $((SECONDS - step_start))
    step_times+=("$((SECONDS - step_start)) s  $step_name")
  fi
  step_name=$*
  step_start=$SECONDS
  printf '\n=== %s\n' "$*"
}

# expect_status STATUS COMMAND...: runs the command, which must exit with exactly STATUS (the walk
# exits with 1 when it succeeds). Any other status fails, 127 for a missing command among them.
expect_status() {
  local expected=$1 status=0
  shift
  "$@" || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "$* exited with $status, not $expected" >&2
    return 1
  fi
}

# The reports of this build's own programs on the example, which every other build and package
# must give byte for byte (but for CR LF line ends on Windows).
expected_walk=build/expected-walk.out
expected_layout=build/expected-layout.out
example=examples/example.wav

save_expected_reports() {
  expect_status 1 build/quendal "$example" >"$expected_walk"
  expect_status 0 build/quendal-layout "$example" >"$expected_layout"
}

# check_example LABEL DIR [LAUNCHER] [crlf]: the quendal and quendal-layout in DIR (with .exe on
# Windows), started through LAUNCHER where one is needed, report the example with the expected
# statuses and exactly the expected bytes.
check_example() {
  local label=$1 dir=$2 launcher=${3:-} line_ends=${4:-lf} suffix="" program out
  [ "$line_ends" = crlf ] && suffix=.exe
  out=$(mktemp -d)
  # Every failure returns at once: callers run this as "check_example ... || status=1", where
  # errexit does not act inside a function.
  expect_status 1 $launcher "$dir/quendal$suffix" "$example" >"$out/walk" || return 1
  expect_status 0 $launcher "$dir/quendal-layout$suffix" "$example" >"$out/layout" || return 1
  for program in walk layout; do
    local expected=build/expected-$program.out
    if [ "$line_ends" = crlf ]; then
      sed 's/$/\r/' "$expected" >"$out/$program.expected" || return 1  # every line feed as CR LF
      expected=$out/$program.expected
    fi
    cmp "$expected" "$out/$program" || { echo "$label: $program's report differs" >&2; return 1; }
  done
  rm -rf "$out"
  echo "$label: both programs report the example as this build does"
}

# in_background NAME COMMAND...: starts work beside the next steps, its output to a log, to be
# judged by wait_background NAME later.
declare -A background_pids
in_background() {
  local name=$1
  shift
  "$@" >"build/$name.log" 2>&1 &
  background_pids[$name]=$!
}

# wait_background NAME: the work's status; its log goes to standard error when it failed.
wait_background() {
  local name=$1 status=0
  wait "${background_pids[$name]}" || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 80 "build/$name.log" >&2
    echo "$name failed with status $status" >&2
  fi
  return "$status"
}
