#!/usr/bin/env bash
# Installs the Debian packages Sonorix builds, tests and runs with.
# Installs only what is missing; runs apt-get update once, and only then.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-svg-dev libqt6svg6 libsdl2-dev librtmidi-dev liblzo2-dev libsndfile1-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libebur128-dev libfftw3-dev
  fonts-dejavu-core xvfb xauth xdotool sox libsox-fmt-all ancient clang
  jackd1 dpkg-dev
  liblilv-dev lv2-dev lv2-examples
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
