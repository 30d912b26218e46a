#!/bin/sh
# harness.sh PAGE: works PAGE in headless Chromium through harness.html
# (copied beside it) and prints what the harness saw, then the console
# lines of the run.
set -eu
dir=$(cd "$(dirname "$1")" && pwd)
cp "$(dirname "$0")/harness.html" "$dir/harness.html"
timeout 120 chromium --headless --no-sandbox --disable-gpu --user-data-dir="$dir/harness-profile" \
  --allow-file-access-from-files --virtual-time-budget=5000 --enable-logging=stderr \
  --dump-dom "file://$dir/harness.html#$(basename "$1")" > "$dir/harness.dom" 2> "$dir/harness.log"
python3 - "$dir/harness.dom" <<'PY'
import html, re, sys
m = re.search(r'<pre id="result">(.*?)</pre>', open(sys.argv[1]).read(), re.S)
print(html.unescape(m.group(1)) if m else "no result")
PY
grep CONSOLE "$dir/harness.log" || true
