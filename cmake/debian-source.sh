# shellcheck shell=bash
# What the scripts that take a library from Debian's own source package share (debian-*.sh), for
# the trees that cannot link Debian's build of it (the Windows programs). The source package
# comes through apt's deb-src lists (scripts/setup.sh adds them), its patches applied as Debian
# applies them. Sourced, not run.

# debian_source FOLDER PACKAGE FILE...: takes FOLDER for this run alone (the trees beside each
# other share it) and ends the script at once when every FILE is in it already; else fetches
# PACKAGE's source package into a folder of the run's own, goes into it and sets source_dir to
# the unpacked source.
debian_source() {
    folder=$1
    local package=$2 file complete=yes
    shift 2
    mkdir -p "$folder"
    exec 9>"$folder/.lock"
    flock 9
    for file; do [ -s "$folder/$file" ] || complete=; done
    [ -z "$complete" ] || exit 0

    work=$(mktemp -d "$folder/work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cd "$work"
    if ! apt-get source -qq --only-source "$package" >apt-source.log 2>&1; then
        cat apt-source.log >&2
        echo "${0##*/}: no source package of $package: run scripts/setup.sh as root, which adds" \
            "Debian's deb-src lists" >&2
        exit 1
    fi
    source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
}

# place_files FILE...: each file into FOLDER, whole, and last, so that an interrupted run is made
# again.
place_files() {
    local file
    for file; do
        cp "$file" "$folder/${file##*/}.part" && mv "$folder/${file##*/}.part" "$folder/${file##*/}"
    done
}
