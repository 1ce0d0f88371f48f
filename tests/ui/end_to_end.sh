#!/usr/bin/env bash
# The real sonorix in a real X server: open a corpus module, switch Edit on
# with Esc and type a melody with real key presses (Z X C V B, by their
# positions on the keyboard), play it with Ctrl+Shift+Space, stop with
# Space, save with Ctrl+S, and check through sonorix-cli dump that the saved
# file holds the typed notes and otherwise equals the original. Sound goes
# to SDL's disk driver, so the test also sees that playing made sound.
# Usage: end_to_end.sh SONORIX SONORIX_CLI CORPUS_DIR. Exit 77: skipped.
set -euo pipefail

source "$(dirname "$0")/e2e_harness.sh"

# Runs inside the X server (the script calls itself through xvfb-run).
scenario() {
  set -euo pipefail
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
  start_sonorix 'Keyboard: Octaves = 0x1' 'Keyboard: Advance Down (Notes) = 0x1'
  xdotool key Escape
  sleep 0.2
  xdotool key --delay 120 z x c v b
  sleep 0.2
  xdotool key Escape
  sleep 0.2
  xdotool key ctrl+shift+space
  sleep 1.5
  xdotool key space
  sleep 0.3
  save_and_quit
}

# A module without tempo commands: playing changes a song's tempo as its
# commands say, and Save stores the tempo the song has then.
e2e_main "$@" mod_circuslinux-data_hiscreen.mod

status=0
if [[ ! "$work/song.srx" -nt "$work/original.srx" ]]; then
  echo "FAIL: Ctrl+S did not save the module"; status=1
fi
if [[ ! -s "$work/sound.raw" ]]; then
  echo "FAIL: playing made no sound"; status=1
fi
"$cli" dump "$work/original.srx" >"$work/original.json" 2>/dev/null
if ! "$cli" dump "$work/song.srx" >"$work/saved.json" 2>"$work/dump.err"; then
  echo "FAIL: the saved file does not load:"; cat "$work/dump.err"; status=1
else
  # The note rows ([note, instrument] per track) of the blocks, one per line.
  rows() { tr -d ' \n' <"$1" | grep -o '\[\[[0-9]*,[0-9]*\]\(,\[[0-9]*,[0-9]*\]\)*\]'; }
  rows "$work/original.json" >"$work/original.rows"
  rows "$work/saved.json" >"$work/saved.rows"
  # Z X C V B at octave 1 are C-2 D-2 E-2 F-2 G-2 (13 15 17 18 20), with
  # instrument 01, on lines 0..4 of the first track.
  typed=$(head -n 5 "$work/saved.rows" | sed 's/^\[\(\[[0-9]*,[0-9]*\]\).*/\1/' | tr -d '\n')
  if [[ "$typed" != "[13,1][15,1][17,1][18,1][20,1]" ]]; then
    echo "FAIL: the typed melody is not in the saved file: $typed"; status=1
  fi
  strip() { sed 's/^\[\[[0-9]*,[0-9]*\]//' "$1" | head -n 5; }
  if ! cmp -s <(strip "$work/original.rows") <(strip "$work/saved.rows") ||
    ! cmp -s <(tail -n +6 "$work/original.rows") <(tail -n +6 "$work/saved.rows"); then
    echo "FAIL: typing changed other cells"; status=1
  fi
  instruments() { tr -d ' \n' <"$1" | grep -o '"instruments":.*'; }
  if [[ "$(instruments "$work/original.json")" != "$(instruments "$work/saved.json")" ]]; then
    echo "FAIL: the saved instruments differ from the original"; status=1
  fi
fi
e2e_finish
