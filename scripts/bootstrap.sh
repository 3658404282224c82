#!/usr/bin/env bash
# Installs everything Tolvane needs on a Debian 12 machine, as root, without asking:
# the Debian packages, then SDL 3, SDL3_ttf and SDL3_image built from Debian's newer
# source packages into a cached prefix. Safe to run again: finished work is skipped.
# Prints the prefix on its last line.
set -euo pipefail

log() { printf 'bootstrap: %s\n' "$*" >&2; }

packages=(
  build-essential cmake ninja-build pkgconf git ca-certificates xz-utils dpkg-dev patch
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev libxfixes-dev
  libxkbcommon-dev libxtst-dev libgl-dev libegl-dev libdbus-1-dev
  libwayland-dev wayland-protocols libdecor-0-dev libdecor-0-plugin-1-cairo weston
  libfreetype-dev libharfbuzz-dev libpng-dev libjpeg-dev libwebp-dev libcurl4-openssl-dev
  fonts-noto-cjk
  libdeflate-dev
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-chi-sim tesseract-ocr-jpn tesseract-ocr-osd
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev clang
  xvfb xauth xdotool x11-utils qpdf poppler-utils mupdf-tools openssl python3 imagemagick img2pdf
  desktop-file-utils appstream lintian librsvg2-bin
  x11-xserver-utils xclip
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The mirror comes from the machine's own apt configuration, never from this repository.
debian_mirror() {
  local uri
  uri=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)
  [ -n "$uri" ] || uri=$(grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)
  [ -n "$uri" ] || { log "no Debian mirror found in the apt configuration"; exit 1; }
  printf '%s\n' "$uri"
}

repo=$(cd "$(dirname "$0")/.." && pwd)
cache_root=${TOLVANE_DEPS_CACHE:-$HOME/.cache/tolvane-deps}
work="$cache_root/src"

fetch_sources() {
  mkdir -p "$work/lists/partial"
  printf 'deb-src %s trixie main\n' "$(debian_mirror)" >"$work/sources.list"
  local opts=(-o "Dir::Etc::sourcelist=$work/sources.list" -o Dir::Etc::sourceparts=/dev/null
              -o "Dir::State::Lists=$work/lists" -o APT::Sandbox::User=root)
  as_root apt-get "${opts[@]}" update -qq
  (cd "$work" && as_root apt-get "${opts[@]}" source --download-only -qq libsdl3 libsdl3-ttf libsdl3-image)
}

orig_tarball() { ls "$work"/"$1"_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | sort -V | tail -n1; }

debian_tarball() { ls "$work"/"$1"_*.debian.tar.* 2>/dev/null | sort -V | tail -n1; }

# Bumped whenever the build recipe changes, so that a prefix built the old way is never reused.
recipe=4

versions_key() {
  local key="sdl-r$recipe"
  for pkg in libsdl3 libsdl3-ttf libsdl3-image; do
    local t; t=$(debian_tarball "$pkg"); [ -n "$t" ] || return 1
    key="$key-$(basename "$t" | sed -E 's/^[^_]+_(.*)[.]debian[.]tar[.].*/\1/')"
  done
  printf '%s\n' "$key"
}

prefix_is_sound() {
  local p=$1
  [ -f "$p/.complete" ] && [ -f "$p/lib/cmake/SDL3/SDL3Config.cmake" ] &&
    [ -f "$p/lib/cmake/SDL3_ttf/SDL3_ttfConfig.cmake" ] && [ -f "$p/lib/cmake/SDL3_image/SDL3_imageConfig.cmake" ] &&
    ls "$p"/lib/libSDL3.so.0* >/dev/null 2>&1 && ls "$p"/lib/libSDL3_ttf.so.0* >/dev/null 2>&1 &&
    ls "$p"/lib/libSDL3_image.so.0* >/dev/null 2>&1
}

# Debian's patches carry the fixes made since the upstream release, security fixes among them.
apply_debian_patches() {
  local pkg=$1 src=$2 tarball patch
  tarball=$(debian_tarball "$pkg")
  [ -n "$tarball" ] || { log "no Debian patches found for $pkg"; exit 1; }
  tar -xf "$tarball" -C "$src"
  [ -f "$src/debian/patches/series" ] || return 0
  while read -r patch _; do
    case "$patch" in '' | '#'*) continue ;; esac
    patch -d "$src" -p1 --forward --quiet <"$src/debian/patches/$patch" >/dev/null ||
      { log "$pkg: patch $patch does not apply"; exit 1; }
  done <"$src/debian/patches/series"
}

# Our fixes for faults found here that Debian has not patched yet, one folder a package.
apply_own_patches() {
  local pkg=$1 src=$2 patch
  for patch in "$repo/scripts/patches/$pkg"/*.patch; do
    [ -f "$patch" ] || continue
    patch -d "$src" -p1 --forward --quiet <"$patch" >/dev/null ||
      { log "$pkg: patch $(basename "$patch") does not apply"; exit 1; }
  done
}

build_one() {
  local pkg=$1 prefix=$2; shift 2
  local tarball; tarball=$(orig_tarball "$pkg")
  local dir="$work/build-$pkg"
  rm -rf "$dir" && mkdir -p "$dir/src"
  tar -xf "$tarball" -C "$dir/src" --strip-components=1
  apply_debian_patches "$pkg" "$dir/src"
  apply_own_patches "$pkg" "$dir/src"
  log "building $pkg"
  cmake -S "$dir/src" -B "$dir/out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=ON "$@" >"$dir/configure.log"
  cmake --build "$dir/out" >"$dir/build.log"
  cmake --install "$dir/out" >"$dir/install.log"
  rm -rf "$dir"
}

build_sdl() {
  # A prefix from an earlier run is trusted only when every library and package file is there.
  local existing
  for existing in "$cache_root"/sdl-r"$recipe"-*/prefix; do
    if prefix_is_sound "$existing"; then printf '%s\n' "$existing"; return 0; fi
  done
  fetch_sources
  local key; key=$(versions_key)
  local prefix="$cache_root/$key/prefix"
  prefix_is_sound "$prefix" && { printf '%s\n' "$prefix"; return 0; }
  rm -rf "$prefix"
  build_one libsdl3 "$prefix" -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_WAYLAND_LIBDECOR=ON
  build_one libsdl3-ttf "$prefix" -DSDLTTF_VENDORED=OFF -DSDLTTF_SAMPLES=OFF
  # PNG and JPEG through Debian's libpng and libjpeg-turbo rather than the bundled stb_image,
  # as Debian builds it: those get the distribution's security updates.
  build_one libsdl3-image "$prefix" -DSDLIMAGE_VENDORED=OFF -DSDLIMAGE_BACKEND_STB=OFF -DSDLIMAGE_AVIF=OFF \
    -DSDLIMAGE_JXL=OFF -DSDLIMAGE_TIF=OFF -DSDLIMAGE_SAMPLES=OFF -DSDLIMAGE_TESTS=OFF
  touch "$prefix/.complete"
  printf '%s\n' "$prefix"
}

install_packages
build_sdl | tail -n1
