#!/usr/bin/env bash
# Makes a throwaway certificate authority, a code-signing certificate and a timestamping
# certificate that it issued, for signing a release in the tests: nothing outside the tests
# trusts them.
#   tests/release/throwaway_signer.sh FOLDER
# FOLDER (made, readable only by its owner) then holds
#   ca.pem        the authority's certificate, to verify the signatures against
#   signer.p12    the code-signing certificate with its key, as scripts/release.sh takes it
#   password      the password of signer.p12, a new random one each time
#   tsa.pem       the timestamping certificate and its key, for throwaway_tsa.py
#   tsa.key
# The certificates are valid for a week from now. Takes about half a second.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=expected.sh
source "$here/expected.sh"

if [ $# -ne 1 ]; then
    echo "usage: $0 FOLDER" >&2
    exit 2
fi
folder=$1

mkdir -p "$folder"
chmod 700 "$folder"
cd "$folder"
umask 077
openssl rand -hex 16 >password
openssl req -x509 -newkey rsa:2048 -noenc -keyout ca.key -out ca.pem -days 7 \
    -subj "/CN=Vostrane throwaway test CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    2>/dev/null
openssl req -new -newkey rsa:2048 -noenc -keyout signer.key -out signer.csr \
    -subj "/CN=$publisher" 2>/dev/null
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -set_serial "0x$(openssl rand -hex 8)" \
    -days 7 -out signer.pem 2>/dev/null \
    -extfile <(printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature \
                   extendedKeyUsage=codeSigning)
openssl req -new -newkey rsa:2048 -noenc -keyout tsa.key -out tsa.csr \
    -subj "/CN=Vostrane throwaway test TSA" 2>/dev/null
openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial "0x$(openssl rand -hex 8)" \
    -days 7 -out tsa.pem 2>/dev/null \
    -extfile <(printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature \
                   extendedKeyUsage=critical,timeStamping)
openssl pkcs12 -export -inkey signer.key -in signer.pem -name "$publisher" -out signer.p12 \
    -passout file:password
rm ca.key signer.key signer.csr signer.pem tsa.csr
