# What the end-to-end tests of the real program share; sourced by them.
# A test defines scenario() (run inside the X server) and calls
# e2e_main "$@" with SONORIX SONORIX_CLI CORPUS_DIR; e2e_main sets
# $sonorix, $cli, $corpus and $work (removed at exit) and returns, outside
# the X server, to the test's checks after the scenario has run.

# Prints the id of the first visible window whose title holds $1, waiting
# up to 10 s; nothing when none appears.
wait_for_window() {
  local name=$1 found=""
  for _ in $(seq 1 100); do
    found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)
    [[ -n "$found" ]] && break
    sleep 0.1
  done
  echo "$found"
}

e2e_fail() {
  echo "FAIL: $*"
  cat "$work/sonorix.log"
  kill "$pid" 2>/dev/null || true
  return 1
}

# Starts sonorix on $work/song.srx in a home of its own, without the splash
# window and with the options rows given as arguments, and waits until its
# main window shows the module (the title then carries the song's name
# instead of the new module's "<unnamed>"). Sets $pid and $main; sound goes
# where SDL_AUDIODRIVER (set by the caller) says.
start_sonorix() {
  touch "$work/x-started"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/sonorix" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  {
    printf '#Sonorix_options\r\nMisc Options: Splash Window during Start = 0x0\r\n'
    local row
    for row in "$@"; do printf '%s\r\n' "$row"; done
    printf '#End\r\n'
  } >"$XDG_CONFIG_HOME/sonorix/Sonorix.cfg"
  "$sonorix" "$work/song.srx" >"$work/sonorix.log" 2>&1 &
  pid=$!
  main=$(wait_for_window "Sonorix V")
  [[ -n "$main" ]] || { e2e_fail "no Sonorix window appeared"; return 1; }
  local opened=""
  for _ in $(seq 1 100); do
    if [[ "$(xdotool getwindowname "$main")" != "<unnamed> - Sonorix V"* ]]; then
      opened=yes
      break
    fi
    sleep 0.1
  done
  [[ -n "$opened" ]] || { e2e_fail "the module was not opened"; return 1; }
  xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
  sleep 0.3
}

# Ctrl+S in the focused window, then waits up to 5 s for the save and ends
# the program.
save_and_quit() {
  xdotool key ctrl+s
  for _ in $(seq 1 50); do
    [[ "$work/song.srx" -nt "$work/original.srx" ]] && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

skip() {
  echo "SKIPPED: $*"
  exit 77
}

# Inside the X server: runs the scenario and exits. Outside: converts the
# corpus module $1 (after the three arguments) to $work/original.srx and
# song.srx, runs this script again inside Xvfb, and returns when the
# scenario succeeded.
e2e_main() {
  if [[ "${1:-}" == "--scenario" ]]; then
    work=$2 sonorix=$3
    scenario
    exit
  fi
  sonorix=$1 cli=$2 corpus=$3
  local module="$corpus/$4"
  command -v xvfb-run >/dev/null || skip "xvfb-run is not installed (scripts/install-deps.sh)"
  command -v xdotool >/dev/null || skip "xdotool is not installed (scripts/install-deps.sh)"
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
}

# Ends the test: its checks left $status.
e2e_finish() {
  if ((status != 0)); then
    echo "--- sonorix output"
    cat "$work/sonorix.log"
    exit 1
  fi
  echo "1 passed, 0 failed"
}
