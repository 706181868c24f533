#!/usr/bin/env bash
# Builds the programs' web page and serves build/web/ on 127.0.0.1, port PORT (default 8000).
# Open the address it prints in a browser; Ctrl+C stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh
port="${PORT:-8000}"
echo "Open http://127.0.0.1:$port/ (settings in the address, e.g." \
  "http://127.0.0.1:$port/?program=mandelbrot_explorer&scale=1)"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web "$port"
