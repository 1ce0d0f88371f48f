#!/usr/bin/env bash
# Installs what is missing, builds, renders the demo song to demo.wav and,
# when there is an audio device, plays it (for at most 75 seconds).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
cli=./build/default/src/cli/sonorix-cli
echo "+ sonorix-cli render --demo -o demo.wav"
"$cli" render --demo -o demo.wav
status=0
timeout --signal=INT --kill-after=5 90 "$cli" play --demo --seconds 75 || status=$?
case $status in
  0) ;;
  3) echo "(no audio device: demo.wav was rendered, not played)" ;;
  *) echo "(playing the demo failed with status $status; demo.wav was rendered)" ;;
esac
