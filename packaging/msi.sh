#!/usr/bin/env bash
# Builds the Windows Installer package of one architecture with wixl (Debian's msitools):
#   packaging/msi.sh x86|x64 VERSION FOLDER OUTPUT.msi
# Every file of FOLDER is installed into Program Files\Vostrane, as it lies in FOLDER (files
# directly in it first, then one level of subfolders). scripts/release.sh makes the release's
# packages with it; the release tests make an older version with it to upgrade from.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ $# -ne 4 ]; then
    echo "usage: $0 x86|x64 VERSION FOLDER OUTPUT.msi" >&2
    exit 2
fi
arch=$1 version=$2 folder=$3 output=$4
case $arch in
x86) win64=no ;;
x64) win64=yes ;;
*) echo "msi.sh: unknown architecture '$arch' (x86 or x64)" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wixl takes a file's source path only relative to the descriptor that names it, so the list
# of files is made where a link to FOLDER is.
ln -s "$(cd "$folder" && pwd)" "$work/files"
(
    cd "$work"
    # wixl-heat gives each run of files in one folder a Directory of its own: files of the
    # same folder must come together.
    { find files/ -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort
      find files/ -mindepth 2 -type f | LC_ALL=C sort; } |
        wixl-heat --prefix files/ --directory-ref INSTALLDIR --component-group ReleaseFiles \
            --var var.ReleaseFiles --win64 >files.wxs
)
wixl --arch "$arch" -D Version="$version" -D Win64="$win64" -D ReleaseFiles=files \
    -o "$work/package.msi" "$here/vostrane.wxs" "$work/files.wxs"
mv "$work/package.msi" "$output"
