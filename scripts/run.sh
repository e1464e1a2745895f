#!/bin/sh
# Installs what is missing, builds the tool and starts it in the working
# directory (TARNWICK_HOME, ~/tarnwick by default).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tarnwick
HOME_DIR="${TARNWICK_HOME:-$HOME/tarnwick}"
mkdir -p "$HOME_DIR"
cd "$HOME_DIR"
exec "$OLDPWD/build/src/tarnwick"
