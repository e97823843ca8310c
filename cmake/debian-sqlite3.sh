#!/usr/bin/env bash
# Makes SQLite's single-file source (sqlite3.c, sqlite3.h) from Debian's own source package, in
# FOLDER, for the trees that cannot link Debian's libsqlite3 (the Windows programs). The source
# package comes through apt's deb-src lists (scripts/setup.sh adds them); its patches are applied
# as Debian applies them. Done once: the trees beside each other share FOLDER.
# Usage: cmake/debian-sqlite3.sh FOLDER
set -euo pipefail
folder=$1
mkdir -p "$folder"
exec 9>"$folder/.lock"
flock 9
[ -s "$folder/sqlite3.c" ] && [ -s "$folder/sqlite3.h" ] && exit 0

work=$(mktemp -d "$folder/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
if ! apt-get source -qq --only-source sqlite3 >apt-source.log 2>&1; then
    cat apt-source.log >&2
    echo "debian-sqlite3.sh: no source package of sqlite3: run scripts/setup.sh as root, which" \
        "adds Debian's deb-src lists" >&2
    exit 1
fi
source_dir=$(find . -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
mkdir amalgamation
cd amalgamation
# Only the generators run here (lemon, mkkeywordhash, tclsh), on the build machine with its own
# compiler, whatever a cross build's CMake handed down: nothing of it is installed.
env -u CFLAGS -u CPPFLAGS -u LDFLAGS CC=cc "../$source_dir/configure" --disable-tcl \
    --disable-readline >configure.log 2>&1 ||
    { cat configure.log >&2; exit 1; }
make -j"$(nproc)" sqlite3.c >make.log 2>&1 || { cat make.log >&2; exit 1; }
# The files a build looks for go last, each whole, so that an interrupted run is made again.
cp "../$source_dir/VERSION" "$folder/"
for file in sqlite3.h sqlite3.c; do
    cp "$file" "$folder/$file.part" && mv "$folder/$file.part" "$folder/$file"
done
echo "debian-sqlite3.sh: SQLite $(cat "$folder/VERSION") from Debian's source package in $folder"
