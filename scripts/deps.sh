#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when any is missing.
# Compilers and CMake come with the machine; everything else is listed here, once.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ clang libclang-rt-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev fonts-liberation2
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libmupdf-dev
  nlohmann-json3-dev libpixman-1-dev
  # The windows preset: the mingw-w64 cross compiler (posix threads), its headers and import
  # libraries, its binutils (windres, objdump); wine64 runs the Windows tests; googletest's
  # sources are built for Windows there
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev mingw-w64-common
  wine64 googletest
  # PDF pages: mutool is the tests' reference and, with Ghostscript and time, the bench's peer;
  # the PDF fixtures' generator subsets fonts with fonttools
  mupdf-tools ghostscript time python3-fonttools fonts-urw-base35
  # printing through CUPS: libcups, and the private scheduler, IPP printer and system bus of the tests
  libcups2-dev cups-ipp-utils cups-daemon cups-client dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq || true
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
