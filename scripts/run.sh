#!/bin/sh
# Installs what is missing, builds and starts the tool.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -x build/src/tarnwick ]; then
    mkdir -p "${TARNWICK_HOME:-$HOME/tarnwick}"
    cd "${TARNWICK_HOME:-$HOME/tarnwick}"
    exec "$OLDPWD/build/src/tarnwick"
fi
echo "Built. The window is not part of this build yet."
