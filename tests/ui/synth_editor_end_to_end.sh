#!/usr/bin/env bash
# The synthsound editor in the real sonorix in a real X server, as a
# musician uses it: in an empty slot (keypad "." moves to slot 17) make a
# New Synthsound (Instrument menu), draw on its waveform with the mouse,
# Save Instrument As, then load the file into another empty slot (keypad "."
# again: slot 33) with Instrument from Disk and play a note of it with a key.
# The note must be heard (SDL's disk driver writes what is played), and the
# saved module's slot 33 must hold the synth sound, named after the file,
# at a volume it can be heard at.
# Usage: synth_editor_end_to_end.sh SONORIX SONORIX_CLI CORPUS_DIR. Exit 77: skipped.
set -euo pipefail

source "$(dirname "$0")/e2e_harness.sh"

focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.3
}

# Types a path into the file dialog titled $1 and accepts it.
answer_file_dialog() {
  local dialog
  dialog=$(wait_for_window "$1")
  [[ -n "$dialog" ]] || { e2e_fail "no $1 dialog"; return 1; }
  focus "$dialog"
  xdotool type --delay 10 "$2"
  xdotool key Return
  sleep 0.5
}

scenario() {
  set -euo pipefail
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
  start_sonorix
  xdotool key KP_Decimal
  sleep 0.2
  xdotool key alt+i
  sleep 0.3
  xdotool key h
  local editor
  editor=$(wait_for_window "Synthetic Sound Editor")
  [[ -n "$editor" ]] || { e2e_fail "New Synthsound opened no editor"; return 1; }
  focus "$editor"
  local width height
  eval "$(xdotool getwindowgeometry --shell "$editor" | grep -E '^(WIDTH|HEIGHT)=')"
  width=$WIDTH height=$HEIGHT
  # A stroke across the upper half of the left pane (the left third of
  # the window, below the waveform row).
  local y=$((height / 4)) x
  xdotool mousemove --window "$editor" $((width * 5 / 100)) "$y" mousedown 1
  for x in $(seq $((width * 6 / 100)) 4 $((width * 27 / 100))); do
    xdotool mousemove --window "$editor" "$x" "$y"
  done
  xdotool mouseup 1
  sleep 0.3
  # Save Instrument As sits left of Close in the window's last row.
  xdotool mousemove --window "$editor" $((width - 173)) $((height - 23)) click 1
  answer_file_dialog "Save Instrument As" "$work/Bright Lead.sxsyn"
  [[ -s "$work/Bright Lead.sxsyn" ]] || { e2e_fail "Save Instrument As wrote no file"; return 1; }

  focus "$main"
  xdotool key KP_Decimal
  sleep 0.2
  xdotool key alt+i
  sleep 0.3
  xdotool key k
  answer_file_dialog "Load Instrument" "$work/Bright Lead.sxsyn"
  focus "$main"
  # What was played before the note (the device opens on the first
  # sound), then the note.
  stat -c %s "$work/sound.raw" 2>/dev/null >"$work/before-note" || echo 0 >"$work/before-note"
  xdotool key z
  sleep 1
  save_and_quit
}

# A module with empty slots from 11 on.
e2e_main "$@" s3m_madbomber-data_fdn-arab.s3m

status=0
"$cli" synth info "$work/Bright Lead.sxsyn" >"$work/synth.json"
if ! grep -q '"volume": 127' "$work/synth.json"; then
  echo "FAIL: the saved synthsound does not keep the slot's volume:"; cat "$work/synth.json"
  status=1
fi
slot=$("$cli" dump "$work/song.srx" | tr -d '\n' | sed 's/": */":/g; s/\([{,]\) *"/\1"/g' |
  grep -o '{"slot":32,[^{]*' || true)
if [[ "$slot" != *'"name":"Bright Lead"'* || "$slot" != *'"volume":127'* ]]; then
  echo "FAIL: slot 33 does not hold the loaded synthsound, named and audible: $slot"; status=1
fi
# The note's part of the sound file holds something other than silence.
if ! tail -c +"$(($(cat "$work/before-note") + 1))" "$work/sound.raw" | tr -d '\0' | grep -q .; then
  echo "FAIL: the note of the loaded synthsound was silent"; status=1
fi
e2e_finish
