#!/usr/bin/env python3
"""Serves a folder over HTTPS on 127.0.0.1, for the package test's apt repository.

usage: https_server.py FOLDER PORT CERTIFICATE KEY

Prints "ready" once it listens; each request's line goes to standard error.
Files are read at each request, so the test can swap what the folder holds,
and every answer is a whole file: a client's If-Modified-Since is ignored, as a
server replaying an old file would ignore it.
"""
import functools
import http.server
import ssl
import sys


class WholeFiles(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        del self.headers["If-Modified-Since"]
        return super().send_head()


def main():
    folder, port, certificate, key = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    handler = functools.partial(WholeFiles, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
