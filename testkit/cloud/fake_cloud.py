#!/usr/bin/python3
"""Fake cloud account and MQTT-auth service over HTTPS for the cloud client tests.

Listens on 127.0.0.1 (a free port, printed as the first line on stdout) and
ends when its stdin closes or after --lifetime seconds. The configuration file
is read again for every request; its keys (all optional):

  users:   {name: {"password": p, "jwt": t, "data": {...}}}  login accounts; an
           account without "data" logs in without a data member
  devices: [ {...}, ... ]        the "data" array of the device-list reply
  owner:   text                  owner given to devices added by POST /v1/devices
  add_refuse: text               POST /v1/devices refuses with this message
  auth:    {"status": 200, "token": t, "host": h, "port": n, "port_text": bool}
           reply of POST /v1/userLogin (port sent as a JSON text when
           port_text is true); the user name and password must match a user
  files:   {path (query ignored): {"status": 200, "body": text, "mode": "length"|"chunked"|"close"}}
  raw:     {path: {"status": n, "body": text}}  a fixed reply for that path
  hold:    {path: file}          the reply to that path (without its query) waits
           until the file exists, so a test can look at the client while its
           request is under way
  shaped:  {path: {...}}          a reply that misbehaves on the wire (path without
           its query); keys: "status" (200), "body" (text), "length" (the
           Content-Length announced, default the body's), "byte_delay" (seconds
           between body bytes: a trickle, padded with blanks up to "length"),
           "flood" (true: the body is sent as fast as the client takes it, up to
           "length" bytes), "close_after" (bytes of the body sent before the
           connection is closed)

Every request is appended to --log as one JSON line: method, path, cookie,
host, body.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse

# The TLS serving loop is shared with the file server one folder up.
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from https_server import serve_https  # noqa: E402


def make_handler(config_path, log_path):
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def config(self):
            with open(config_path, encoding="utf-8") as f:
                return json.load(f)

        def record(self, body):
            entry = {
                "method": self.command,
                "path": self.path,
                "cookie": self.headers.get("Cookie"),
                "host": self.headers.get("Host"),
                "body": body.decode("utf-8", "replace"),
            }
            with log_lock, open(log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

        def reply(self, status, obj=None, text=None):
            data = (text if text is not None else json.dumps(obj)).encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def jwt_ok(self, cfg):
            cookie = self.headers.get("Cookie") or ""
            tokens = {u.get("jwt") for u in cfg.get("users", {}).values()}
            return cookie.startswith("jwt=") and cookie[4:] in tokens

        def handle_any(self, body):
            self.record(body)
            cfg = self.config()
            path = self.path
            gate = cfg.get("hold", {}).get(urllib.parse.urlsplit(path).path)
            if gate is not None:
                deadline = time.monotonic() + 300
                while not os.path.exists(gate) and time.monotonic() < deadline:
                    time.sleep(0.01)
            shaped = cfg.get("shaped", {}).get(urllib.parse.urlsplit(path).path)
            if shaped is not None:
                self.send_shaped(shaped)
                return
            raw = cfg.get("raw", {}).get(path)
            if raw is not None:
                self.reply(raw.get("status", 200), text=raw.get("body", ""))
                return
            try:
                request = json.loads(body) if body else {}
            except ValueError:
                request = {}
            users = cfg.get("users", {})
            if self.command == "POST" and path == "/v1/auth/login":
                user = users.get(request.get("username"))
                if user and user.get("password") == request.get("password"):
                    out = {"result": True, "jwt": user.get("jwt", "")}
                    if "data" in user:
                        out["data"] = user["data"]
                    self.reply(200, out)
                else:
                    self.reply(200, {"result": False, "jwt": "refused", "message": "bad user or password"})
            elif path == "/v1/devices" and self.command == "GET":
                if not self.jwt_ok(cfg):
                    self.reply(401, {"result": False})
                else:
                    self.reply(200, {"result": True, "data": cfg.get("devices", [])})
            elif path == "/v1/devices" and self.command == "POST":
                if not self.jwt_ok(cfg):
                    self.reply(401, {"result": False, "message": "not logged in"})
                elif cfg.get("add_refuse"):
                    self.reply(200, {"result": False, "message": cfg["add_refuse"]})
                elif any(d.get("devid") == request.get("devid") for d in cfg.get("devices", [])):
                    self.reply(200, {"result": False, "message": "the device already exists"})
                else:
                    dev = {k: request.get(k, "") for k in ("devid", "devtype", "devname")}
                    dev.update({"owner": cfg.get("owner", ""), "status": 0, "enable": 1})
                    cfg.setdefault("devices", []).append(dev)
                    with open(config_path, "w", encoding="utf-8") as f:
                        json.dump(cfg, f)
                    self.reply(200, {"result": True, "message": "ok"})
            elif path == "/v1/auth/logout":
                self.reply(200, {"result": True})
            elif self.command == "POST" and path == "/v1/userLogin":
                auth = cfg.get("auth", {})
                status = auth.get("status", 200)
                user = users.get(request.get("username"))
                if status == 200 and not (user and user.get("password") == request.get("password")):
                    status = 403
                port = auth.get("port", 1883)
                out = {"token": auth.get("token", ""), "host": auth.get("host", "127.0.0.1"),
                       "port": str(port) if auth.get("port_text") else port}
                self.reply(status, out)
            elif urllib.parse.urlsplit(path).path in cfg.get("files", {}):
                self.send_file(cfg["files"][urllib.parse.urlsplit(path).path])
            else:
                self.reply(404, {"result": False, "message": "not found"})

        def send_shaped(self, spec):
            body = spec.get("body", "").encode("utf-8")
            length = int(spec.get("length", len(body)))
            self.send_response(spec.get("status", 200))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(length))
            self.end_headers()
            self.close_connection = True
            try:
                self.wfile.flush()
                if "close_after" in spec:
                    self.wfile.write(body[:int(spec["close_after"])])
                    self.wfile.flush()
                elif spec.get("flood"):
                    block = (body or b" ") * max(1, 65536 // max(1, len(body)))
                    sent = 0
                    while sent < length:
                        part = block[:length - sent]
                        self.wfile.write(part)
                        sent += len(part)
                elif "byte_delay" in spec:
                    padded = body + b" " * max(0, length - len(body))
                    for i in range(len(padded)):
                        self.wfile.write(padded[i:i + 1])
                        self.wfile.flush()
                        time.sleep(float(spec["byte_delay"]))
                else:
                    self.wfile.write(body)
            except (OSError, ssl.SSLError):
                pass  # the client went away

        def send_file(self, reply_def):
            data = reply_def.get("body", "").encode("utf-8")
            mode = reply_def.get("mode", "length")
            self.send_response(reply_def.get("status", 200))
            self.send_header("Content-Type", "application/octet-stream")
            if mode == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for i in range(0, len(data), 1000):
                    part = data[i:i + 1000]
                    self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
                self.wfile.write(b"0\r\n\r\n")
            elif mode == "close":
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(data)
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        def do_GET(self):
            self.handle_any(b"")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            self.handle_any(self.rfile.read(length) if length > 0 else b"")

        def log_message(self, fmt, *args):
            pass

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=3600.0)
    args = parser.parse_args()
    serve_https(make_handler(args.config, args.log), args.cert, args.key, args.lifetime)


if __name__ == "__main__":
    main()
