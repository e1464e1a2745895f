#!/bin/sh
# Installs the Debian packages that building, running and testing need,
# only when some are missing. Runs as root (or through sudo when available).
set -eu
PACKAGES="cmake make g++ clang libclang-rt-14-dev pkg-config git
qtbase5-dev libqt5webkit5-dev libcurl4-openssl-dev
libgtest-dev libgmock-dev libbenchmark-dev
python3 openssl ca-certificates fonts-noto-cjk xdg-utils"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $missing
