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

# --- test: packages of other architectures ----------------------------------------
# 32-bit wine (wine32:i386) runs the 32-bit Windows build, the module that
# ships, on the real processor. It needs the i386 architecture, and is
# installed on its own, after the packages above: asked for in one go with
# them, apt can refuse it as "held broken packages" where the machine's libc6
# is older than the i386 one the archive holds; naming libc6 beside it lets
# apt bring the two to the same version.
foreign=()
if [[ ${group} == test ]]; then foreign=(libc6 wine32:i386); fi

if ((list)); then
  printf '%s\n' "${packages[@]}" "${foreign[@]:1}"
  exit 0
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }

missing=()
for p in "${packages[@]}"; do
  if ! installed "$p"; then missing+=("$p"); fi
done
need_foreign=0
if ((${#foreign[@]})) && ! installed wine32:i386; then need_foreign=1; fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
if ((need_foreign)) && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
# One update for both steps, and none on a prepared machine.
if ((${#missing[@]} || need_foreign)); then "${sudo[@]}" apt-get update -qq; fi
if ((${#missing[@]})); then
  echo "installing (${group}): ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
if ((need_foreign)); then
  echo "installing (${group}): ${foreign[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${foreign[@]}"
fi
