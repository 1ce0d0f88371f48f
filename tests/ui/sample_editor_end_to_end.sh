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

wait_for_window() {
  local name=$1 found=""
  for _ in $(seq 1 100); do
    found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)
    [[ -n "$found" ]] && break
    sleep 0.1
  done
  echo "$found"
}

scenario() {
  set -euo pipefail
  touch "$work/x-started"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
  export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=dummy
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/sonorix" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf '#Sonorix_options\r\nMisc Options: Splash Window during Start = 0x0\r\n#End\r\n' \
    >"$XDG_CONFIG_HOME/sonorix/Sonorix.cfg"
  "$sonorix" "$work/song.srx" >"$work/sonorix.log" 2>&1 &
  local pid=$!
  local main
  main=$(wait_for_window "Sonorix V")
  if [[ -z "$main" ]]; then
    echo "FAIL: no Sonorix window appeared"; cat "$work/sonorix.log"; kill "$pid" || true; return 1
  fi
  for _ in $(seq 1 100); do
    [[ "$(xdotool getwindowname "$main")" != "<unnamed> - Sonorix V"* ]] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
  sleep 0.3
  xdotool key ctrl+e
  local editor
  editor=$(wait_for_window "Sample Editor - 01")
  if [[ -z "$editor" ]]; then
    echo "FAIL: Ctrl+E opened no sample editor"; cat "$work/sonorix.log"; kill "$pid" || true; return 1
  fi
  xdotool windowfocus --sync "$editor" 2>/dev/null || xdotool windowfocus "$editor"
  sleep 0.3
  xdotool key ctrl+a
  sleep 0.2
  xdotool key ctrl+r
  sleep 0.5
  xdotool key ctrl+s
  for _ in $(seq 1 50); do
    [[ "$work/song.srx" -nt "$work/original.srx" ]] && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

if [[ "${1:-}" == "--scenario" ]]; then
  work=$2 sonorix=$3
  scenario
  exit
fi

sonorix=$1
cli=$2
corpus=$3

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v xvfb-run >/dev/null || skip "xvfb-run is not installed (scripts/install-deps.sh)"
command -v xdotool >/dev/null || skip "xdotool is not installed (scripts/install-deps.sh)"
# A module whose song has a name, so that its title tells it has opened.
module="$corpus/s3m_madbomber-data_fdn-arab.s3m"
[[ -f "$module" ]] || skip "the corpus module $module is missing"

work=$(mktemp -d /tmp/sonorix-sample-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$cli" convert "$module" "$work/original.srx" 2>/dev/null
cp "$work/original.srx" "$work/song.srx"
touch -d '2000-01-01' "$work/song.srx"

if ! xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --scenario "$work" "$sonorix"; then
  if [[ ! -e "$work/x-started" ]]; then skip "Xvfb could not start"; fi
  exit 1
fi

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
if ((status != 0)); then
  echo "--- sonorix output"; cat "$work/sonorix.log"
  exit 1
fi
echo "1 passed, 0 failed"
