#!/usr/bin/env python3
"""An RFC 3161 timestamp server for the release tests, with the throwaway timestamping
certificate that throwaway_signer.sh made:

    tests/release/throwaway_tsa.py FOLDER

It listens on 127.0.0.1 at a free port, which it prints on the first line, and answers every
request with `openssl ts -reply` until it is ended."""

import http.server
import pathlib
import subprocess
import sys

folder = pathlib.Path(sys.argv[1]).resolve()
(folder / "tsa.cnf").write_text(
    """[tsa]
default_tsa = throwaway
[throwaway]
serial = tsa.serial
signer_digest = sha256
default_policy = 1.3.6.1.4.1.0.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
"""
)
(folder / "tsa.serial").write_text("01\n")


class TimestampRequests(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        answer = subprocess.run(
            ["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "/dev/stdin",
             "-inkey", "tsa.key", "-signer", "tsa.pem", "-chain", "ca.pem"],
            input=query, capture_output=True, cwd=folder)
        if answer.returncode != 0:
            sys.stderr.write(answer.stderr.decode(errors="replace"))
            self.send_error(500)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(answer.stdout)))
        self.end_headers()
        self.wfile.write(answer.stdout)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimestampRequests)
print(server.server_port, flush=True)
server.serve_forever()
