#!/usr/bin/env bash
# Installs what scripts/release.sh wrote under Wine, silently (msiexec /qn) as a deployment tool
# does, in the running session of scripts/wine/session.sh:
#   tests/release/check_installs.sh DIST VERSION WIN64_TREE [WIN32_TESTS_TREE]
# Each package (x64, then x86): an older version made from the same files, then this one over it,
# in place; the installed vostrane-cli.exe tells its version and the state of the prefix's
# Favorites, the installed vostrane-host.exe serves only the extension its manifest allows, and
# the installed Vostrane.exe opens its window (the end-to-end test of the main window of
# WIN64_TREE or WIN32_TESTS_TREE, run on it). Without WIN32_TESTS_TREE (Wine that runs no 32-bit
# program) the x86 package's programs are not run, only its files checked in place.
# Each install registers the native host's manifest for Edge, Chrome and Chromium in the
# registry views its browsers read. Each uninstall leaves the prefix's C: drive as it was before
# the install, and nothing registered.
# scripts/test.sh gives it a release that signed_release.sh signed: the packages installed and
# the programs run are the signed ones.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=expected.sh
source "$here/expected.sh"

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
    echo "usage: $0 DIST VERSION WIN64_TREE [WIN32_TESTS_TREE]" >&2
    exit 2
fi
dist=$1 version=$2 win64_tree=$3 win32_tests_tree=${4:-}
if ! "$root/scripts/wine/session.sh" status; then
    echo "check_installs.sh: no Wine session: run scripts/wine/session.sh start" >&2
    exit 2
fi
eval "$("$root/scripts/wine/session.sh" env)"
wine=$root/scripts/wine/wine-run.sh
drive_c=$WINEPREFIX/drive_c
work=$(mktemp -d)
# A command that fails outside a check ends the script before its count: it says so.
counted=
end() {
    local status=$?
    rm -rf "$work"
    [ -n "$counted" ] || echo "check_installs.sh: stopped by a failing command (exit status" \
        "$status) after $passed passed and $failed failed" >&2
}
trap end EXIT

windows_path() { "$wine" winepath -w "$1" | tr -d '\r'; }
property() {
    msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v name="$2" '$1 == name { print $2 }'
}
# Installs or uninstalls (-i, -x) package $2 without a window; "done" when msiexec succeeded.
msiexec_quietly() {
    "$wine" msiexec "/${1#-}" "$(windows_path "$2")" /qn && echo done
}
# The version that Apps & features shows for a product code, in either registry view.
registered_version() {
    local view
    for view in 'HKLM\Software' 'HKLM\Software\Wow6432Node'; do
        "$wine" reg query "$view\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" \
            /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '$1 == "DisplayVersion" { print $3 }'
    done
}
# Everything on C: but the users' Favorites, which are the user's and the tests', and the
# folder that Windows Installer makes for its own at the first install (what it holds counts).
drive_contents() {
    (cd "$drive_c" && find . -path './users/*/Favorites' -prune -o -path ./windows/Installer \
        -o -print | LC_ALL=C sort)
}
start_menu_entries() {
    find "$drive_c" -path '*/Start Menu/Programs/Vostrane.lnk' | wc -l
}
# The host's manifest that each browser finds under HKLM in the registry view $1 (64, 32): one
# line per key of host_registry_keys, its default value or "none".
host_registrations() {
    local view=$1 key value
    for key in "${host_registry_keys[@]}"; do
        [ "$view" = 64 ] || key=${key/#Software\\/Software\\Wow6432Node\\}
        value=$("$wine" reg query "HKLM\\$key" /ve 2>/dev/null | tr -d '\r' |
                LC_ALL=C sed -n 's/^.*REG_SZ[[:space:]]*//p')
        echo "${value:-none}"
    done
}
# What host_registrations gives when each browser finds the manifest $1 (or "none").
registered_everywhere() {
    local key
    for key in "${host_registry_keys[@]}"; do echo "$1"; done
}
# Uninstalls package $1 and checks that nothing of it is left.
check_uninstall() {
    local msi=$1 before=$2 code
    code=$(property "$msi" ProductCode)
    check "uninstalls silently" "$(msiexec_quietly -x "$msi")" done
    check "leaves C: as it was before the install" "$(drive_contents)" "$before"
    check "leaves nothing in Apps & features" "$(registered_version "$code")" ""
    check "leaves nothing in the registry's Software\\Vostrane" \
        "$("$wine" reg query 'HKLM\Software\Vostrane' >/dev/null 2>&1 ||
           "$wine" reg query 'HKLM\Software\Wow6432Node\Vostrane' >/dev/null 2>&1 || echo gone)" gone
    for view in 64 32; do
        check "leaves no host registered in the $view-bit view" "$(host_registrations $view)" \
            "$(registered_everywhere none)"
    done
}

for tree in win32 win64; do
    unzip -q -d "$work" "$dist/Vostrane-$version-$tree.zip"
done

# What the installed programs of folder $1 (a Windows path) do, worked by the end-to-end test
# program of test tree $2, which is of the same architecture.
check_installed_programs() {
    local folder=$1 test_tree=$2 cli favorites shortcut status host origin
    # The host, started as a browser starts it for an extension: it serves the one its manifest
    # allows, and ends when the browser closes its input; it refuses any other.
    host="$folder\\vostrane-host.exe"
    origin=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["allowed_origins"][0])' \
        "$("$wine" winepath -u "$folder\\$host_name.json")")
    check "vostrane-host.exe serves the extension its manifest allows" \
        "$("$wine" "$host" "$origin" </dev/null >/dev/null 2>&1 && echo served)" served
    check "vostrane-host.exe refuses another extension" \
        "$("$wine" "$host" chrome-extension://abcdefghijklmnopabcdefghijklmnop/ </dev/null >/dev/null 2>&1 ||
           echo refused)" refused
    cli="$folder\\vostrane-cli.exe"
    check "vostrane-cli.exe --version" "$("$wine" "$cli" --version | tr -d '\r')" \
        "vostrane-cli $version"
    favorites=$("$wine" cmd /c 'echo %USERPROFILE%\Favorites' | tr -d '\r')
    shortcut=$("$wine" winepath -u "$favorites")/release-check.url
    mkdir -p "${shortcut%/*}"
    printf '[InternetShortcut]\r\nURL=http://example.com/\r\n' >"$shortcut"
    status=$("$wine" "$cli" status | iconv -f CP932 | tr -d '\r' && echo "exit status 0") || true
    check "vostrane-cli.exe status lists the Favorites' shortcut, not converted" \
        "$(grep -F -x -e "未Mirel化	$favorites\\release-check.url" -e "exit status 0" <<<"$status" ||
           echo "$status")" \
        "未Mirel化	$favorites\\release-check.url
exit status 0"
    rm "$shortcut"
    check "Vostrane.exe opens its window" \
        "$(VOSTRANE_EXE="$folder\\Vostrane.exe" "$wine" \
            "$test_tree/tests/e2e/vostrane_e2e_tests.exe" \
            --gtest_filter='MainWindow.OpensCaptionedAndCentredOnTheWorkAreaWithItsThreeButtons' \
            >"$work/window.log" 2>&1 && echo opened || cat "$work/window.log")" opened
}

# Package ARCH ($1) of the files of zip folder ZIP_TREE ($2), installed into PROGRAM_FILES ($3,
# a folder of C:), over an older version and uninstalled; its programs worked by TEST_TREE ($4)
# unless that is empty; the host registered in the registry views VIEWS ($5: "64 32" or "32").
check_package() {
    local arch=$1 zip_tree=$2 program_files=$3 test_tree=$4 views=$5 before older msi view
    echo "== Vostrane-$version-$arch.msi over an older version"
    before=$(drive_contents)
    older=$work/Vostrane-0.0.0-$arch.msi
    "$root/packaging/msi.sh" "$arch" 0.0.0 "$work/Vostrane-$version-$zip_tree" "$older"
    msi=$dist/Vostrane-$version-$arch.msi
    check "the older version installs silently" "$(msiexec_quietly -i "$older")" done
    check "Apps & features shows the older version" \
        "$(registered_version "$(property "$older" ProductCode)")" 0.0.0
    check "$version installs silently over it" "$(msiexec_quietly -i "$msi")" done
    check "the older version is gone from Apps & features" \
        "$(registered_version "$(property "$older" ProductCode)")" ""
    check "Apps & features shows $version" \
        "$(registered_version "$(property "$msi" ProductCode)")" "$version"
    check "C:\\$program_files\\Vostrane holds the $zip_tree zip's files" \
        "$(diff -r "$drive_c/$program_files/Vostrane" "$work/Vostrane-$version-$zip_tree" &&
           echo same)" same
    check "one Start menu entry" "$(start_menu_entries)" 1
    for view in $views; do
        check "registers the host's manifest for Edge, Chrome and Chromium in the $view-bit view" \
            "$(host_registrations "$view")" \
            "$(registered_everywhere "C:\\$program_files\\Vostrane\\$host_name.json")"
    done
    if [ -n "$test_tree" ]; then
        check_installed_programs "C:\\$program_files\\Vostrane" "$test_tree"
    else
        echo "      (its programs are not run: this Wine runs no 32-bit program)"
    fi
    check_uninstall "$msi" "$before"
}

check_package x64 win64 'Program Files' "$win64_tree" "64 32"
check_package x86 win32 'Program Files (x86)' "$win32_tests_tree" 32

counted=yes
finish
