#!/usr/bin/python3
"""A tiny HTTPS file server for tests.

Serves the files of one folder on 127.0.0.1 (a free port), ignoring the query
string, so /v1/package/LOGSTUDIO?version=0.01 is the file
<root>/v1/package/LOGSTUDIO. The path /slow answers with a large announced
length and trickles bytes until the client goes away, for cancel tests.

The first line on stdout is the port. The server ends when its stdin closes
(its test ends it so, or by ending), or after --lifetime seconds: a backstop
far beyond any test, which ends the server whatever it takes to run.
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse


def make_handler(root):
    root = os.path.realpath(root)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            if path == "/slow":
                self._trickle()
                return
            full = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not full.startswith(root + os.sep) or not os.path.isfile(full):
                self.send_error(404)
                return
            with open(full, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def _trickle(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(100 * 1024 * 1024))
            self.end_headers()
            try:
                for _ in range(2000):
                    self.wfile.write(b"x" * 1024)
                    self.wfile.flush()
                    time.sleep(0.02)
            except (OSError, ssl.SSLError):
                pass
            self.close_connection = True

        def log_message(self, fmt, *args):
            pass

    return Handler


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Refused handshakes are part of the tests; keep stderr quiet.
        pass


def serve_https(handler, cert, key, lifetime, announce=True):
    """Serves `handler` over TLS on 127.0.0.1 (a free port, printed first on
    stdout) until stdin closes or `lifetime` seconds pass."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server(("127.0.0.1", 0), handler)
    # The handshake happens in the request thread, so a stalled client blocks nobody.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)

    if announce:
        print(server.server_address[1], flush=True)

    def wait_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        server.shutdown()

    threading.Thread(target=wait_stdin, daemon=True).start()
    timer = threading.Timer(lifetime, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever(poll_interval=0.1)
    server.server_close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--lifetime", type=float, default=3600.0)
    args = parser.parse_args()
    serve_https(make_handler(args.root), args.cert, args.key, args.lifetime)


if __name__ == "__main__":
    main()
