#!/usr/bin/env bash
# Takes simdjson's single-file form (simdjson.h, simdjson.cpp) from Debian's own source package,
# into FOLDER, for the trees that cannot link Debian's libsimdjson (the Windows programs). The
# source package comes through apt's deb-src lists (scripts/setup.sh adds them), its patches
# applied as Debian applies them. Done once: the trees beside each other share FOLDER.
# Usage: cmake/debian-simdjson.sh FOLDER
set -euo pipefail
folder=$1
mkdir -p "$folder"
exec 9>"$folder/.lock"
flock 9
[ -s "$folder/simdjson.h" ] && [ -s "$folder/simdjson.cpp" ] && exit 0

work=$(mktemp -d "$folder/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
if ! apt-get source -qq --only-source simdjson >apt-source.log 2>&1; then
    cat apt-source.log >&2
    echo "debian-simdjson.sh: no source package of simdjson: run scripts/setup.sh as root, which" \
        "adds Debian's deb-src lists" >&2
    exit 1
fi
source_dir=$(find . -mindepth 1 -maxdepth 1 -type d -name 'simdjson-*' | head -n 1)
# The files a build looks for go last, each whole, so that an interrupted run is made again.
for file in simdjson.h simdjson.cpp; do
    cp "$source_dir/singleheader/$file" "$folder/$file.part" && mv "$folder/$file.part" "$folder/$file"
done
echo "debian-simdjson.sh: simdjson ${source_dir#./simdjson-} from Debian's source package in $folder"
