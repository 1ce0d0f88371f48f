#!/usr/bin/env bash
# Installs what is missing and builds. With a display (DISPLAY or
# WAYLAND_DISPLAY set) it opens the desktop program on the demo song
# (examples/demo.srx); without one it renders the demo to demo.wav and, when
# there is an audio device, plays it (at most 75 s).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset default >/dev/null
# Only what runs here: both programs and the manual the desktop program
# opens. ./test.sh builds the rest (tests, benchmarks, fuzz replays).
cmake --build --preset default --target sonorix-cli sonorix manual
cli=./build/default/src/cli/sonorix-cli
desktop=./build/default/src/ui/sonorix
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x "$desktop" ]]; then
  echo "+ sonorix examples/demo.srx"
  exec "$desktop" examples/demo.srx
fi
echo "+ sonorix-cli render examples/demo.srx -o demo.wav --force"
"$cli" render examples/demo.srx -o demo.wav --force
# Play only when the sound system lists an output device; never for long.
if "$cli" devices >/dev/null 2>&1; then
  echo "+ sonorix-cli play examples/demo.srx --seconds 75"
  timeout --signal=INT --kill-after=5 90 "$cli" play examples/demo.srx --seconds 75 ||
    echo "(playing the demo failed; demo.wav was rendered)"
fi
