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
  for target in song.srx sound.aiff again.wav; do echo old >"$target"; done
  expect 1 "already exists; it is overwritten only with --force" \
    "$cli" convert "$demo" song.srx </dev/null
  expect 1 "already exists; it is overwritten only with --force" \
    "$cli" sample convert sound.wav sound.aiff --format aiff </dev/null
  expect 1 "already exists; it is overwritten only with --force" \
    "$cli" render --demo --max-seconds 0.1 -o again.wav </dev/null
  for target in song.srx sound.aiff again.wav; do
    [[ $(cat "$target") == old ]] || fail "$target was changed without --force"
  done
  "$cli" sample convert sound.wav sound.aiff --format aiff --force </dev/null ||
    fail "sample convert --force"
  "$cli" render --demo --max-seconds 0.1 -o again.wav --force 2>/dev/null </dev/null ||
    fail "render --force"
  [[ $(head -c 4 sound.aiff) == FORM && $(head -c 4 again.wav) == RIFF ]] ||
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
