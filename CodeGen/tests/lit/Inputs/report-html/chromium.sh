#!/bin/sh
# chromium.sh DIR PAGE: loads PAGE in headless Chromium; writes into DIR
# the document after its scripts ran (dom.html), the console lines
# (console.txt) and the number of distinct colours of a screenshot
# (shot.txt).
set -eu
dir=$1
page=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
mkdir -p "$dir"
run() {
  timeout 120 chromium --headless --no-sandbox --disable-gpu --user-data-dir="$dir/profile" \
    --enable-logging=stderr --v=0 "$@" "file://$page"
}
run --dump-dom > "$dir/dom.html" 2> "$dir/log1.txt"
run --screenshot="$dir/shot.png" --window-size=1200,900 > /dev/null 2> "$dir/log2.txt"
{ grep 'CONSOLE' "$dir/log1.txt" "$dir/log2.txt" || true; echo "console checked"; } > "$dir/console.txt"
python3 "$(dirname "$0")/colours.py" "$dir/shot.png" > "$dir/shot.txt"
