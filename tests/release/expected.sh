# What the release must be, as its tests expect it, and how they report. Sourced by the
# scripts beside it.

# Every file of a zip's folder, of a package and of an installed copy: both programs, the
# browser extension's native host with its manifests (the Chromium family's and Firefox's), the
# extension packed for the Chromium family with its update manifest and for Firefox, the README
# with the pages it sends users to, the project's licence and the notices of what the programs
# link in.
release_files=(
    LICENSE README.md Vostrane.exe vostrane-cli.exe vostrane-host.exe net.mirel.vostrane.json
    net.mirel.vostrane.firefox.json extension/vostrane.crx extension/updates.xml
    extension/vostrane.xpi
    docs/admin-guide.md docs/browsers.md docs/extension.md
    licenses/Boost.txt licenses/CLI11.txt licenses/GCC-runtime.txt licenses/MinGW-w64.txt
    licenses/nlohmann-json.txt licenses/SQLite.txt licenses/simdjson.txt
)
# Windows Installer knows the product by it: an installed Vostrane is upgraded in place only
# while no version changes it.
upgrade_code={EB216D68-9799-4F51-96B4-BB293035E26B}
# Whom a signed release's certificate names, as the README tells users to check.
publisher="The Vostrane project"
# The release's programs, which a signed release signs.
release_programs() {
    printf '%s\n' "${release_files[@]}" | grep '\.exe$'
}
# The native messaging host's name, and the registry keys under HKLM where each browser looks
# for its manifest: Edge, Chrome and Chromium for $host_name.json, Firefox for its own.
host_name=net.mirel.vostrane
firefox_host_manifest=$host_name.firefox.json
host_registry_keys=(
    "Software\\Google\\Chrome\\NativeMessagingHosts\\$host_name"
    "Software\\Microsoft\\Edge\\NativeMessagingHosts\\$host_name"
    "Software\\Chromium\\NativeMessagingHosts\\$host_name"
    "Software\\Mozilla\\NativeMessagingHosts\\$host_name"
)
# The manifest that the browser of registry key $1 reads.
host_manifest_of() {
    case $1 in
    *\\Mozilla\\*) echo "$firefox_host_manifest" ;;
    *) echo "$host_name.json" ;;
    esac
}

passed=0
failed=0
# check WHAT GOT WANT: one line per check, and for a failure what differs. A failure does not end
# the script: the checks after it still run.
check() {
    if [ "$2" = "$3" ]; then
        echo "ok    $1"
        passed=$((passed + 1))
    else
        echo "FAIL  $1"
        # diff tells a difference by its exit status, which must not end the script.
        { diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") || true; } | sed -n 's/^[<>]/      &/p'
        failed=$((failed + 1))
    fi
}

# The release's files, one a line, in the order `sort` gives, under the folder $1.
release_files_under() {
    printf "$1%s\n" "${release_files[@]}" | LC_ALL=C sort
}

# Every file under folder $1, relative to it, one a line in the order `sort` gives.
files_in() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# Ends the script with the count of checks, failed when one was.
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
