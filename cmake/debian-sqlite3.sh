#!/usr/bin/env bash
# Makes SQLite's single-file source (sqlite3.c, sqlite3.h) from Debian's own source package, in
# FOLDER, for the trees that cannot link Debian's libsqlite3 (the Windows programs). Done once:
# the trees beside each other share FOLDER.
# Usage: cmake/debian-sqlite3.sh FOLDER
set -euo pipefail
# shellcheck source=debian-source.sh
source "$(dirname "$0")/debian-source.sh"
debian_source "$1" sqlite3 sqlite3.c sqlite3.h
mkdir amalgamation
cd amalgamation
# Only the generators run here (lemon, mkkeywordhash, tclsh), on the build machine with its own
# compiler, whatever a cross build's CMake handed down: nothing of it is installed.
env -u CFLAGS -u CPPFLAGS -u LDFLAGS CC=cc "$source_dir/configure" --disable-tcl \
    --disable-readline >configure.log 2>&1 ||
    { cat configure.log >&2; exit 1; }
make -j"$(nproc)" sqlite3.c >make.log 2>&1 || { cat make.log >&2; exit 1; }
place_files "$source_dir/VERSION" sqlite3.h sqlite3.c
echo "debian-sqlite3.sh: SQLite $(cat "$folder/VERSION") from Debian's source package in $folder"
