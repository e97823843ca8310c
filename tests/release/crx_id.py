#!/usr/bin/env python3
"""Checks a CRX3 file as the browser does before it installs one, and prints its extension id:

    tests/release/crx_id.py FILE.crx ARCHIVE.zip

The header (crx3.proto, read with protoc) must hold an RSA proof whose key is the one the id
names, and that proof's signature must verify (openssl) over the signed header data and the
archive. The archive is written to ARCHIVE.zip. Exits 1, saying why, when anything is amiss.
"""

import codecs
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile

PROTO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "crx3.proto")
# What the signature covers, before the signed header data's length and bytes, then the archive.
SIGNED_PREFIX = b"CRX3 SignedData\x00"


def fail(message):
    sys.exit("crx_id.py: " + message)


def decode(message_type, data):
    """The fields of a message as protoc's text format gives them: (name, bytes) for each field
    of bytes, in order, at whatever depth."""
    text = subprocess.run(
        ["protoc", "--proto_path=" + os.path.dirname(PROTO), "--decode=" + message_type,
         os.path.basename(PROTO)], input=data, capture_output=True, check=True).stdout
    fields = []
    for line in text.decode("ascii").splitlines():
        match = re.fullmatch(r'\s*(\w+): "(.*)"', line)
        if match:
            fields.append((match.group(1), codecs.escape_decode(match.group(2).encode())[0]))
    return fields


def extension_id(key):
    return "".join(chr(ord("a") + int(digit, 16)) for digit in hashlib.sha256(key).hexdigest()[:32])


def main():
    crx, archive_path = sys.argv[1:3]
    with open(crx, "rb") as file:
        data = file.read()
    if data[:4] != b"Cr24" or len(data) < 12:
        fail("not a CRX file")
    version, header_size = struct.unpack("<II", data[4:12])
    if version != 3:
        fail("CRX version %d, not 3" % version)
    header, archive = data[12:12 + header_size], data[12 + header_size:]
    fields = decode("CrxFileHeader", header)
    signed = [value for name, value in fields if name == "signed_header_data"]
    if len(signed) != 1:
        fail("no signed header data")
    crx_ids = [value for name, value in decode("SignedData", signed[0]) if name == "crx_id"]
    if len(crx_ids) != 1 or len(crx_ids[0]) != 16:
        fail("no id in the signed header data")
    # public_key and signature come in pairs, each proof's key first.
    proofs = [(fields[i][1], fields[i + 1][1]) for i in range(len(fields) - 1)
              if fields[i][0] == "public_key" and fields[i + 1][0] == "signature"]
    keys = [proof for proof in proofs if hashlib.sha256(proof[0]).digest()[:16] == crx_ids[0]]
    if not keys:
        fail("no proof is made with the key that the id names")
    key, signature = keys[0]
    with tempfile.TemporaryDirectory() as work:
        paths = {name: os.path.join(work, name) for name in ("key.der", "signature", "signed")}
        for name, content in (("key.der", key), ("signature", signature),
                              ("signed", SIGNED_PREFIX + struct.pack("<I", len(signed[0])) +
                               signed[0] + archive)):
            with open(paths[name], "wb") as file:
                file.write(content)
        verified = subprocess.run(
            ["openssl", "dgst", "-sha256", "-keyform", "DER", "-verify", paths["key.der"],
             "-signature", paths["signature"], paths["signed"]], capture_output=True)
        if verified.returncode != 0:
            fail("the signature does not verify: " + verified.stdout.decode(errors="replace"))
    with open(archive_path, "wb") as file:
        file.write(archive)
    print(extension_id(key))


if __name__ == "__main__":
    main()
