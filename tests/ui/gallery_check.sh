#!/usr/bin/env bash
# sonorix --gallery under the offscreen platform: every window built so far
# is shown and written as a PNG named after its title. A second run at the
# same time meets a module that does not load and an invalid
# PatchNames_XG.txt in its folder: it logs both messages instead of waiting
# on their boxes, writes every window all the same and exits with 1.
# With the built manual's folder as second argument, every window pictured
# has its section in the manual (which F1 in it opens) and its picture on a
# page, and every picture a page shows is one the gallery writes.
set -euo pipefail
sonorix=$(realpath "$1")
manual=${2:-}
shots=$(mktemp -d /tmp/sonorix-gallery-XXXXXX)
trap 'rm -rf "$shots"' EXIT
gallery() { # FOLDER [FILE]: runs in FOLDER, writes FOLDER/png
  local folder=$1
  shift
  (cd "$folder" && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$folder/config" \
    XDG_STATE_HOME="$folder/state" timeout 45 "$sonorix" --gallery "$folder/png" "$@" \
    >"$folder/out.txt" 2>"$folder/err.txt")
}
mkdir -p "$shots/good" "$shots/bad"
printf 'x\n' >"$shots/bad/PatchNames_XG.txt"
printf 'hello!\n' >"$shots/bad/bad.srx"
gallery "$shots/good" &
good=$!
gallery "$shots/bad" bad.srx &
bad=$!
status=0
wait $good || { echo "FAIL: the gallery exited with $?: $(cat "$shots/good/err.txt")"; status=1; }
set +e
wait $bad
bad_status=$?
set -e

expected=("Playback Settings" "Display Settings" "Keyboard Settings" "Miscellaneous Options"
  "About Sonorix" "Save Module As" "Transpose" "Find & Replace" "Generate Slide" "Volume Echo"
  "Insert Command into Song" "Programmable Keys"
  "Playing Sequence" "Section Sequence" "Block List"
  "Songs In Current Module" "Block Properties" "Song Properties" "Song Tempo" "Effects"
  "Controller Commands" "Module Annotation" "Instrument Properties" "Instrument List"
  "Instrument Pool" "Record Song As Sample" "Plugins" "Plugin Parameters" "MIDI Settings" "MIDI Patch Names" "MIDI Message Editor"
  "Sample Editor" "Sample Editor Frames" "Sample Editor New" "Sample Editor Volume" "Sample Editor Adjust DC"
  "Sample Editor Mix" "Sample Editor Create Noise" "Sample Editor Echo" "Sample Editor Compand"
  "Sample Editor Filter" "Sample Editor Plugin" "Sample Editor Timestretch" "Sample Editor Pitch Change"
  "Sample Editor Chord" "Sample Editor Record" "Sample Editor Add Workspace"
  "Sample Editor Settings" "Filtering..."
  "Synthetic Sound Editor" "Synth Editor Change Volume" "Synth Editor Stretch" "Scopes")
# pictures FOLDER MAIN_TITLE: every expected picture is there.
pictures() {
  local png=$1/png main=$2
  [[ $(ls "$png" | grep -c "^$main - Sonorix V.*\.png$" || true) == 1 ]] ||
    { echo "FAIL: no picture of the main window in $png"; status=1; }
  props=$(ls "$png" | grep -c '^Track Properties (Total Balance = -\?[0-9]*)\.png$' || true)
  [[ "$props" == 1 ]] || { echo "FAIL: no picture of Track Properties in $png"; status=1; }
  for title in "${expected[@]}"; do
    file="$png/$title.png"
    if [[ ! -s "$file" ]] || [[ "$(head -c 4 "$file" | tail -c 3)" != "PNG" ]]; then
      echo "FAIL: no picture \"$title.png\" in $png"
      status=1
    fi
  done
}
pictures "$shots/good" "Sonorix Demo"
pictures "$shots/bad" "<unnamed>"
[[ $bad_status == 1 ]] || { echo "FAIL: the gallery with failures exited with $bad_status"; status=1; }
for text in 'Sonorix Warning Message: Could not load XG patch name list.' \
  'Sonorix Error Message: File "bad.srx" is not a SRX/Sonorix module!'; do
  grep -qF "$text" "$shots/bad/err.txt" || { echo "FAIL: not logged: $text"; status=1; }
done
# The manual's pictures are these, with fixed names for the two windows
# whose titles change with the song (as docs/manual/make_shots.cmake names them).
if [[ -n "$manual" ]]; then
  declare -A pictured=()
  for file in "$shots/good/png"/*.png; do
    title=$(basename "$file" .png)
    case "$title" in
      *" - Sonorix V"*) title="Main Window" ;;
      "Track Properties ("*) title="Track Properties" ;;
    esac
    pictured["$title"]=1
    anchor=$(printf '%s' "$title" | tr 'A-Z' 'a-z' | sed -E 's/[^a-z0-9]+/-/g; s/^-+//; s/-+$//')
    grep -qF "id=\"$anchor\"" "$manual/windows.html" ||
      { echo "FAIL: no section id=\"$anchor\" for \"$title\" in windows.html"; status=1; }
    src="shots/$(printf '%s' "$title" | sed 's/ /%20/g; s/&/%26/g').png"
    grep -qF "src=\"$src\"" "$manual"/*.html ||
      { echo "FAIL: no page shows $src"; status=1; }
  done
  while IFS= read -r src; do
    title=$(printf '%s' "$src" | sed 's/%20/ /g; s/%26/\&/g; s/\.png$//')
    [[ -n "${pictured[$title]:-}" ]] || { echo "FAIL: the manual shows a picture the gallery does not make: $src"; status=1; }
  done < <(grep -ohE 'src="shots/[^"]*"' "$manual"/*.html | sed -E 's/^src="shots\///; s/"$//' | sort -u)
fi
((status == 0)) && echo "1 passed, 0 failed"
exit $status
