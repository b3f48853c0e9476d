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
status=0
if grep -q '<-' <<<"$report"; then
  echo "include-graph: some arrows do not point down the layers" >&2
  status=1
fi

# ui/ and snapshot/ are the same code on every platform: they include the project's own headers
# (by their folder, as the tree has them) and the C++ standard library's, never a system's or a
# toolkit's (those are for framework/ and platform/ to wrap).
standard=" algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono
  cinttypes climits clocale cmath compare concepts condition_variable cstddef cstdint cstdio
  cstdlib cstring ctime cwchar cwctype deque exception filesystem format forward_list fstream
  functional initializer_list iomanip ios iosfwd iostream istream iterator limits list locale map
  memory mutex new numbers numeric optional ostream queue random ranges ratio regex set span
  sstream stack stdexcept stop_token streambuf string string_view system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility variant vector version "
foreign=$(find ui snapshot -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) | sort |
  while read -r file; do
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\(.*\)/\1/p' "$file" |
      while read -r included; do
        case "$included" in
        \<*\>*)
          name=${included#<}
          name=${name%%>*}
          [[ "$standard" == *" $name "* ]] || echo "$file: #include $included"
          ;;
        \"*/*\"*)
          name=${included#\"}
          name=${name%%\"*}
          [ -f "$name" ] || echo "$file: #include $included"
          ;;
        *) echo "$file: #include $included" ;;
        esac
      done
  done)
if [ -n "$foreign" ]; then
  echo "$foreign"
  echo "include-graph: ui/ and snapshot/ include only the project's headers and the C++ standard library's" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "include-graph: every arrow points down; ui/ and snapshot/ include no system header"
exit "$status"
