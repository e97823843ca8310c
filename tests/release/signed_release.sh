#!/usr/bin/env bash
# Makes the release with scripts/release.sh, signed by a throwaway certificate and timestamped
# by a throwaway timestamp server, into DIST and checks it: every signature verifies against
# the throwaway authority (check_signatures.sh), and the key's password, given in the
# environment, reached no program's command line or environment and nothing that release.sh
# printed.
#   tests/release/signed_release.sh DIST VERSION
# What is then in DIST is what check_packages.sh and check_installs.sh check. About two
# seconds beyond the release itself.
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
tsa_pid=
trap '[ -z "$tsa_pid" ] || kill "$tsa_pid"; rm -rf "$work"' EXIT

"$here/throwaway_signer.sh" "$work/signer"
coproc TSA { exec python3 "$here/throwaway_tsa.py" "$work/signer"; }
tsa_pid=$TSA_PID
read -r tsa_port <&"${TSA[0]}"
# The programs that take the password stand behind ones that write down their command lines
# and environments.
mkdir "$work/bin"
for program in openssl osslsigncode; do
    cat >"$work/bin/$program" <<EOF
#!/bin/sh
printf '%s\n' "$program \$*" >>"$work/command-lines"
env >>"$work/environments"
exec $(command -v "$program") "\$@"
EOF
    chmod +x "$work/bin/$program"
done

password=$(cat "$work/signer/password")
PATH=$work/bin:$PATH VOSTRANE_DIST_DIR=$dist VOSTRANE_SIGN_PKCS12=$work/signer/signer.p12 \
    VOSTRANE_SIGN_PASSWORD=$password VOSTRANE_SIGN_TIMESTAMP_URL=http://127.0.0.1:$tsa_port/ \
    "$root/scripts/release.sh" 2>&1 | tee "$work/release.log"

echo "== the key's password"
check "release.sh signed with osslsigncode" \
    "$(grep -c '^osslsigncode sign ' "$work/command-lines" | sed 's/^[1-9][0-9]*$/it did/')" "it did"
check "is on no command line" "$(grep -c -F -e "$password" "$work/command-lines" || true)" 0
check "is in no program's environment" "$(grep -c -F -e "$password" "$work/environments" || true)" 0
check "is not in what release.sh printed" "$(grep -c -F -e "$password" "$work/release.log" || true)" 0
"$here/check_signatures.sh" "$dist" "$version" "$work/signer/ca.pem" || failed=$((failed + 1))
finish
