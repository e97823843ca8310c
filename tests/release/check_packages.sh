#!/usr/bin/env bash
# Checks what scripts/release.sh wrote, from the Linux side:
#   tests/release/check_packages.sh DIST VERSION
# the files of dist/ and their sums; each zip holds exactly the release's files, the programs
# in it for their architecture and with no DLL beyond the system's, the extension signed and
# packed from extension/ with the id that its update manifest and the host's manifest name, the
# XPI of extension/ and Firefox's manifest naming the add-on's id;
# each package's tables as msiinfo reads them back, its registration of the host's manifest,
# and its files the zip's, byte for byte. Runs in about three seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=expected.sh
source "$here/expected.sh"

if [ $# -ne 2 ]; then
    echo "usage: $0 DIST VERSION" >&2
    exit 2
fi
dist=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What Windows itself brings: a program that needs any other DLL does not start on a bare
# system (the MinGW runtime's libstdc++-6.dll, libgcc_s_*.dll, libwinpthread-1.dll).
system_dlls=(kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll comctl32.dll ole32.dll
             oleaut32.dll shlwapi.dll msvcrt.dll ntdll.dll bcrypt.dll crypt32.dll)
# Each notice, by a phrase that only the right one holds.
notice_phrases=(
    "Boost.txt:Boost Software License"
    "CLI11.txt:Upstream-Name: CLI11"
    "GCC-runtime.txt:GCC RUNTIME LIBRARY EXCEPTION"
    "MinGW-w64.txt:Upstream-Name: mingw-w64"
    "nlohmann-json.txt:Upstream-Name: nlohmann-json"
    "SQLite.txt:Upstream-Name: sqlite3"
    "simdjson.txt:Source: https://github.com/lemire/simdjson"
)

# A field of the JSON file $1, by its path in Python's terms ("['name']").
json_field() {
    python3 -c 'import json, sys; print(eval("json.load(open(sys.argv[1]))" + sys.argv[2]))' "$1" "$2"
}
# The attribute $2 of the update manifest $1's updatecheck (appid: of its app).
update_attribute() {
    python3 - "$1" "$2" <<'EOF'
import sys
import xml.etree.ElementTree as tree
app = tree.parse(sys.argv[1]).getroot().find("{http://www.google.com/update2/response}app")
check = app.find("{http://www.google.com/update2/response}updatecheck")
print(app.get("appid") if sys.argv[2] == "appid" else check.get(sys.argv[2]))
EOF
}

# The extension and the host's manifest of the zip's folder $1.
check_extension() {
    local files=$1 id
    id=$("$here/crx_id.py" "$files/extension/vostrane.crx" "$work/extension.zip" 2>&1) || id="($id)"
    check "extension/vostrane.crx is a CRX3 whose signature verifies" \
        "$(grep -c -x '[a-p]\{32\}' <<<"$id")" 1
    rm -rf "$work/crx" && unzip -q -d "$work/crx" "$work/extension.zip"
    check "extension/vostrane.crx holds extension/, byte for byte" \
        "$(diff -r "$work/crx" "$root/extension" && echo same)" same
    check "extension/updates.xml names the CRX's id" "$(update_attribute "$files/extension/updates.xml" appid)" \
        "$id"
    check "extension/updates.xml offers the CRX's version" \
        "$(update_attribute "$files/extension/updates.xml" version)" \
        "$(json_field "$root/extension/manifest.json" "['version']")"
    check "extension/updates.xml offers vostrane.crx" \
        "$(update_attribute "$files/extension/updates.xml" codebase | sed 's|.*/||')" vostrane.crx
    local manifest=$files/$host_name.json
    check "$host_name.json is the manifest of the host $host_name" \
        "$(json_field "$manifest" "['name']") $(json_field "$manifest" "['type']") $(json_field "$manifest" "['path']")" \
        "$host_name stdio vostrane-host.exe"
    check "$host_name.json lets only the CRX's extension start the host" \
        "$(json_field "$manifest" "['allowed_origins']")" "['chrome-extension://$id/']"
    rm -rf "$work/xpi" && unzip -q -d "$work/xpi" "$files/extension/vostrane.xpi"
    check "extension/vostrane.xpi holds extension/, byte for byte" \
        "$(diff -r "$work/xpi" "$root/extension" && echo same)" same
    manifest=$files/$firefox_host_manifest
    check "$firefox_host_manifest is Firefox's manifest of the host $host_name" \
        "$(json_field "$manifest" "['name']") $(json_field "$manifest" "['type']") $(json_field "$manifest" "['path']")" \
        "$host_name stdio vostrane-host.exe"
    check "$firefox_host_manifest lets only the add-on start the host" \
        "$(json_field "$manifest" "['allowed_extensions']")" \
        "$(json_field "$root/extension/manifest.json" "['browser_specific_settings']['gecko']['id']" |
           sed "s/.*/['&']/")"
}

# The package $1's registry values under a NativeMessagingHosts key: the registry view its
# component writes (64 or 32), the key under HKLM and the default value.
host_registrations() {
    awk -F '\t' '
        FNR <= 3 { next }
        FNR == NR { view[$1] = int($4 / 256) % 2 ? 64 : 32; next }
        $2 == 2 && $3 ~ /\\NativeMessagingHosts\\/ && $4 == "" { print view[$6] "\tHKLM\\" $3 "\t" $5 }
    ' <(msiinfo export "$1" Component | tr -d '\r') <(msiinfo export "$1" Registry | tr -d '\r') |
        LC_ALL=C sort
}

packages=(Vostrane-"$version"-win32.zip Vostrane-"$version"-win64.zip
          Vostrane-"$version"-x64.msi Vostrane-"$version"-x86.msi)
check "dist/ holds the four packages and their sums" "$(ls "$dist" | LC_ALL=C sort)" \
    "$(printf '%s\n' "${packages[@]}" SHA256SUMS | LC_ALL=C sort)"
check "SHA256SUMS names each package" "$(cut -c 67- "$dist/SHA256SUMS" | LC_ALL=C sort)" \
    "$(printf '%s\n' "${packages[@]}" | LC_ALL=C sort)"
check "each package matches its sum" \
    "$(cd "$dist" && sha256sum --check --quiet SHA256SUMS 2>&1 && echo all match)" "all match"

for build in "win32:pei-i386:x86:Intel:32" "win64:pei-x86-64:x64:x64:64 32"; do
    IFS=: read -r tree format arch template views <<<"$build"
    folder=Vostrane-$version-$tree

    echo "== $folder.zip"
    check "holds exactly the release's files, in $folder/" \
        "$(unzip -Z1 "$dist/$folder.zip" | LC_ALL=C sort)" "$(release_files_under "$folder/")"
    unzip -q -d "$work/$tree" "$dist/$folder.zip"
    files=$work/$tree/$folder
    for program in Vostrane.exe vostrane-cli.exe vostrane-host.exe; do
        check "$program is $format" "$(objdump -f "$files/$program" | sed -n 's/.*file format //p')" \
            "$format"
        check "$program imports no DLL beyond the system's" \
            "$(objdump -p "$files/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
               tr '[:upper:]' '[:lower:]' | grep -v -x -F "${system_dlls[@]/#/-e}" || true)" ""
    done
    for notice in "${notice_phrases[@]}"; do
        check "licenses/${notice%%:*} is the notice of its library" \
            "$(grep -c -F "${notice#*:}" "$files/licenses/${notice%%:*}" | sed 's/^[1-9][0-9]*$/found/')" \
            found
    done
    check_extension "$files"

    msi=$dist/Vostrane-$version-$arch.msi
    echo "== ${msi##*/}"
    property() {
        msiinfo export "$msi" Property | tr -d '\r' | awk -F '\t' -v name="$1" '$1 == name { print $2 }'
    }
    check "ProductName" "$(property ProductName)" Vostrane
    check "ProductVersion" "$(property ProductVersion)" "$version"
    check "UpgradeCode, the same for every version" "$(property UpgradeCode)" "$upgrade_code"
    check "installs per machine (ALLUSERS)" "$(property ALLUSERS)" 1
    check "is for $template" "$(msiinfo suminfo "$msi" | sed -n 's/^Template: \([^;]*\);.*/\1/p')" \
        "$template"
    check "Start menu entry: Vostrane, to the installed Vostrane.exe" \
        "$(msiinfo export "$msi" Shortcut | tr -d '\r' | tail -n +4 | cut -f 2,3,5)" \
        "$(printf 'ProgramMenuFolder\tVostrane\t[INSTALLDIR]Vostrane.exe')"
    # Vostrane.exe keeps one version number from release to release: only an old product
    # removed before the new files come makes sure that the new Vostrane.exe is installed.
    check "an older version is found by the UpgradeCode and removed before the install" \
        "$(msiinfo export "$msi" Upgrade | tr -d '\r' | tail -n +4 |
           awk -F '\t' -v code="$upgrade_code" -v version="$version" \
               '$1 == code && $3 == version && $7 != "" { print "found" }')
$(msiinfo export "$msi" InstallExecuteSequence | tr -d '\r' | tail -n +4 | sort -t $'\t' -k 3 -n |
  cut -f 1 | grep -x -E 'RemoveExistingProducts|InstallInitialize' | head -n 1)" \
        "found
RemoveExistingProducts"
    # Each browser finds the host's manifest in the registry, as a key's default value naming the
    # installed manifest. The x64 package writes both views: a 64-bit computer may run either
    # build of each browser, and each reads its own view first.
    check "registers $host_name.json for Edge, Chrome and Chromium and $firefox_host_manifest for Firefox, in the $views-bit view" \
        "$(host_registrations "$msi")" \
        "$(for view in $views; do
               for key in "${host_registry_keys[@]}"; do
                   printf '%s\tHKLM\\%s\t[INSTALLDIR]%s\n' "$view" "$key" "$(host_manifest_of "$key")"
               done
           done | LC_ALL=C sort)"
    # Where the folder goes is Windows Installer's to say (the installs under Wine show it):
    # msiextract knows no ProgramFiles64Folder.
    msiextract -C "$work/$arch" "$msi" >/dev/null
    check "holds the zip's files, byte for byte, in its Vostrane folder" \
        "$(diff -r "$(find "$work/$arch" -type d -name Vostrane)" "$files" && echo same)" same
done

finish
