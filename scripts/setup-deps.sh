#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running VRK Tool need,
# and only those that are missing. Safe to run again: it does nothing when all are present.
set -euo pipefail

packages=(
  cmake g++ make
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev
  # the calibration plot: Qt Charts needs the OpenGL CMake files, which qt6-charts-dev does not
  # pull in; SVG pictures
  libqt6opengl6-dev qt6-svg-dev
  # offscreen and real-window GUI tests, screenshots
  xvfb xauth fonts-liberation2
  # peak-memory figures of the benchmark scripts
  time
  # installing and packaging: icon PNGs, the .deb's dependencies (dpkg-shlibdeps), and the
  # validators of scripts/check-package.sh
  librsvg2-bin dpkg-dev file desktop-file-utils appstream mandoc man-db
  # UCI engines (in /usr/games) that `vrk run`'s tests, benchmark and examples play
  stockfish toga2 glaurung ethereal-chess gnuchess
)
# Fuzzing builds: clang with its runtime (libFuzzer and the sanitizers of clang 14 on Debian 12).
if [ "${VRK_WITH_FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# The format check (scripts/check-format.sh): the clang-format of clang 14.
if [ "${VRK_WITH_FORMAT:-0}" = 1 ]; then
  packages+=(clang-format-14)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  apt=(apt-get)
else
  apt=(sudo apt-get)
fi

echo "VRK Tool setup: installing missing Debian packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# With VRK_SETUP_LOG set (make run), apt's own output goes to that file instead of the terminal.
log=${VRK_SETUP_LOG:-/dev/stderr}
if [ -n "${VRK_SETUP_LOG:-}" ]; then mkdir -p "$(dirname "$log")"; : >"$log"; fi
# A fresh machine may have empty package lists.
if ! { "${apt[@]}" update -qq && "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"; } >>"$log" 2>&1; then
  echo "VRK Tool setup: apt-get failed${VRK_SETUP_LOG:+; see $log}" >&2
  exit 1
fi
