#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and nothing when all are present.
# Recommended packages are not installed, so every package used is named here.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config
  libgtest-dev libgmock-dev googletest
  zlib1g-dev libssl-dev openssl libbz2-dev bzip2
  python3 python3-webencodings python3-html5lib libxml2-utils icu-devtools
  nginx curl libpsl-dev publicsuffix zip unzip 7zip nettle-dev
  qt6-base-dev xvfb xauth fonts-dejavu-core fonts-dejavu-extra
  clang libclang-rt-14-dev
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(libbenchmark-dev libxml2-dev)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
