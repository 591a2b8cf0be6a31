#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The recipe of docs/many-machines.md, as written there, against one run of quendal-layout over
# the same tree: sorted, the records must be the same bytes. Under CI=true a missing GNU parallel
# fails the test instead of skipping it.
#
#   parallel_recipe_test.sh QUENDAL_LAYOUT SOURCE_DIR
set -euo pipefail
layout=$1
source_dir=$2
if ! command -v parallel >/dev/null || ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
  if [ "${CI:-}" = true ]; then
    echo "FAILED: GNU parallel is not installed, and CI must run the recipe" >&2
    exit 1
  fi
  echo "skipped: GNU parallel is not installed"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# quendal-layout under its own name on the PATH, as the recipe calls it.
mkdir "$work/bin"
ln -s "$(cd "$(dirname "$layout")" && pwd)/$(basename "$layout")" "$work/bin/quendal-layout"
export PATH="$work/bin:$PATH"

ARCHIVE=$work/archive
python3 "$source_dir/bench/make_tree.py" "$ARCHIVE" 240 >/dev/null
cp "$source_dir/examples/example.wav" "$ARCHIVE/000/$(printf 'line\nfeed.wav')"
cp "$source_dir/examples/example.wav" "$ARCHIVE/000/$(printf 'bad\377.WAV')"
export ARCHIVE

# The block after the recipe's marker in the document, run as it stands.
recipe=$(awk '/^<!-- recipe:/ { found = 1; next } found && /^```sh$/ { inside = 1; next }
              inside && /^```$/ { exit } inside { print }' "$source_dir/docs/many-machines.md")
[ -n "$recipe" ] || { echo "FAILED: no recipe in docs/many-machines.md" >&2; exit 1; }
(cd "$work" && bash -o pipefail -c "$recipe") || status=$?
# parallel counts the jobs whose files were not all sound: the tree has faults on purpose.
[ "${status:-0}" -lt 101 ] || { echo "FAILED: the recipe failed with $status" >&2; exit 1; }

quendal-layout --json "$ARCHIVE" | grep -v '^{"summary":' >"$work/one-run.jsonl" || true
sort "$work/records.jsonl" >"$work/recipe.sorted"
sort "$work/one-run.jsonl" >"$work/one-run.sorted"
records=$(wc -l <"$work/one-run.sorted")
if [ "$records" -ne 242 ]; then
  echo "FAILED: one run gave $records records, not 242" >&2
  exit 1
fi
if ! cmp -s "$work/recipe.sorted" "$work/one-run.sorted"; then
  echo "FAILED: the recipe's records differ from one run's" >&2
  diff "$work/recipe.sorted" "$work/one-run.sorted" | head -5 >&2
  exit 1
fi
echo "the recipe's $records records are one run's"
