#!/usr/bin/env bash
# Installs everything Vostrane needs to build and test on Debian 12 (run as root).
# Idempotent: returns in about a second when everything is already there.
set -euo pipefail

packages=(
  cmake make g++
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  mingw-w64-i686-dev mingw-w64-x86-64-dev
  wine wine64 fonts-wine xvfb fonts-ipafont-gothic locales
  libx11-dev libboost-dev googletest libcli11-dev nlohmann-json3-dev
  imagemagick python3
  clang libclang-rt-14-dev
  zip unzip wixl msitools
  # Authenticode signatures of the release's programs and installers, and the tests' throwaway
  # certificates.
  osslsigncode openssl
  # SQLite: Debian's library natively; for the Windows programs its source package, made into one
  # file by its own generators (cmake/debian-sqlite3.sh). Firefox for the tests of its bookmarks.
  libsqlite3-dev dpkg-dev xz-utils tcl firefox-esr
  # The Chromium family's bookmarks natively: read by simdjson (the Windows programs take its
  # single-file form from the source package), their checksums and base64 by OpenSSL's libcrypto.
  libssl-dev libsimdjson-dev
  # Chromium for the tests of its family's bookmarks, driven through its DevTools protocol; protoc
  # reads the sync state it keeps in them, for the tests to judge it by.
  chromium python3-websocket protobuf-compiler
  # The extension's tests make a throwaway key for it, whose public key gives its id.
  openssl
)

# The release is a 32-bit program: its suites run under Debian's 32-bit Wine beside wine64, where
# the kernel runs 32-bit programs at all. Found out by running one: an i386 ELF of 96 bytes whose
# only instructions are exit(42) through int 0x80.
runs_32_bit_programs() {
  local probe status=0
  probe=$(mktemp)
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00'\
'\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00'\
'\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00'\
'\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' \
    >"$probe"
  chmod +x "$probe"
  "$probe" 2>/dev/null || status=$?
  rm -f "$probe"
  [ "$status" -eq 42 ]
}
if runs_32_bit_programs; then
  packages+=(wine32:i386)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "setup: the i386 architecture is missing (run this script as root)" >&2
      exit 1
    fi
    dpkg --add-architecture i386
  fi
else
  echo "setup: this kernel cannot run 32-bit programs (no IA32 emulation): no 32-bit Wine, and" \
    "scripts/test.sh leaves the i686 suites out" >&2
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing[*]} (run this script as root)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine only uses code page 932 when the Japanese locale is generated.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: the ja_JP.UTF-8 locale is missing (run this script as root)" >&2
    exit 1
  fi
  sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi

# cmake/debian-sqlite3.sh takes SQLite's source from Debian's deb-src lists, which a fresh
# machine lacks: the same archives as the binary lists.
if ! apt-cache showsrc sqlite3 2>/dev/null | grep -q '^Package: sqlite3$'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: Debian's source lists are missing (run this script as root)" >&2
    exit 1
  fi
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/vostrane-deb-src.sources
  else
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list \
      > /etc/apt/sources.list.d/vostrane-deb-src.list
  fi
  apt-get update -q
fi
