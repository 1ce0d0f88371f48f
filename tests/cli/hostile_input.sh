#!/usr/bin/env bash
# The command line under hostile input, signals and limits: one case per
# run, each a group of checks on small fixtures made here.
# Usage: hostile_input.sh SONORIX_CLI SOURCE_DIR WORK_DIR CASE
set -u
cli=$1 source=$2 work=$3 case=$4
demo=$source/examples/demo.srx
e=$'\xc3\xa9' # e with an acute accent, in UTF-8
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failed=0
fail() { echo "FAILED: $*"; failed=1; }
# expect STATUS TEXT COMMAND...: the command ends within 10 s with STATUS and
# prints TEXT (a fixed string) on stderr.
expect() {
  local status=$1 text=$2
  shift 2
  timeout 10 "$@" >out.txt 2>err.txt
  local got=$?
  [[ $got == "$status" ]] || fail "$* gave status $got, not $status: $(cat err.txt)"
  grep -qF -- "$text" err.txt || fail "$* did not say '$text': $(cat err.txt)"
}
no_leftovers() { ls -A | grep -q 'sxsave' && fail "temporary file left: $(ls -A | grep sxsave)"; }

# A synthsound file: one waveform of one word, programs of one byte.
synth_file() {
  printf 'QSH\x00\xff\xff\x07\x40\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x03\x04\x00\x01' >"$1"
  printf '\xff\xff\x00\x00\x00\x1c\x00\x01\x10\xf0' >>"$1"
}

# A 4-channel MOD of one empty pattern whose title ends in the Latin-1 byte E9.
latin1_mod() {
  { printf 'caf\xe9'; head -c 16 /dev/zero; head -c $((31 * 30)) /dev/zero
    printf '\x01\x7f'; head -c 128 /dev/zero; printf 'M.K.'; head -c 1024 /dev/zero; } >"$1"
}

case $case in
latin1_names)
  # The name is shown, saved in our format as the same byte, and read back.
  latin1_mod caf.mod
  "$cli" dump caf.mod >dump.json 2>err.txt || fail "dump: $(cat err.txt)"
  grep -q "\"name\": \"caf$e\"" dump.json || fail "the dump does not show the name"
  "$cli" convert caf.mod caf.srx 2>err.txt || fail "convert: $(cat err.txt)"
  LC_ALL=C grep -qa $'caf\xe9' caf.srx || fail "caf.srx does not hold the byte E9"
  "$cli" dump caf.srx >again.json 2>err.txt || fail "dump of caf.srx: $(cat err.txt)"
  grep -q "\"name\": \"caf$e\"" again.json || fail "caf.srx does not load the name"
  # A file name cut to an instrument's 40 characters, or one in Latin-1.
  long=$(printf "$e%.0s" {1..45}).raw
  printf 'abcd' >"$long"
  "$cli" sample info "$long" >info.json 2>err.txt || fail "sample info: $(cat err.txt)"
  grep -q "\"name\": \"$(printf "$e%.0s" {1..40})\"" info.json || fail "long name: $(cat info.json)"
  printf 'abcd' >$'\xe9t\xe9.raw'
  "$cli" sample info $'\xe9t\xe9.raw' >info.json 2>err.txt || fail "sample info: $(cat err.txt)"
  grep -q "\"name\": \"${e}t$e\"" info.json || fail "Latin-1 name: $(cat info.json)"
  ;;
not_regular_files)
  # Refused at once rather than waited on or read for ever.
  mkfifo fifo
  truncate -s 2G huge.raw
  expect 1 "Can't open file \"fifo\"." "$cli" dump fifo
  expect 1 "Can't open file \"fifo\"." "$cli" sample info fifo
  expect 1 "Can't open file \"fifo\"." "$cli" options --check fifo
  expect 1 "Can't open file \"/dev/zero\"." "$cli" options --check /dev/zero
  expect 1 "is longer than 2147483647 frames" "$cli" sample info huge.raw
  ;;
overwrite)
  # Without --force and without a terminal, an existing target stays.
  "$cli" render --demo --max-seconds 0.1 -o sound.wav 2>/dev/null || fail "first render"
  synth_file in.sxsyn
  for target in song.srx sound.aiff again.wav edited.wav out.sxsyn; do echo old >"$target"; done
  expect 1 "already exists; it is overwritten only with --force" \
    "$cli" convert "$demo" song.srx </dev/null
  expect 1 "already exists; it is overwritten only with --force" \
    "$cli" sample convert sound.wav sound.aiff --format aiff </dev/null
  expect 1 "already exists; it is overwritten only with --force" \
    "$cli" render --demo --max-seconds 0.1 -o again.wav </dev/null
  expect 1 "already exists; it is overwritten only with --force" \
    "$cli" sample edit sound.wav edited.wav reverse </dev/null
  expect 1 "already exists; it is overwritten only with --force" \
    "$cli" synth convert in.sxsyn out.sxsyn </dev/null
  grep -q "Press OK" err.txt && fail "a question nobody can answer was printed"
  for target in song.srx sound.aiff again.wav edited.wav out.sxsyn; do
    [[ $(cat "$target") == old ]] || fail "$target was changed without --force"
  done
  "$cli" sample edit sound.wav edited.wav reverse --force </dev/null || fail "sample edit --force"
  "$cli" synth convert in.sxsyn out.sxsyn --force </dev/null || fail "synth convert --force"
  cmp -s in.sxsyn out.sxsyn || fail "synth convert --force did not write the file"
  "$cli" sample convert sound.wav sound.aiff --format aiff --force </dev/null ||
    fail "sample convert --force"
  "$cli" render --demo --max-seconds 0.1 -o again.wav --force 2>/dev/null </dev/null ||
    fail "render --force"
  [[ $(head -c 4 sound.aiff) == FORM && $(head -c 4 again.wav) == RIFF &&
     $(head -c 4 edited.wav) == RIFF ]] ||
    fail "--force did not overwrite"
  no_leftovers
  ;;
signals)
  # A stop during a long render removes the unfinished file and leaves the
  # old target as it was. (Job control on: a script's background jobs
  # otherwise ignore SIGINT, and so would the render.)
  set -m
  for signal in INT:130 TERM:143; do
    echo old >song.wav
    "$cli" render --demo --block 0 --loops 0 --max-seconds 3600 -o song.wav --force 2>err.txt &
    pid=$!
    for _ in $(seq 100); do ls -A | grep -q sxsave && break; sleep 0.1; done
    kill -"${signal%:*}" $pid
    wait $pid
    status=$?
    [[ $status == "${signal#*:}" ]] || fail "SIG${signal%:*} gave status $status"
    grep -qF 'sonorix-cli: ' err.txt && grep -qF '"song.wav" was not written.' err.txt ||
      fail "SIG${signal%:*} said: $(cat err.txt)"
    [[ $(cat song.wav) == old ]] || fail "SIG${signal%:*} changed song.wav"
    no_leftovers
  done
  ;;
numbers)
  # Every number is finite and in range, or the usage and exit code 2;
  # nothing is written. (--loops 0 with a tiny or endless limit would
  # otherwise render until killed.)
  printf 'Raw16Bit' >in.raw
  head -c 4000 /dev/urandom >>in.raw
  synth_file in.sxsyn
  while read -r words; do
    # shellcheck disable=SC2086 # the words of one case
    expect 2 "usage:" "$cli" $words
  done <<'CASES'
render --demo --loops 0 --max-seconds 0.00001 -o out.wav
render --demo --loops 0 --max-seconds nan -o out.wav
render --demo --loops 0 --max-seconds inf -o out.wav
render --demo --loops 0 --max-seconds 0 -o out.wav
render --demo --max-seconds 1e400 -o out.wav
render --demo --fade nan -o out.wav
render --demo --fade -1 -o out.wav
render --demo --fade 601 -o out.wav
render --demo --loops 1.5 -o out.wav
render --demo -j 0 -o out.wav
render --demo --speed 5 -o out.wav
render --demo --song -1 -o out.wav
render --demo --rate 44100x -o out.wav
sample edit in.raw out.wav volume nan nan
sample edit in.raw out.wav volume 100 inf
sample edit in.raw out.wav volume 1001 100
sample edit in.raw out.wav filter lowpass 1e308 0 1e308
sample edit in.raw out.wav filter bandpass 100 nan 0
sample edit in.raw out.wav filter lowpass 2000 0 101
sample edit in.raw out.wav filter bandpass 500 300 0
sample edit in.raw out.wav noise 129
sample edit in.raw out.wav echo 0 50
sample edit in.raw out.wav echo 300 1e3
sample edit in.raw out.wav dc 1e9
sample edit in.raw out.wav change-pitch 0 22050
sample edit in.raw out.wav mix in.raw 0 100
sample edit in.raw out.wav chord 1 73
sample edit in.raw out.wav add-silence -5
sample edit in.raw out.wav reverse --range 5:2
sample edit in.raw out.wav volume 100 100 --max-clip 501
sample record out.wav --seconds nan
sample record out.wav --seconds 1 --rate 999
play --demo --seconds inf
midi monitor --seconds nan
CASES
  [[ -e out.wav ]] && fail "a refused command wrote out.wav"
  # The smallest limit that is a frame still renders that frame.
  expect 0 "1 frames" "$cli" render --demo --loops 0 --max-seconds 0.0001 --rate 11025 -o one.wav
  no_leftovers
  ;;
long_edit)
  # A long filter shows its progress on a terminal and stops on Ctrl-C,
  # leaving OUT as it was. 8-bit raw at the default rate: a band of 100 Hz
  # takes thousands of taps per frame.
  head -c 3000000 /dev/urandom >big.raw
  head -c 20000 /dev/urandom >small.raw
  script -qec "$cli sample edit small.raw shown.wav filter bandpass 100 200 0" /dev/null \
    >typescript.txt 2>&1 || fail "the filter on a terminal: $(cat typescript.txt)"
  grep -q 'Filtering\.\.\. *100 %' typescript.txt || fail "no progress line: $(cat typescript.txt)"
  [[ $(head -c 4 shown.wav) == RIFF ]] || fail "the filter on a terminal wrote no file"
  set -m
  echo old >filtered.wav
  "$cli" sample edit big.raw filtered.wav filter bandpass 100 200 0 --force 2>err.txt &
  pid=$!
  sleep 1
  kill -INT $pid
  wait $pid
  status=$?
  [[ $status == 130 ]] || fail "Ctrl-C gave status $status: $(cat err.txt)"
  grep -qF '"filtered.wav" was not written.' err.txt || fail "Ctrl-C said: $(cat err.txt)"
  [[ $(cat filtered.wav) == old ]] || fail "Ctrl-C changed filtered.wav"
  no_leftovers
  ;;
edits_not_made)
  # An edit that cannot be made fails with its reason and writes nothing; one
  # that leaves the sample as it was says so and writes it unchanged.
  printf 'Raw16Bit' >ten.raw
  # 10 loud frames (0x4040 in either byte order): random ones near zero at
  # an end made Remove Silence remove them now and then.
  printf '@@%.0s' {1..10} >>ten.raw
  printf 'Raw16Bit' >empty.raw
  while IFS='|' read -r text words; do
    # shellcheck disable=SC2086 # the words of one case
    expect 1 "$text" "$cli" sample edit $words
    [[ -e out.wav ]] && fail "sample edit $words wrote out.wav"
    rm -f out.wav
  done <<'CASES'
Keeping the selection needs at least three frames.|ten.raw out.wav crop --range 2:3
At least two frames must remain.|ten.raw out.wav delete --range 1:9
--range 2:12 lies outside the sample's 10 frames|ten.raw out.wav reverse --range 2:12
There is no sample to edit.|empty.raw out.wav add-silence 100
CASES
  expect 0 "Remove Silence left the sample unchanged." \
    "$cli" sample edit ten.raw same.wav remove-silence
  [[ -e same.wav ]] || fail "an unchanged sample was not written"
  "$cli" sample edit ten.raw kept.wav crop --range 2:4 2>err.txt || fail "crop of three frames"
  no_leftovers
  ;;
file_size_limit)
  # A file size limit is a write error, reported, with nothing left behind.
  (
    ulimit -f 16
    expect 1 "Write error accessing file \"song.wav\"." "$cli" render --demo -o song.wav
    expect 1 "Write error accessing file \"song.srx\"." "$cli" convert "$demo" song.srx
    exit $failed
  ) || failed=1
  [[ -e song.wav || -e song.srx ]] && fail "a partial target was left"
  no_leftovers
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
[[ $failed == 0 ]] && echo "$case: passed"
exit $failed
