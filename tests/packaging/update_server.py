#!/usr/bin/env python3
"""A throw-away HTTPS update server on 127.0.0.1 for the updater's test under Wine: serves the files of
<folder>/files with the certificate <folder>/server.pem (key server.key), and records each request's line
and headers in <folder>/requests. How it answers is read from <folder>/mode at each request:

    normal     every file as it is
    hang       the connection is taken and never answered (until the server ends)
    truncate   an installer (*.exe) declares its whole length and the connection closes at half of it

    python3 update_server.py <folder> <port>

Serves until ended; a request outside the folder's files gets 404.
"""
import http.server
import pathlib
import ssl
import sys
import threading

FOLDER = pathlib.Path(sys.argv[1])
PORT = int(sys.argv[2])
FILES = FOLDER / "files"
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with LOG_LOCK, open(FOLDER / "requests", "a") as log:
            log.write(self.requestline + "\n" + "".join(f"  {k}: {v}\n" for k, v in self.headers.items()))
        mode = (FOLDER / "mode").read_text().strip() if (FOLDER / "mode").exists() else "normal"
        if mode == "hang":
            threading.Event().wait()
        name = self.path.split("?")[0].rsplit("/", 1)[-1]
        path = FILES / name
        if not name or not path.is_file():
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = path.read_bytes()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if mode == "truncate" and name.endswith(".exe"):
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(FOLDER / "server.pem", FOLDER / "server.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"https://127.0.0.1:{PORT}/", flush=True)
server.serve_forever()
