#!/usr/bin/env bash
# Writes Vostrane's release into dist/ (or $VOSTRANE_DIST_DIR) from the win32 and win64 trees
# under build/ (or $VOSTRANE_BUILD_DIR), on Debian, after scripts/build.sh:
#   Vostrane-<version>-win32.zip  the i686 Vostrane.exe, vostrane-cli.exe and vostrane-host.exe
#                                 with the host's manifests (net.mirel.vostrane.json for the
#                                 Chromium family, net.mirel.vostrane.firefox.json for Firefox),
#                                 the browser extension packed for the Chromium family
#                                 (extension/vostrane.crx) with its update manifest
#                                 (extension/updates.xml) and for Firefox (extension/vostrane.xpi,
#                                 unsigned), README.md, the pages it sends
#                                 users to (docs/admin-guide.md, docs/browsers.md,
#                                 docs/extension.md), LICENSE and licenses/ (the notices of what
#                                 is linked in)
#   Vostrane-<version>-win64.zip  the same for x86_64
#   Vostrane-<version>-x86.msi    the release's installer, of the same files
#   Vostrane-<version>-x64.msi
#   SHA256SUMS                    made last, over the signed files
# The version is the one CMakeLists.txt sets.
#
# Signing (Authenticode, SHA-256, with osslsigncode): every program of both architectures is
# signed before it goes into the zips and the installers, then each installer. Settings:
#   VOSTRANE_SIGN_PKCS12          the PKCS#12 file of the code-signing certificate and its key;
#                                 without it the release is built unsigned
#   VOSTRANE_SIGN_PASSWORD_FILE   a file whose first line is its password, or else
#   VOSTRANE_SIGN_PASSWORD        the password itself (it reaches no command line and no child's
#                                 environment)
#   VOSTRANE_SIGN_TIMESTAMP_URL   an RFC 3161 timestamp server; without one the signatures are
#                                 valid only as long as the certificate is
# The extension is signed with the release's key, VOSTRANE_EXTENSION_KEY (an RSA private key in
# PEM, kept outside the repository): its id follows from the key, so every release must be
# signed with the same one. Without it a throwaway key is made, and the script says so.
# VOSTRANE_EXTENSION_URL is the folder, as a URL, from which the browsers fetch updates.xml and
# vostrane.crx; by default the folder where the x64 MSI installs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSTRANE_BUILD_DIR:-$root/build}
dist=${VOSTRANE_DIST_DIR:-$root/dist}
extension_url=${VOSTRANE_EXTENSION_URL:-file:///C:/Program%20Files/Vostrane/extension/}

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
    # And simdjson's from the source package of this one (see cmake/debian-simdjson.sh).
    echo "simdjson /usr/include/simdjson.h"
}

# The notice is the copyright file of the Debian package that installed the file: it carries
# the licence of the version that was built, which a copy kept in the repository would not.
copy_notice() {
    local used=$1 notice=$2 package
    package=$(dpkg-query --search "$(readlink -f "$used")" | head -n 1 | cut -d: -f1) ||
        fail "no Debian package owns $used"
    cp -L "/usr/share/doc/$package/copyright" "$notice"
}

# Signing, as the settings above say; signer is empty for an unsigned release.
signer=${VOSTRANE_SIGN_PKCS12:-}
password_file=${VOSTRANE_SIGN_PASSWORD_FILE:-}
password=${VOSTRANE_SIGN_PASSWORD:-}
export -n VOSTRANE_SIGN_PASSWORD
timestamp_url=${VOSTRANE_SIGN_TIMESTAMP_URL:-}

# The signing key's password, for a descriptor that openssl and osslsigncode read it from:
# it never goes on their command lines.
signing_password() {
    if [ -n "$password_file" ]; then
        cat "$password_file"
    else
        printf '%s' "$password"
    fi
}

# The signing certificate's subject, a name a line ("    commonName = ..."), and the end of its
# validity ("notAfter=..."). Reading them proves the password right before anything is built.
# Files exported for older Windows are encrypted with ciphers that OpenSSL 3 keeps in its
# legacy provider.
signer_certificate() {
    local legacy
    for legacy in "" -legacy; do
        # shellcheck disable=SC2086
        openssl pkcs12 $legacy -in "$signer" -passin fd:3 -nokeys -clcerts 3< <(signing_password) \
            2>/dev/null |
            openssl x509 -noout -subject -enddate -nameopt utf8,sep_multiline,lname,space_eq \
                2>/dev/null && return 0
    done
    fail "cannot read the certificate of $signer: wrong password, or not a PKCS#12 file"
}

# Signs file $1 in place; $2 is what the signature calls it (Windows shows it when the file
# asks for consent, as the installers do).
sign() {
    local file=$1 timestamp=()
    [ -z "$timestamp_url" ] || timestamp=(-ts "$timestamp_url")
    osslsigncode sign -pkcs12 "$signer" -readpass /dev/fd/3 -h sha256 -n "$2" "${timestamp[@]}" \
        -in "$file" -out "$file.signed" 3< <(signing_password) >"$work/sign.log" 2>&1 || {
        cat "$work/sign.log" >&2
        fail "could not sign $file"
    }
    mv "$file.signed" "$file"
}
# --- The browser extension and its native host ---------------------------------------------

# The extension's id: the first 32 hex digits of the SHA-256 of its public key (DER), each
# digit 0-f written as a letter a-p.
extension_id() {
    openssl pkey -in "$1" -pubout -outform DER | sha256sum | cut -c 1-32 | tr 0-9a-f a-p
}

# Packs extension/ into $2/vostrane.crx (CRX3), signed with the key $1, as the browser itself
# packs an extension.
pack_extension() {
    local key=$1 out=$2 sandbox=()
    [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
    rm -rf "$out/pack" && mkdir -p "$out/pack"
    cp -R "$root/extension" "$out/pack/vostrane"
    chromium "${sandbox[@]}" --headless=new --user-data-dir="$out/pack/profile" \
        --pack-extension="$out/pack/vostrane" --pack-extension-key="$key" >"$out/pack/log" 2>&1 ||
        fail "chromium could not pack extension/: $(cat "$out/pack/log")"
    [ -s "$out/pack/vostrane.crx" ] || fail "chromium packed no extension: $(cat "$out/pack/log")"
    mv "$out/pack/vostrane.crx" "$out/vostrane.crx"
    chmod 644 "$out/vostrane.crx"
    # A helper process of the browser may still be writing into its profile for a moment after
    # the browser has ended.
    local _
    for _ in $(seq 50); do
        rm -rf "$out/pack" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "cannot remove the browser's profile $out/pack"
}

# The update manifest through which the browsers' force-install policy finds the CRX.
write_update_manifest() {
    local id=$1 version=$2 out=$3
    cat >"$out" <<EOF
<?xml version='1.0' encoding='UTF-8'?>
<gupdate xmlns='http://www.google.com/update2/response' protocol='2.0'>
  <app appid='$id'>
    <updatecheck codebase='${extension_url}vostrane.crx' version='$version' />
  </app>
</gupdate>
EOF
}

# A manifest of the native messaging host, beside the host: the browsers start the host only for
# what it allows, KEY ($1: allowed_origins for the Chromium family, allowed_extensions for
# Firefox) naming ALLOWED ($2), in OUT ($3). On Windows both families take the path relative to
# the manifest's folder.
write_host_manifest() {
    local key=$1 allowed=$2 out=$3
    cat >"$out" <<EOF
{
  "name": "net.mirel.vostrane",
  "description": "Vostrane: routes bookmarks through the Mirel network",
  "path": "vostrane-host.exe",
  "type": "stdio",
  "$key": ["$allowed"]
}
EOF
}

# extension/ as Firefox takes it: an XPI, the zip of its files, in $1/vostrane.xpi. Mozilla's
# add-on service alone signs for a release Firefox (docs/extension.md): the release ships it
# unsigned, for an ESR whose policy turns the signature check off.
pack_xpi() {
    rm -f "$1/vostrane.xpi"
    (cd "$root/extension" && zip -q -r -X -D "$1/vostrane.xpi" .)
}

# The CRX, its update manifest, the XPI and the host's manifests, once for both architectures,
# in $1.
make_extension() {
    local out=$1 key=${VOSTRANE_EXTENSION_KEY:-} id version addon_id
    # The URL goes into the update manifest's XML as it is.
    case $extension_url in
    */) ;;
    *) fail "VOSTRANE_EXTENSION_URL must name a folder, ending in /: $extension_url" ;;
    esac
    case $extension_url in
    *[\'\"\<\>\&[:space:]]*) fail "VOSTRANE_EXTENSION_URL holds a character to escape: $extension_url" ;;
    esac
    mkdir -p "$out"
    if [ -z "$key" ]; then
        key=$out/throwaway-key.pem
        openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$key" 2>/dev/null
        echo "release.sh: no VOSTRANE_EXTENSION_KEY: the extension is signed with a throwaway key, its id $(extension_id "$key") is not the release's" >&2
    fi
    [ -r "$key" ] || fail "cannot read the extension's key $key"
    key=$(readlink -f "$key")
    id=$(extension_id "$key" 2>/dev/null) && [ -n "$id" ] || fail "$key is no private key"
    version=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["version"])' \
        "$root/extension/manifest.json") || fail "extension/manifest.json names no version"
    pack_extension "$key" "$out"
    rm -f "$out/throwaway-key.pem"
    write_update_manifest "$id" "$version" "$out/updates.xml"
    write_host_manifest allowed_origins "chrome-extension://$id/" "$out/net.mirel.vostrane.json"
    addon_id=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["browser_specific_settings"]["gecko"]["id"])' \
        "$root/extension/manifest.json") || fail "extension/manifest.json names no add-on id for Firefox"
    pack_xpi "$out"
    write_host_manifest allowed_extensions "$addon_id" "$out/net.mirel.vostrane.firefox.json"
}

# --------------------------------------------------------------------------------------------

# The release's files for one tree, as the zip holds them and the installer installs them.
stage() {
    local tree=$1 folder=$2 name used
    mkdir -p "$folder/licenses" "$folder/docs" "$folder/extension"
    cp "$(tree_value "$tree" program)" "$(tree_value "$tree" console_program)" \
        "$(tree_value "$tree" host_program)" "$extension/net.mirel.vostrane.json" \
        "$extension/net.mirel.vostrane.firefox.json" "$root/README.md" "$root/LICENSE" "$folder/"
    cp "$extension/vostrane.crx" "$extension/updates.xml" "$extension/vostrane.xpi" \
        "$folder/extension/"
    cp "$root/docs/admin-guide.md" "$root/docs/browsers.md" "$root/docs/extension.md" \
        "$folder/docs/"
    while read -r name used; do
        copy_notice "$used" "$folder/licenses/$name.txt"
    done < <(linked_in "$(tree_value "$tree" compiler)")
}

if [ -n "$signer" ]; then
    [ -f "$signer" ] || fail "no certificate at $signer (VOSTRANE_SIGN_PKCS12)"
    [ -n "$password_file" ] || [ -n "$password" ] ||
        fail "the password of $signer is missing: VOSTRANE_SIGN_PASSWORD_FILE or VOSTRANE_SIGN_PASSWORD"
    [ -z "$password_file" ] || [ -r "$password_file" ] ||
        fail "cannot read the password file $password_file (VOSTRANE_SIGN_PASSWORD_FILE)"
    certificate=$(signer_certificate)
    publisher=$(sed -n 's/^ *commonName = //p' <<<"$certificate" | tail -n 1)
    valid_until=$(sed -n 's/^notAfter=//p' <<<"$certificate")
    echo "release.sh: signing for \"$publisher\" with SHA-256 (certificate valid until $valid_until)"
    if [ -n "$timestamp_url" ]; then
        echo "release.sh: timestamps from $timestamp_url"
    else
        echo "release.sh: no timestamp server (VOSTRANE_SIGN_TIMESTAMP_URL): the signatures end with the certificate, $valid_until"
    fi
else
    echo "release.sh: unsigned: no certificate given (VOSTRANE_SIGN_PKCS12)"
fi

for tree in win32 win64; do
    [ -f "$build/$tree/release.txt" ] || fail "no $tree tree in $build: run scripts/build.sh win32 win64"
    # What goes out is what the sources make now.
    cmake --build "$build/$tree" --target Vostrane vostrane-cli vostrane-host >/dev/null
done
version=$(tree_value win32 version)
[ "$(tree_value win64 version)" = "$version" ] ||
    fail "the win32 and win64 trees were configured for different versions: run scripts/build.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
extension=$work/extension
make_extension "$extension"
for target in win32:x86 win64:x64; do
    tree=${target%:*} arch=${target#*:}
    folder=Vostrane-$version-$tree
    stage "$tree" "$work/$folder"
    if [ -n "$signer" ]; then
        # Every program that the release ships, whichever the stage put in.
        while IFS= read -r -d '' program; do
            sign "$program" Vostrane
        done < <(find "$work/$folder" -type f -name '*.exe' -print0)
    fi
    (cd "$work" && zip -q -r -X -D "$work/$folder.zip" "$folder")
    "$root/packaging/msi.sh" "$arch" "$version" "$work/$folder" "$work/Vostrane-$version-$arch.msi"
    [ -z "$signer" ] || sign "$work/Vostrane-$version-$arch.msi" "Vostrane $version"
done
(cd "$work" && sha256sum Vostrane-"$version"-*.zip Vostrane-"$version"-*.msi >SHA256SUMS)

# The old release goes only once the new one is complete.
mkdir -p "$dist"
rm -f "$dist"/Vostrane-*.zip "$dist"/Vostrane-*.msi "$dist/SHA256SUMS"
mv "$work"/*.zip "$work"/*.msi "$work/SHA256SUMS" "$dist/"
ls -l "$dist"
