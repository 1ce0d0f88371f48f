#!/usr/bin/env bash
# The sample editor in the real sonorix in a real X server: open a corpus
# module, open the sample editor with Ctrl+E, select everything with
# Ctrl+A, reverse with Ctrl+R, save with Ctrl+S (the main window's key,
# from the editor's window), and check through sonorix-cli that the saved
# module's first instrument holds exactly the original sample reversed
# (sample extract, then sample edit ... reverse on the original) and that
# the other instruments are untouched.
# Usage: sample_editor_end_to_end.sh SONORIX SONORIX_CLI CORPUS_DIR. Exit 77: skipped.
set -euo pipefail

source "$(dirname "$0")/e2e_harness.sh"

scenario() {
  set -euo pipefail
  export SDL_AUDIODRIVER=dummy
  start_sonorix
  xdotool key ctrl+e
  local editor
  editor=$(wait_for_window "Sample Editor - 01")
  [[ -n "$editor" ]] || { e2e_fail "Ctrl+E opened no sample editor"; return 1; }
  xdotool windowfocus --sync "$editor" 2>/dev/null || xdotool windowfocus "$editor"
  sleep 0.3
  xdotool key ctrl+a
  sleep 0.2
  xdotool key ctrl+r
  sleep 0.5
  save_and_quit
}

# A module whose song has a name, so that its title tells it has opened.
e2e_main "$@" s3m_madbomber-data_fdn-arab.s3m

status=0
if [[ ! "$work/song.srx" -nt "$work/original.srx" ]]; then
  echo "FAIL: Ctrl+S in the sample editor did not save the module"; status=1
fi
# The first instrument reversed by the library, from the original file.
"$cli" sample extract "$work/original.srx" 1 "$work/original.wav"
"$cli" sample edit "$work/original.wav" "$work/reversed.wav" reverse
expected=$("$cli" sample info "$work/reversed.wav" | sed -n 's/.*"sha256": "\([0-9a-f]*\)".*/\1/p')
shas() { "$cli" dump "$1" | sed -n '/"instruments"/,$ s/.*"sha256": "\([0-9a-f]*\)".*/\1/p'; }
if ! shas "$work/song.srx" >"$work/saved.sha" 2>"$work/dump.err"; then
  echo "FAIL: the saved file does not load:"; cat "$work/dump.err"; status=1
else
  shas "$work/original.srx" >"$work/original.sha"
  first=$(head -n 1 "$work/saved.sha")
  if [[ "$first" != "$expected" ]]; then
    echo "FAIL: the first instrument is not the original reversed ($first, expected $expected)"
    status=1
  fi
  if [[ "$(head -n 1 "$work/original.sha")" == "$expected" ]]; then
    echo "FAIL: the sample reads the same reversed: choose another"; status=1
  fi
  if ! cmp -s <(tail -n +2 "$work/original.sha") <(tail -n +2 "$work/saved.sha"); then
    echo "FAIL: other instruments changed"; status=1
  fi
fi
e2e_finish
