#!/usr/bin/env bash
# sonorix-cli sample edit from the shell: results checked against sox where
# sox has the same operation (reverse; volume as a gain), and against the
# formulas elsewhere. Usage: sample_edit_check.sh SONORIX_CLI WORK_DIR
set -u
cli=$1 work=$2
if ! command -v sox >/dev/null; then
  echo "sox is not installed: skipped"
  exit 0
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=$((failed + 1)); }
# The values of a sample file, one per line, interleaved, signed 16-bit.
values() { sox "$1" -t raw -e signed -b 16 -L - | od -An -t d2 -v -w2 | tr -d ' '; }
info() { "$cli" sample info "$1" | sed -n "s/.*\"$2\": \\([^,]*\\),*/\\1/p"; }
edit() { "$cli" sample edit "$@" || fail "sample edit $*"; }

sox -n -r 22050 -c 2 -b 16 in.wav synth 0.5 sine 440 sine 660 gain -6
sox -n -r 22050 -c 1 -b 16 mono.wav synth 0.2 sine 300 gain -3
frames=$(info in.wav frames)

# Reverse: exactly what sox gives.
edit in.wav rev.wav reverse
sox in.wav sox_rev.wav reverse
cmp -s <(values rev.wav) <(values sox_rev.wav) || fail "reverse differs from sox"

# Volume as a gain: sox rounds where we truncate, so one step apart at most.
for gain in 0.5 2; do
  percent=$(awk "BEGIN { print $gain * 100 }")
  edit in.wav "vol$percent.wav" volume "$percent%" "$percent%"
  sox -V1 in.wav "sox_vol$percent.wav" vol "$gain"
  worst=$(paste <(values "vol$percent.wav") <(values "sox_vol$percent.wav") |
          awk '{ d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d } END { print m + 0 }')
  [[ $worst -le 1 ]] || fail "volume $percent% is $worst steps from sox vol $gain"
done

# Invert twice restores the sample; invert of the right channel leaves the left.
edit in.wav inv.wav invert
edit inv.wav inv2.wav invert
[[ $(info inv2.wav sha256) == $(info in.wav sha256) ]] || fail "invert twice"
edit in.wav right.wav invert --channels right
paste <(values in.wav) <(values right.wav) |
  awk 'NR % 2 == 1 && $1 != $2 { bad = 1 } NR % 2 == 0 && $2 != -$1 - 1 { bad = 1 } END { exit bad }' ||
  fail "invert --channels right"

# DC: every value moves by the amount.
edit mono.wav dc.wav dc 1000
paste <(values mono.wav) <(values dc.wav) |
  awk '{ e = $1 + 1000; if (e > 32767) e = 32767; if ($2 != e) bad = 1 } END { exit bad }' ||
  fail "dc 1000"

# Mixing a sample into itself at 50 % each gives it back; an echo longer
# than the sample changes nothing.
edit mono.wav mixed.wav mix mono.wav 50 50
[[ $(info mixed.wav sha256) == $(info mono.wav sha256) ]] || fail "mix into itself at 50/50"
edit mono.wav echo.wav echo 5000 50
[[ $(info echo.wav sha256) == $(info mono.wav sha256) ]] || fail "echo longer than the sample"

# Lengths: delete, crop, pitch, stretch, silence.
check_frames() { [[ $(info "$1" frames) == "$2" ]] || fail "$1 has $(info "$1" frames) frames, not $2"; }
edit in.wav del.wav delete --range 100:199
check_frames del.wav $((frames - 100))
edit in.wav crop.wav crop --range 100:199
check_frames crop.wav 100
edit in.wav up.wav change-pitch 11025 22050
check_frames up.wav $((frames / 2))
edit in.wav stretch.wav timestretch 150 32
check_frames stretch.wav $((frames + frames / 2))
edit mono.wav pad.wav add-silence 100 --at-start
check_frames pad.wav $(($(info mono.wav frames) + 100))
[[ $(values pad.wav | head -100 | sort -u) == 0 ]] || fail "add-silence --at-start is not silent"

# A filter band of no width is refused and writes nothing.
if "$cli" sample edit in.wav bad.wav filter bandpass 500 300 0 2>/dev/null; then
  fail "filter bandpass 500 300 was accepted"
fi
[[ ! -e bad.wav ]] || fail "a refused filter wrote its output"

# An LV2 effect (lv2-examples' eg-amp): +6 dB doubles every value, to
# rounding and full scale, on both channels; an unknown plugin or control is refused with
# exit code 2 and writes nothing.
amp=http://lv2plug.in/plugins/eg-amp
if "$cli" plugins | grep -q "^$amp effect"; then
  edit in.wav amp.wav plugin "$amp" gain=6.0206
  paste <(values in.wav) <(values amp.wav) |
    awk '{ e = 2 * $1; if (e > 32767) e = 32767; if (e < -32768) e = -32768
           d = $2 - e; if (d < -2 || d > 2) bad = 1 } END { exit bad }' ||
    fail "plugin eg-amp gain=6.0206 is not twice the input"
  check_frames amp.wav "$frames"
  for refused in "urn:no-such-plugin" "$amp no-such-control=1"; do
    # shellcheck disable=SC2086
    "$cli" sample edit in.wav refused.wav plugin $refused 2>/dev/null
    [[ $? -eq 2 ]] || fail "sample edit plugin $refused did not exit with 2"
  done
  [[ ! -e refused.wav ]] || fail "a refused plugin wrote its output"
else
  echo "lv2-examples is not installed: the plugin operation not checked"
fi

# The loop travels with the frames (8SVX files carry it): 400 frames, loop
# 200 + 100, frames 10..59 deleted.
{
  printf 'FORM\x00\x00\x01\xbc8SVXVHDR\x00\x00\x00\x14'
  printf '\x00\x00\x00\xc8\x00\x00\x00\x64\x00\x00\x00\x00\x56\x22\x01\x00\x00\x01\x00\x00'
  printf 'BODY\x00\x00\x01\x90'
  head -c 400 /dev/zero | tr '\0' '\020'
} >loop.8svx
edit loop.8svx moved.8svx delete --range 10:59
[[ $(info moved.8svx loopStart) == 150 && $(info moved.8svx loopLength) == 100 ]] ||
  fail "the loop did not move with a deletion: $(info moved.8svx loopStart)"

# sample record through SDL's disk driver, which records from a file.
sox mono.wav -t raw -e signed -b 16 -L capture.raw
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN=$PWD/capture.raw SDL_DISKAUDIODELAY=1
if "$cli" sample devices >/dev/null 2>&1; then
  "$cli" sample record recorded.wav --seconds 0.1 --rate 22050 2>/dev/null ||
    fail "sample record"
  cmp -s <(values recorded.wav) <(od -An -t d2 -v -w2 capture.raw | tr -d ' ' | head -2205) ||
    fail "the recording differs from the input file"
else
  echo "SDL's disk driver records nothing here: sample record not checked"
fi
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILEIN SDL_DISKAUDIODELAY

echo "$failed failed"
[[ $failed -eq 0 ]]
