#!/usr/bin/env bash
# Prints which folder includes which, from the sources' #include "folder/..." lines, with the
# number of includes, and flags every arrow that points up the layers:
#
#   app -> ui -> snapshot -> platform -> framework
#
# (tests/, bench/ and fuzz/ sit on top and may use any of them.) Exits with 1 when an arrow
# points up or sideways between two layers.
# Usage: tools/include-graph.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(framework platform snapshot ui app) # from the bottom up
top=(tests bench fuzz)

rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  for i in "${top[@]}"; do
    [ "$i" = "$1" ] && { echo "${#layers[@]}"; return; }
  done
  echo -1
}

# "from to" for every include of a file in another folder.
edges=$(find "${layers[@]}" "${top[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) |
  sort | while read -r file; do
    from=${file%%/*}
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/[^"]*".*/\1/p' "$file" |
      while read -r to; do
        [ "$to" != "$from" ] && echo "$from $to"
      done
  done | sort | uniq -c)

report=$(while read -r count from to; do
  [ -n "$count" ] || continue
  rf=$(rank "$from")
  rt=$(rank "$to")
  mark=""
  if [ "$rt" -lt 0 ]; then
    mark="   <- NOT A FOLDER OF THE PROGRAM"
  elif [ "$rt" -ge "$rf" ]; then
    mark="   <- UPWARD"
  fi
  printf '%s %-9s -> %-9s %4d%s\n' "$rf" "$from" "$to" "$count" "$mark"
done <<<"$edges" | sort -k1,1nr -k2,2 -k4,4 | cut -d' ' -f2-)
echo "$report"
if grep -q '<-' <<<"$report"; then
  echo "include-graph: some arrows do not point down the layers" >&2
  exit 1
fi
echo "include-graph: every arrow points down"
