#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need; does
# nothing when they are all there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libgl-dev
  libpq-dev libxlsxwriter-dev libzip-dev
  libgtest-dev libgmock-dev
  postgresql-15 postgresql-15-pldebugger postgresql-client-15
  fonts-noto-cjk xvfb xauth
  poppler-utils python3-openpyxl xlsx2csv
  qt6-image-formats-plugins qt6-translations-l10n
  breeze-icon-theme libqt6svg6
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
