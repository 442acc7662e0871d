#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the main job need.
# Asks apt only when something is missing, so a prepared machine needs no
# network.
set -euo pipefail

packages=(
  cmake make g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  libcairo2-dev libpango1.0-dev fonts-liberation libwebp-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
  binutils-mingw-w64-x86-64 wine64 icoutils libunicorn-dev
  clang libclang-rt-14-dev
  libcivetweb-dev libpng-dev nodejs chromium
)
# npm comes with some builds of nodejs and as its own package with Debian's.
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

# 32-bit wine (wine32:i386), which runs the 32-bit Windows build, the module
# that ships, on the real processor. It needs the i386 architecture, and is
# installed on its own, after the packages above: asked for in one go with
# them, apt can refuse it as "held broken packages" where the machine's
# libc6 is older than the i386 one the archive holds; naming libc6 beside it
# lets apt bring the two to the same version.
if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q '^install ok installed$'; then
  echo "installing: wine32:i386"
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    libc6 wine32:i386
fi
