#!/usr/bin/env bash
# Writes Vostrane's release into dist/ (or $VOSTRANE_DIST_DIR) from the win32 and win64 trees
# under build/ (or $VOSTRANE_BUILD_DIR), on Debian, after scripts/build.sh:
#   Vostrane-<version>-win32.zip  the i686 Vostrane.exe and vostrane-cli.exe, README.md, the
#                                 pages it sends users to (docs/admin-guide.md, docs/browsers.md),
#                                 LICENSE and licenses/ (the notices of what is linked in)
#   Vostrane-<version>-win64.zip  the same for x86_64
#   Vostrane-<version>-x86.msi    the release's installer, of the same files
#   Vostrane-<version>-x64.msi
#   SHA256SUMS
# The version is the one CMakeLists.txt sets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_BUILD_DIR:-$root/build}
dist=${VOSTRANE_DIST_DIR:-$root/dist}

fail() {
    echo "release.sh: $*" >&2
    exit 1
}

# A value that the tree's configuration wrote down for the release (see CMakeLists.txt).
tree_value() {
    sed -n "s/^$2=//p" "$build/$1/release.txt"
}

# What the programs link in, by the name of its notice, and a file of it that the build took.
linked_in() {
    local compiler=$1
    echo "MinGW-w64 $("$compiler" -print-file-name=libmingw32.a)"
    echo "GCC-runtime $("$compiler" -print-file-name=libstdc++.a)"
    echo "CLI11 /usr/include/CLI/App.hpp"
    echo "nlohmann-json /usr/include/nlohmann/json.hpp"
    echo "Boost /usr/include/boost/format.hpp"
    # The Windows programs' SQLite is made from the source package of this one (see
    # cmake/debian-sqlite3.sh).
    echo "SQLite /usr/include/sqlite3.h"
}

# The notice is the copyright file of the Debian package that installed the file: it carries
# the licence of the version that was built, which a copy kept in the repository would not.
copy_notice() {
    local used=$1 notice=$2 package
    package=$(dpkg-query --search "$(readlink -f "$used")" | head -n 1 | cut -d: -f1) ||
        fail "no Debian package owns $used"
    cp -L "/usr/share/doc/$package/copyright" "$notice"
}

# The release's files for one tree, as the zip holds them and the installer installs them.
stage() {
    local tree=$1 folder=$2 name used
    mkdir -p "$folder/licenses" "$folder/docs"
    cp "$(tree_value "$tree" program)" "$(tree_value "$tree" console_program)" \
        "$root/README.md" "$root/LICENSE" "$folder/"
    cp "$root/docs/admin-guide.md" "$root/docs/browsers.md" "$folder/docs/"
    while read -r name used; do
        copy_notice "$used" "$folder/licenses/$name.txt"
    done < <(linked_in "$(tree_value "$tree" compiler)")
}

for tree in win32 win64; do
    [ -f "$build/$tree/release.txt" ] || fail "no $tree tree in $build: run scripts/build.sh win32 win64"
    # What goes out is what the sources make now.
    cmake --build "$build/$tree" --target Vostrane vostrane-cli >/dev/null
done
version=$(tree_value win32 version)
[ "$(tree_value win64 version)" = "$version" ] ||
    fail "the win32 and win64 trees were configured for different versions: run scripts/build.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in win32:x86 win64:x64; do
    tree=${target%:*} arch=${target#*:}
    folder=Vostrane-$version-$tree
    stage "$tree" "$work/$folder"
    (cd "$work" && zip -q -r -X -D "$work/$folder.zip" "$folder")
    "$root/packaging/msi.sh" "$arch" "$version" "$work/$folder" "$work/Vostrane-$version-$arch.msi"
done
(cd "$work" && sha256sum Vostrane-"$version"-*.zip Vostrane-"$version"-*.msi >SHA256SUMS)

# The old release goes only once the new one is complete.
mkdir -p "$dist"
rm -f "$dist"/Vostrane-*.zip "$dist"/Vostrane-*.msi "$dist/SHA256SUMS"
mv "$work"/*.zip "$work"/*.msi "$work/SHA256SUMS" "$dist/"
ls -l "$dist"
