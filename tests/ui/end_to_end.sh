#!/usr/bin/env bash
# The real sonorix in a real X server: open a corpus module, switch Edit on
# with Esc and type a melody with real key presses (Z X C V B, by their
# positions on the keyboard), play it with Ctrl+Shift+Space, stop with
# Space, save with Ctrl+S, and check through sonorix-cli dump that the saved
# file holds the typed notes and otherwise equals the original. Sound goes
# to SDL's disk driver, so the test also sees that playing made sound.
# Usage: end_to_end.sh SONORIX SONORIX_CLI CORPUS_DIR. Exit 77: skipped.
set -euo pipefail

# Runs inside the X server (the script calls itself through xvfb-run).
scenario() {
  set -euo pipefail
  touch "$work/x-started"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
  export XDG_RUNTIME_DIR="$work/runtime" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # No splash window: the first window to appear is the main window.
  mkdir -p "$XDG_CONFIG_HOME/sonorix"
  printf '#Sonorix_options\r\nMisc Options: Splash Window during Start = 0x0\r\n%s\r\n%s\r\n#End\r\n' \
    'Keyboard: Octaves = 0x1' 'Keyboard: Advance Down (Notes) = 0x1' \
    >"$XDG_CONFIG_HOME/sonorix/Sonorix.cfg"
  "$sonorix" "$work/song.srx" >"$work/sonorix.log" 2>&1 &
  local pid=$!
  local window=""
  for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name "Sonorix V" 2>/dev/null | head -n 1 || true)
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  if [[ -z "$window" ]]; then
    echo "FAIL: no Sonorix window appeared"; cat "$work/sonorix.log"; kill "$pid" || true; return 1
  fi
  # Wait until the module named on the command line is open: the title
  # carries its song's name instead of the new module's "<unnamed>".
  local opened=""
  for _ in $(seq 1 100); do
    if [[ "$(xdotool getwindowname "$window")" != "<unnamed> - Sonorix V"* ]]; then
      opened=yes
      break
    fi
    sleep 0.1
  done
  if [[ -z "$opened" ]]; then
    echo "FAIL: the module was not opened"; cat "$work/sonorix.log"; kill "$pid" || true; return 1
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.3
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
# A module without tempo commands: playing changes a song's tempo as its
# commands say, and Save stores the tempo the song has then.
module="$corpus/mod_circuslinux-data_hiscreen.mod"
[[ -f "$module" ]] || skip "the corpus module $module is missing"

work=$(mktemp -d /tmp/sonorix-e2e-XXXXXX)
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
if ((status != 0)); then
  echo "--- sonorix output"; cat "$work/sonorix.log"
  exit 1
fi
echo "1 passed, 0 failed"
