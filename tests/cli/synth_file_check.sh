#!/usr/bin/env bash
# sonorix-cli synth info and synth convert on a small synthsound file: the
# JSON shows it, and converting it writes the same bytes back.
# Usage: synth_file_check.sh SONORIX_CLI WORK_DIR
set -u
cli=$1 work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# "QSH\0", synth, decay 7, volume 64, no loop, programs of 1 byte each, speeds 3 and
# 4, one waveform of one word (0x10, 0xF0) at offset 28.
printf 'QSH\x00\xff\xff\x07\x40\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x03\x04\x00\x01' >in.sxsyn
printf '\xff\xff\x00\x00\x00\x1c\x00\x01\x10\xf0' >>in.sxsyn
"$cli" synth info in.sxsyn >info.json || { echo "synth info failed"; exit 1; }
for expected in '"kind": "synth"' '"decay": 7' '"volume": 64' '"waveformSpeed": 4' '"words": 1'; do
  grep -q "$expected" info.json || { echo "synth info lacks $expected"; cat info.json; exit 1; }
done
"$cli" synth convert in.sxsyn out.sxsyn || { echo "synth convert failed"; exit 1; }
cmp in.sxsyn out.sxsyn || { echo "synth convert changed the file"; exit 1; }
if "$cli" synth info /dev/null 2>/dev/null; then
  echo "an empty file was taken for a synth sound"; exit 1
fi
echo "synth files ok"
