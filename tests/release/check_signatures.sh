#!/usr/bin/env bash
# Checks the signatures of a release that scripts/release.sh signed, from the Linux side:
#   tests/release/check_signatures.sh DIST VERSION CA.pem
# Each program of each zip, each package and each program that a package installs carries an
# Authenticode signature (SHA-256) of the publisher's certificate with a timestamp, and both
# verify against the authority CA.pem alone; a program or a package changed after signing no
# longer verifies.
# Runs in about two seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=expected.sh
source "$here/expected.sh"

if [ $# -ne 3 ]; then
    echo "usage: $0 DIST VERSION CA.pem" >&2
    exit 2
fi
dist=$1 version=$2 ca=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What osslsigncode finds of file $1's signature: its digest, its signer and whether its
# timestamp verified when it verifies against CA.pem, else "does not verify".
signature() {
    local report digest signer timestamp=", no timestamp"
    if report=$(osslsigncode verify -CAfile "$ca" -TSA-CAfile "$ca" -in "$1" 2>&1); then
        digest=$(sed -n 's/^Message digest algorithm *: *//p' <<<"$report" | head -n 1)
        signer=$(awk '/^Signer.s certificate:/ { found = 1 }
                      found && /Subject:/ { sub(/.*Subject: */, ""); print; exit }' <<<"$report")
        ! grep -q '^Timestamp Server Signature verification: ok' <<<"$report" ||
            timestamp=", timestamped"
        echo "verifies: $digest, signed by $signer$timestamp"
    else
        echo "does not verify"
    fi
}
signed="verifies: SHA256, signed by /CN=$publisher, timestamped"

mapfile -t programs < <(release_programs)
for tree in win32 win64; do
    folder=Vostrane-$version-$tree
    echo "== $folder.zip"
    unzip -q -d "$work/zip" "$dist/$folder.zip"
    for program in "${programs[@]}"; do
        check "$program is signed" "$(signature "$work/zip/$folder/$program")" "$signed"
    done
done
for arch in x86 x64; do
    msi=Vostrane-$version-$arch.msi
    echo "== $msi"
    check "is signed" "$(signature "$dist/$msi")" "$signed"
    msiextract -C "$work/$arch" "$dist/$msi" >/dev/null
    for program in "${programs[@]}"; do
        check "installs $program signed" \
            "$(signature "$(find "$work/$arch" -type f -path "*/Vostrane/$program")")" "$signed"
    done
done

echo "== changed after signing"
# The caching network's domain changed in the program, as a copy redirected elsewhere would be.
changed=$work/Vostrane.exe
cp "$work/zip/Vostrane-$version-win64/Vostrane.exe" "$changed"
offset=$(grep -o -b -a -m 1 'mirel\.net' "$changed" | cut -d: -f1)
printf x | dd of="$changed" bs=1 seek="$((offset + 4))" conv=notrunc status=none
check "a program with its domain changed does not verify" "$(signature "$changed")" \
    "does not verify"
# A property changed in the package, as a table editor does, which leaves the signature in.
changed=$work/changed.msi
cp "$dist/Vostrane-$version-x64.msi" "$changed"
msibuild "$changed" -q "UPDATE Property SET Value = '0' WHERE Property = 'ARPNOMODIFY'"
check "a package with a property changed does not verify" "$(signature "$changed")" \
    "does not verify"

finish
