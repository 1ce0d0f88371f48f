#!/usr/bin/env bash
# Installs what is missing, builds, renders the demo song (examples/demo.srx)
# to demo.wav and, when there is an audio device, plays it (at most 75 s).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
cli=./build/default/src/cli/sonorix-cli
echo "+ sonorix-cli render examples/demo.srx -o demo.wav"
"$cli" render examples/demo.srx -o demo.wav
status=0
timeout --signal=INT --kill-after=5 90 "$cli" play examples/demo.srx --seconds 75 || status=$?
case $status in
  0) ;;
  3) echo "(no audio device: demo.wav was rendered, not played)" ;;
  *) echo "(playing the demo failed with status $status; demo.wav was rendered)" ;;
esac
