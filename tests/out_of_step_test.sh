#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's recipe docs/out-of-step.awk on files made here that go out of step or run short in
# every way the recipe knows, and on one that keeps in step.
#   tests/out_of_step_test.sh QUENDAL AWK_SCRIPT
set -eu
quendal=$1 script=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fmt16='fmt \020\000\000\000\001\000\001\000\100\037\000\000\200\076\000\000\002\000\020\000'
fmt18='fmt \022\000\000\000\001\000\001\000\100\037\000\000\200\076\000\000\002\000\020\000\000\000'
# A RIFF length of 200 for 67 bytes; "odd " of 3 bytes; a negative length; 4 of 100 data bytes.
printf "RIFF\310\000\000\000WAVE$fmt16" >"$dir/short.wav"
printf 'odd \003\000\000\000abcneg \360\377\377\377data\144\000\000\000wxyz' >>"$dir/short.wav"
# An 18-byte format chunk: its last 2 bytes become a short frame header.
printf "RIFF\036\000\000\000WAVE$fmt18" >"$dir/long-format.wav"
# The worked example's shape, with no data: in step to the end.
printf "RIFF\044\000\000\000WAVE${fmt16}data\000\000\000\000" >"$dir/good.wav"

# Walks the file (status 1 expected) and compares what the recipe finds in its report.
check() {
  status=0
  "$quendal" "$dir/$1.wav" >"$dir/$1.out" || status=$?
  [ "$status" -eq 1 ] || { echo "$1: status $status" >&2; exit 1; }
  awk -f "$script" "$dir/$1.out" >"$dir/$1.found"
  printf '%s' "$2" | diff - "$dir/$1.found"
}
check short 'frame 1: odd length 3: its pad byte is read as the next header
frame 2: negative length -16: nothing skipped
frame 3: 4 of its 100 data bytes were there
the RIFF length says the file ends at 208, the walk read 67
'
check long-format 'the format chunk declares 18 bytes where 16 are read: the walk is out of step
frame 1: a short header of 2 bytes at the end of the file
'
check good ''
