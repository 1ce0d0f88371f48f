#!/usr/bin/env bash
# Every tracker module of the corpus loads, dumps, converts and renders to
# its natural end (where it stops or comes back to what it already played;
# none of them plays on to the time limit) without error, and the render is
# not silent.
# Usage: corpus_render.sh SONORIX_CLI CORPUS_DIR WORK_DIR
set -u
cli=$1 corpus=$2 work=$3
if [[ ! -d $corpus ]]; then
  echo "no corpus at $corpus: skipped"
  exit 0
fi
mkdir -p "$work"
failed=0 count=0
for module in "$corpus"/{mod,s3m,xm,it}_*; do
  [[ -f $module ]] || continue
  name=$(basename "$module")
  count=$((count + 1))
  if ! "$cli" dump "$module" >/dev/null 2>"$work/$name.err" ||
     ! "$cli" convert "$module" "$work/$name.srx" --force 2>>"$work/$name.err" ||
     ! "$cli" render "$work/$name.srx" -o "$work/$name.wav" --rate 11025 \
         --force >>"$work/$name.err" 2>&1; then
    echo "FAILED: $name"; cat "$work/$name.err"; failed=$((failed + 1)); continue
  fi
  if ! grep -qE "song (ended|repeated)" "$work/$name.err"; then
    echo "NO END: $name: $(tail -1 "$work/$name.err")"; failed=$((failed + 1))
  fi
  peak=$(sox "$work/$name.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
  if [[ $peak == 0.000000 ]]; then
    echo "SILENT: $name"; failed=$((failed + 1))
  fi
  rm -f "$work/$name.wav" "$work/$name.srx"
done
echo "$count modules, $failed failed"
[[ $count -gt 0 && $failed -eq 0 ]]
