#!/usr/bin/env bash
# Installs every Debian package that building and the demo need; with --windows the MinGW-w64
# cross compiler and Wine for the Windows executable; with --tests what the tests need besides
# (the Windows part included). Safe to run again: when everything is there already it changes
# nothing and asks no package server.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config        # the build
  libtomlplusplus-dev                     # machine files of the simulated machine
  nlohmann-json3-dev                      # JSON: transcript, recordings, the tools' reports
  libcli11-dev                            # command lines of the tools
  googletest libgtest-dev libgmock-dev    # unit and scenario tests
  libbenchmark-dev                        # bench/
  clang-format                            # the formatting check
  libfltk1.3-dev libxft-dev libfontconfig-dev  # the desktop front end (FLTK with Xft, linked statically)
  libxinerama-dev libxcursor-dev libxfixes-dev libxrender-dev libxext-dev
  fonts-dejavu-core fonts-liberation2     # Latin fonts of the windows
  fonts-wqy-microhei fonts-ipafont-gothic # Traditional Chinese and Japanese texts
  xvfb xauth x11-utils x11-apps imagemagick xdotool  # GUI smoke tests: display, screenshots, keys
  icewm                                   # a window manager that heeds title-bar hints, for screenshots
)
# The Windows executable: the i686 cross compiler with POSIX threads (the variant whose C++
# run-time has std::thread), and 32-bit Wine to run it and its tests.
windows=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix wine wine32:i386)
if [ "${1:-}" = "--windows" ] || [ "${1:-}" = "--tests" ]; then
  packages+=("${windows[@]}")
fi
# Only the tests need these (setup.sh --tests): a guest with QEMU's IDE DVD drive, so that the
# real Linux paths (SG_IO, sysfs) meet a drive model written outside the project.
if [ "${1:-}" = "--tests" ]; then
  packages+=(qemu-system-x86 linux-image-amd64 busybox-static genisoimage cpio kmod)
  # A private message bus with a stand-in login manager, for the inhibitor lock.
  packages+=(dbus-daemon dbus-bin python3-dbusmock)
  # The fuzz targets: clang with libFuzzer and the sanitizer run-times.
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    as_root=(sudo)
  else
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "setup: installing ${missing[*]}"
# 32-bit Wine comes from the i386 architecture, which dpkg must know first.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
