#!/usr/bin/env bash
# Builds the Debian package from nothing: sets the machine up (scripts/bootstrap.sh),
# builds a release of the application alone with Debian's hardening flags, packs
# it with CPack and checks the package with lintian. Prints the package's path
# on its last line: build/package/tolvane_<version>_amd64.deb.
set -euo pipefail
cd "$(dirname "$0")/.."

log() { printf 'package: %s\n' "$*" >&2; }

prefix=$(bash scripts/bootstrap.sh | tail -n1) || { log "bootstrap failed"; exit 1; }
export TOLVANE_SDL_PREFIX="$prefix"
export TOLVANE_WERROR=OFF
# The release date in the package is the last commit's, so that the same commit
# always gives the same package.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
# The compiler and linker flags Debian builds its own packages with: fortified
# functions, read-only relocations, immediate binding. They are given on every
# run, so that a build folder configured earlier gets them too; CMake reads no
# CPPFLAGS, so the preprocessor's share (_FORTIFY_SOURCE) joins the compilers'.
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cppflags=$(flag CPPFLAGS)
ldflags=$(flag LDFLAGS)

log "building"
cmake --preset package -DCMAKE_C_FLAGS="$cppflags $(flag CFLAGS)" -DCMAKE_CXX_FLAGS="$cppflags $(flag CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build --preset package -j "$(nproc)" >/dev/null
log "packing"
rm -f build/package/tolvane_*.deb
cpack --preset package >/dev/null
deb=$(ls build/package/tolvane_*.deb)

# Lintian's warnings are shown; an error fails the build.
log "checking with lintian"
lintian --fail-on error "$deb" >&2
printf '%s\n' "$deb"
