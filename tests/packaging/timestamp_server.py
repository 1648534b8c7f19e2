#!/usr/bin/env python3
"""A throw-away RFC 3161 timestamp server on 127.0.0.1 for the signing check:
answers each timestamp query with `openssl ts -reply`, signed by the given
TSA certificate, and notes each query's content type in <folder>/queries.

    python3 timestamp_server.py <folder with tsa.pem, tsa.key and ca.pem>

Prints the URL it listens on, then serves until ended.
"""
import http.server
import os
import subprocess
import sys
import tempfile

FOLDER = sys.argv[1]
CONFIG = """[tsa]
default_tsa = throwaway
[throwaway]
serial = {folder}/tsa-serial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        with tempfile.TemporaryDirectory() as work:
            open(os.path.join(work, 'query.tsq'), 'wb').write(query)
            answered = subprocess.run(
                ['openssl', 'ts', '-reply', '-config', os.path.join(FOLDER, 'ts.cnf'),
                 '-queryfile', os.path.join(work, 'query.tsq'), '-signer', os.path.join(FOLDER, 'tsa.pem'),
                 '-inkey', os.path.join(FOLDER, 'tsa.key'), '-chain', os.path.join(FOLDER, 'ca.pem'),
                 '-out', os.path.join(work, 'reply.tsr')], capture_output=True)
            if answered.returncode != 0:
                sys.stderr.write(answered.stderr.decode())
                self.send_error(500)
                return
            reply = open(os.path.join(work, 'reply.tsr'), 'rb').read()
        with open(os.path.join(FOLDER, 'queries'), 'a') as log:
            log.write(self.headers.get('Content-Type', '') + '\n')
        self.send_response(200)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def main():
    open(os.path.join(FOLDER, 'ts.cnf'), 'w').write(CONFIG.format(folder=FOLDER))
    open(os.path.join(FOLDER, 'tsa-serial'), 'w').write('01\n')
    server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
    print(f'http://127.0.0.1:{server.server_port}/', flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
