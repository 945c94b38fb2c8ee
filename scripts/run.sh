#!/usr/bin/env bash
# The run command: installs what is missing, builds, and runs the main road against a local
# stand-in of the bookmarking service. It starts the stand-in on 127.0.0.1 with a demo account,
# serves a few small local pages to bookmark, registers the component in a private per-user
# registry and opens Markwright. Closing the window stops everything. Without a display it runs
# the same road through the component from the command line and prints what was posted.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quillmarkx markwright quillmark-regsvr quillmark-demo

account=demo
password=demo-password
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmark-run-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Everything the component keeps goes to the private folder, never to the user's own files.
export QUILLMARK_REGISTRY="$work/registry"
export QUILLMARK_DATA_DIR="$work/data/"
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/share"

# A few small pages to bookmark.
mkdir -p "$work/pages/guide"
cat >"$work/pages/index.html" <<'HTML'
<html><head><title>Quillmark demo garden</title>
<meta name="description" content="A small local site to try the bookmarking road on.">
</head><body><h1>The demo garden</h1>
<p>Roses, tulips and herbs grow here. Read the <a href="/guide/roses.html">rose guide</a>
or the <a href="/guide/herbs.html">herb guide</a>.</p></body></html>
HTML
cat >"$work/pages/guide/roses.html" <<'HTML'
<html><head><title>Growing roses</title>
<meta name="description" content="Pruning, feeding and watering roses through the year.">
</head><body><p>Roses like sun. <a href="/">Back to the garden</a></p></body></html>
HTML
cat >"$work/pages/guide/herbs.html" <<'HTML'
<html><head><title>Kitchen herbs</title>
<meta name="description" content="Basil, thyme and parsley on a window sill.">
</head><body><p>Herbs need little room. <a href="/">Back to the garden</a></p></body></html>
HTML

wait_for_file() {
  for _ in $(seq 100); do [[ -s "$1" ]] && return 0; sleep 0.1; done
  echo "run: $2 did not start" >&2
  exit 1
}

python3 scripts/bookmark_standin.py --host 127.0.0.1 --port 0 --account "$account:$password" \
  --ready-file "$work/service.port" &
pids+=($!)
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/pages" 0 >"$work/pages.log" 2>&1 &
pids+=($!)
wait_for_file "$work/service.port" "the stand-in service"
for _ in $(seq 100); do grep -q 'port [0-9]*' "$work/pages.log" 2>/dev/null && break; sleep 0.1; done
service_port=$(cat "$work/service.port")
pages_port=$(grep -o 'port [0-9]*' "$work/pages.log" | head -1 | cut -d' ' -f2)
[[ -n "$pages_port" ]] || { echo "run: the page server did not start" >&2; exit 1; }
export QUILLMARK_SERVICE_URL="http://127.0.0.1:$service_port"
page="http://127.0.0.1:$pages_port/index.html"

build/tools/regsvr/quillmark-regsvr "$PWD/build/control/libquillmarkx.so"

mkdir -p "$QUILLMARK_DATA_DIR"
printf '%s\n' "$page" "http://127.0.0.1:$pages_port/guide/roses.html" \
  "http://127.0.0.1:$pages_port/guide/herbs.html" >"$QUILLMARK_DATA_DIR/urls.txt"

echo
echo "Stand-in bookmarking service: $QUILLMARK_SERVICE_URL (account '$account', password '$password')"
echo "Pages to bookmark:            $page"
echo "Bookmarks stored so far:      $QUILLMARK_SERVICE_URL/$account"
echo

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Opening Markwright. Log in as '$account' / '$password', put a page's address in the first box,"
  echo "then Get Info and Submit!, or Load URLs from File ($QUILLMARK_DATA_DIR""urls.txt) and Batch Submit."
  echo "Close the window to stop."
  build/frontend/markwright
else
  echo "No display: running the same road without the window, through the component by its ProgID."
  build/tools/demo/quillmark-demo "$account" "$password" "$page"
  echo
  echo "What the stand-in service stored for '$account':"
  python3 - "$QUILLMARK_SERVICE_URL/api/$account" <<'PY'
import json, sys, urllib.request
for bookmark in json.load(urllib.request.urlopen(sys.argv[1])):
    print("  %s\n    title: %s\n    description: %s\n    tags: %s" % (
        bookmark["url"], bookmark["description"], bookmark["extended"], bookmark["tags"]))
PY
fi
