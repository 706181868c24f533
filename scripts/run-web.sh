#!/usr/bin/env bash
# Builds the programs' web page (scripts/build-web.sh, one line) and serves build/web/ on
# 127.0.0.1, port PORT (default 8000), with one more line: the address to open in a browser.
# The server's lines (a line a request) go to build/logs/web-server.log; Ctrl+C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh
port="${PORT:-8000}"
python3 - "$port" build/web build/logs/web-server.log <<'PY'
import functools, http.server, sys

port, directory, log = sys.argv[1], sys.argv[2], sys.argv[3]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=directory)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), handler)
except (OSError, ValueError, OverflowError) as error:
    sys.exit(f"run-web.sh: cannot serve on 127.0.0.1 port {port}: "
             f"{getattr(error, 'strerror', None) or error} (PORT=N serves on another)")
sys.stderr = open(log, "a", encoding="utf-8", buffering=1)
print(f"Open http://127.0.0.1:{port}/ (settings in the address, e.g. "
      f"http://127.0.0.1:{port}/?program=mandelbrot_explorer&scale=1); Ctrl+C stops the server",
      flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
