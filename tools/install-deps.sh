#!/bin/sh
# Installs the Debian packages the build and the tests need, when they are
# missing. With the argument "fuzz", also what the fuzz build needs (clang
# and its libFuzzer runtime); with "package", what the package and its check
# need (dpkg-shlibdeps, lintian, man); with "windows", what the Windows
# build needs (the cross compiler, Wine to run its tests, GoogleTest's
# source to build them, groff for the manual pages as text in the zip).
# Without root or apt-get it names them and stops.
set -e
PKGS="cmake make g++ pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev"
for extra in "$@"; do
  case $extra in
    fuzz) PKGS="$PKGS clang libclang-rt-14-dev" ;;
    package) PKGS="$PKGS dpkg-dev lintian man-db" ;;
    windows) PKGS="$PKGS g++-mingw-w64-x86-64-posix wine64 wine googletest groff-base" ;;
    *) echo "install-deps.sh: unknown set '$extra' (fuzz, package, windows)" >&2; exit 2 ;;
  esac
done
missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing:$missing"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
else
  echo "These Debian packages are missing:$missing" >&2
  echo "Install them (as root: apt-get install$missing) and run make again." >&2
  exit 1
fi
