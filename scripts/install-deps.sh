#!/usr/bin/env bash
# Installs the Debian packages a job needs, in two groups:
#
#   bash scripts/install-deps.sh run    what the main job (scripts/run.sh)
#                                       needs: the build, the renderer, the
#                                       live panel, the benchmarks and the
#                                       32-bit Drennomar.gau for the simulator
#   bash scripts/install-deps.sh test   that and what the tests add
#                                       (scripts/test.sh): GoogleTest, Wine,
#                                       Chromium and node, clang, valgrind,
#                                       the 64-bit MinGW, the package tools
#   bash scripts/install-deps.sh        the same as test
#
# --list prints the group's packages instead of installing them. Asks apt
# only when something is missing, so a prepared machine needs no network.
set -euo pipefail

group=test
list=0
for arg in "$@"; do
  case "${arg}" in
    run | test) group=${arg} ;;
    --list) list=1 ;;
    *)
      echo "usage: bash scripts/install-deps.sh [run|test] [--list]" >&2
      exit 2
      ;;
  esac
done

# --- run: the main job ----------------------------------------------------------
packages=(
  cmake make g++ pkg-config
  # the module's resources (windres), the panel host's 32-bit emulation
  binutils-mingw-w64-x86-64 libunicorn-dev
  # drawing, pictures, the animation, the live panel
  libcairo2-dev libpango1.0-dev fonts-liberation libwebp-dev libboost-dev libpng-dev
  # the benchmarks of the release build
  libbenchmark-dev
  # Drennomar.gau for the simulator (windows-x86)
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
)

# --- test: everything else the tests use -------------------------------------------
if [[ ${group} == test ]]; then
  packages+=(
    git libgtest-dev libgmock-dev valgrind
    # the Windows builds' checks: 64-bit MinGW, Wine, the resource lister
    g++-mingw-w64-x86-64-posix wine64 icoutils
    # the fuzzers
    clang libclang-rt-14-dev
    # the live page's browser tests (playwright-core on Debian's Chromium)
    nodejs chromium
    # the release packages' test: making, unpacking and checking them
    dpkg-dev lintian unzip man-db
  )
  # npm comes with some builds of nodejs and as its own package with Debian's.
  if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
fi

if ((list)); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing (${group}): ${missing[*]}"
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

# --- test: packages of other architectures ----------------------------------------
# Installed on their own, after the packages above, and only for the tests.
if [[ ${group} == test ]]; then
  : # (the i386 architecture and the packages that need it go here)
fi
