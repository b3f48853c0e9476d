#!/usr/bin/env bash
# A screenshot of the Windows program's main window, taken under Wine on the current (or a
# virtual) display, in the build tree's prefix:
#   tools/windows-screenshot.sh BUILD_DIR OUTPUT.png
# Wine draws the Chinese texts under a Chinese locale.
set -euo pipefail
build=$(realpath "$1")
output=$(realpath -m "$2")
if [ -z "${DISPLAY:-}" ]; then
  exec "$(dirname "$0")/with-display.sh" "$0" "$@"
fi
wine=$(dirname "$0")/../tests/win32/wine.sh
prefix=$build/wine
trap '"$wine" "$prefix" stop' EXIT
"$wine" "$prefix" start
LC_ALL=zh_CN.UTF-8 "$wine" "$prefix" "$build/app/kovalin.exe" >/dev/null 2>&1 &
program=$!
# Until the window is drawn and its list filled: the picture, trimmed of the desktop's plain
# background around the window, stops being empty and stops changing.
previous=""
for _ in $(seq 60); do
  sleep 1
  import -window root "$output.whole.png" 2>/dev/null || continue
  convert "$output.whole.png" -trim +repage -strip "$output" 2>/dev/null || continue
  sum=$(identify -format '%#' "$output") # of the pixels: the file has its time in it
  [ "$(identify -format '%w' "$output")" -gt 100 ] && [ "$sum" = "$previous" ] && break
  previous=$sum
done
rm -f "$output.whole.png"
kill "$program" 2>/dev/null || true
echo "$output"
