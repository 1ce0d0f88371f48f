#!/usr/bin/env bash
# sonorix --gallery under the offscreen platform: every window built so far
# is shown and written as a PNG named after its title.
set -euo pipefail
sonorix=$1
shots=$(mktemp -d /tmp/sonorix-gallery-XXXXXX)
trap 'rm -rf "$shots"' EXIT
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$shots/config" \
  XDG_STATE_HOME="$shots/state" "$sonorix" --gallery "$shots/png" >/dev/null 2>&1
status=0
expected=("Playback Settings" "Display Settings" "Keyboard Settings" "Miscellaneous Options"
  "About Sonorix" "Save Module As" "Transpose" "Find & Replace" "Generate Slide" "Volume Echo"
  "Insert Command into Song" "Programmable Keys"
  "Playing Sequence" "Section Sequence" "Block List"
  "Songs In Current Module" "Block Properties" "Song Properties" "Song Tempo" "Effects"
  "Controller Commands" "Module Annotation" "Instrument Properties" "Instrument List"
  "Instrument Pool" "Record Song As Sample" "MIDI Settings" "MIDI Patch Names" "MIDI Message Editor"
  "Sample Editor" "Sample Editor Frames" "Sample Editor New" "Sample Editor Volume" "Sample Editor Adjust DC"
  "Sample Editor Mix" "Sample Editor Create Noise" "Sample Editor Echo" "Sample Editor Compand"
  "Sample Editor Filter" "Sample Editor Timestretch" "Sample Editor Pitch Change"
  "Sample Editor Chord" "Sample Editor Record" "Sample Editor Add Workspace"
  "Sample Editor Settings" "Filtering..."
  "Synthetic Sound Editor" "Synth Editor Change Volume" "Synth Editor Stretch")
main=$(ls "$shots/png" | grep -c '^Sonorix Demo - Sonorix V.*\.png$' || true)
[[ "$main" == 1 ]] || { echo "FAIL: no picture of the main window"; status=1; }
props=$(ls "$shots/png" | grep -c '^Track Properties (Total Balance = -\?[0-9]*)\.png$' || true)
[[ "$props" == 1 ]] || { echo "FAIL: no picture of Track Properties"; status=1; }
for title in "${expected[@]}"; do
  file="$shots/png/$title.png"
  if [[ ! -s "$file" ]] || [[ "$(head -c 4 "$file" | tail -c 3)" != "PNG" ]]; then
    echo "FAIL: no picture \"$title.png\""
    status=1
  fi
done
((status == 0)) && echo "1 passed, 0 failed"
exit $status
