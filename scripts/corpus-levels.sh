#!/usr/bin/env bash
# Loudness of the corpus modules as a build renders them: each module is
# rendered to its natural end at 44100 Hz as 32-bit float (every value the
# mixer makes) and as 16-bit (what clipping or limiting leaves), and
# bench/wav_levels measures both. Prints one tab-separated line per module:
#
#   module  seconds  rms_dbfs  lufs  peak_dbfs  lr_correlation  float_over_full_scale  16bit_at_limit
#
#   scripts/corpus-levels.sh [--cli SONORIX_CLI] [--levels WAV_LEVELS] [--corpus DIR] > now.tsv
#   scripts/corpus-levels.sh --compare before.tsv after.tsv   # a Markdown table of both
#
# Run it with the sonorix-cli of two builds to see what a change did to the
# levels of real songs; rendering the whole corpus takes about a minute.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/build/default/src/cli/sonorix-cli"
levels="$root/build/default/bench/wav_levels"
corpus="$root/../shared/corpus"

if [[ ${1:-} == --compare ]]; then
  [[ $# -eq 3 ]] || { echo "usage: $0 --compare BEFORE.tsv AFTER.tsv" >&2; exit 2; }
  echo "| module | RMS dBFS before | after | LUFS before | after | peak dBFS before | after | L/R corr. before | after | 16-bit at limit before | after |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  awk -F'\t' 'NR == FNR { before[$1] = $0; next }
    ($1 in before) { split(before[$1], b, "\t")
      printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
             $1, b[3], $3, b[4], $4, b[5], $5, b[6], $6, b[8], $8 }' "$2" "$3"
  for file in "$2" "$3"; do
    awk -F'\t' -v name="$file" '
      function spread(column,   r) { return max[column] - min[column] }
      { for (c = 3; c <= 4; ++c) {
          if (!(c in min) || $c < min[c]) min[c] = $c
          if (!(c in max) || $c > max[c]) max[c] = $c } }
      END { printf "\n%s: RMS %.1f .. %.1f dBFS (spread %.1f dB), loudness %.1f .. %.1f LUFS (spread %.1f LU)\n",
                   name, min[3], max[3], spread(3), min[4], max[4], spread(4) }' "$file"
  done
  exit 0
fi

while [[ $# -gt 0 ]]; do
  case $1 in
    --cli) cli=$2; shift 2 ;;
    --levels) levels=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -x $cli && -x $levels ]] || { echo "build sonorix-cli and wav_levels first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for module in "$corpus"/mod_* "$corpus"/s3m_* "$corpus"/xm_* "$corpus"/it_*; do
  [[ -f $module ]] || continue
  name=$(basename "$module")
  "$cli" render "$module" -o "$work/float.wav" --bits 32f --force >/dev/null 2>&1
  "$cli" render "$module" -o "$work/pcm16.wav" --bits 16 --force >/dev/null 2>&1
  float=$("$levels" "$work/float.wav")
  pcm16=$("$levels" "$work/pcm16.wav")
  printf '%s\t%s\t%s\n' "$name" "$(cut -f2-7 <<<"$float")" "$(cut -f8 <<<"$pcm16")"
done
