#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (sudo when not root).
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config
      libgtest-dev libgmock-dev libbenchmark-dev
      libgsm1-dev libgsm-tools libspandsp-dev libtiff-dev libtiff-tools
      libfreetype-dev libfontconfig-dev fonts-liberation2
      netpbm sox efax imagemagick espeak-ng libsqlite3-dev python3
      libcairo2-dev libcups2-dev libx11-dev xvfb xdotool x11-apps poppler-utils
      cups-daemon cups-client cups-core-drivers xclip libcupsimage2-dev cups-filters-core-drivers ghostscript
      cups-filters
      clang libclang-rt-14-dev crudini mold
      libasound2-dev libcdio-dev libespeak-ng-dev libsane-dev sane-utils
      python3-dbfread libdbd-xbase-perl dbview desktop-file-utils
      libhunspell-dev hunspell hunspell-en-us unrtf librtf-writer-perl mscompress
      systemd)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
