#!/usr/bin/env python3
"""Serves the page's folder on 127.0.0.1 (python3's standard library only).

    serve.py SITE_FOLDER [--port PORT]

Prints the address once it listens ("Serving the game at http://..."); port 0
takes a free one. Nothing is cached, so a rebuilt page is loaded at once.
Files go out gzipped to a browser that takes it, as a static host sends
them (GzipHandler; the compressed copies are kept in memory).
"""
import argparse
import functools
import gzip
import io
import http.server
import os
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".data": "application/octet-stream",
        ".js": "text/javascript",
        ".webmanifest": "application/manifest+json",
        ".pack": "application/octet-stream",
    }

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):  # quiet: one line per failed request only
        if len(args) > 1 and str(args[1]).startswith(("4", "5")):
            super().log_message(format, *args)


class GzipHandler(Handler):
    """As a static host: a file goes gzipped (level 6) when the browser
    accepts it; the compressed copy is made once per file and time stamp."""
    _packed = {}
    _lock = threading.Lock()

    def send_head(self):
        if "gzip" not in self.headers.get("Accept-Encoding", ""):
            return super().send_head()
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()
        key = (path, os.stat(path).st_mtime_ns)
        with self._lock:
            packed = self._packed.get(key)
        if packed is None:
            with open(path, "rb") as file:
                packed = gzip.compress(file.read(), 6)
            with self._lock:
                self._packed[key] = packed
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(packed)))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return io.BytesIO(packed)


def main():
    parser = argparse.ArgumentParser(description="Serve the game's page on 127.0.0.1")
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8080)
    options = parser.parse_args()
    handler = functools.partial(GzipHandler, directory=options.folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), handler)
    except OSError as error:
        sys.exit(f"web: cannot listen on 127.0.0.1:{options.port}: {error.strerror} (PORT=... ./web --serve picks another)")
    print(f"Serving the game at http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
