#!/usr/bin/env bash
# Takes simdjson's single-file form (simdjson.h, simdjson.cpp) from Debian's own source package,
# into FOLDER, for the trees that cannot link Debian's libsimdjson (the Windows programs). Done
# once: the trees beside each other share FOLDER.
# Usage: cmake/debian-simdjson.sh FOLDER
set -euo pipefail
# shellcheck source=debian-source.sh
source "$(dirname "$0")/debian-source.sh"
debian_source "$1" simdjson simdjson.h simdjson.cpp
place_files "$source_dir/singleheader/simdjson.h" "$source_dir/singleheader/simdjson.cpp"
echo "debian-simdjson.sh: simdjson ${source_dir##*/simdjson-} from Debian's source package in $folder"
