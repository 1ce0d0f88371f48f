#!/usr/bin/env bash
# MIDI Patch Names in the real sonorix in a real X server, typed through as
# a musician types it, with Editing on: a new device's name and Enter, User
# Defined names, two presets' names each ended with Enter (which goes on to
# the next preset), then Save. Enter must never close the window, and no key
# typed into it may reach the song: the module stays unmodified. The saved
# list must hold what was typed.
# Usage: patch_names_end_to_end.sh SONORIX SONORIX_CLI CORPUS_DIR. Exit 77: skipped.
set -euo pipefail

source "$(dirname "$0")/e2e_harness.sh"

still_open() {
  [[ -n "$(xdotool search --onlyvisible --name "MIDI Patch Names" 2>/dev/null | head -n 1)" ]] ||
    { e2e_fail "Enter closed the window ($1)"; return 1; }
}

scenario() {
  set -euo pipefail
  export SDL_AUDIODRIVER=dummy
  start_sonorix
  xdotool key Escape # Editing on: a stray key would write a note
  sleep 0.2
  xdotool key alt+m
  sleep 0.3
  xdotool key p
  local window
  window=$(wait_for_window "MIDI Patch Names")
  [[ -n "$window" ]] || { e2e_fail "MIDI > Patch Names opened no window"; return 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.3
  xdotool key alt+n # New Device
  sleep 0.2
  xdotool key alt+a ctrl+a
  xdotool type --delay 10 "Studio Synth"
  xdotool key Return
  sleep 0.3
  still_open "device name"
  xdotool key alt+t End # Patch Names: User Defined
  sleep 0.3
  xdotool key alt+e
  local name
  for name in "Warm Pad" "Bright Bell"; do
    xdotool type --delay 10 "$name"
    xdotool key Return
    sleep 0.2
    still_open "$name"
  done
  xdotool key Down Delete z x # keys on the window's controls, never notes
  sleep 0.2
  xdotool key alt+s
  local dialog
  dialog=$(wait_for_window "Save MIDI Patch Names")
  [[ -n "$dialog" ]] || { e2e_fail "Save opened no file dialog"; return 1; }
  xdotool type --delay 10 "$work/studio.txt"
  xdotool key Return
  sleep 0.5
  still_open "after saving"
  xdotool getwindowname "$main" >"$work/title"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

e2e_main "$@" s3m_madbomber-data_fdn-arab.s3m

status=0
if [[ "$(cat "$work/title")" == *"*"* ]]; then
  echo "FAIL: keys typed into Patch Names changed the module: $(cat "$work/title")"; status=1
fi
if ! "$cli" midi patchnames "$work/studio.txt" >"$work/names.json" 2>&1; then
  echo "FAIL: the saved patch names do not load:"; cat "$work/names.json"; status=1
else
  for expected in '"Studio Synth"' '"Warm Pad"' '"Bright Bell"'; do
    grep -q "$expected" "$work/names.json" ||
      { echo "FAIL: $expected is not in the saved list"; status=1; }
  done
fi
[[ $status == 0 ]] || cat "$work/names.json"
e2e_finish
