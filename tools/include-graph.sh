#!/usr/bin/env bash
# Prints which folder includes which, from the sources' #include "folder/..." lines, with the
# number of includes, and flags every arrow that points up the layers:
#
#   app, helper -> ui -> snapshot -> platform -> framework
#
# (tests/, bench/ and fuzz/ sit on top and may use any of them.) Then checks these rules,
# naming the file and the line of each include or #if that breaks one:
#
# - an include by path names a folder of the program and points down the layers; helper/
#   takes from ui/ only ui/resources/;
# - app/, ui/ and snapshot/ include the project's headers by their path, never a linux/ or
#   win32/ file, and only the C++ standard library's headers besides; their #if, #ifdef and
#   #elif test only the build's own KOVALIN_ macros (and a header's guard);
# - a shared file (directly in platform/ or framework/) includes its platform's part by a bare
#   name both linux/ and win32/ have, which the build's include path resolves, never by path;
# - nothing under a win32/ folder includes a linux/ file, and nothing under a linux/ folder or
#   in helper/ (Linux's own program) a win32/ file.
#
# Exits with 1 when an arrow or a line breaks a rule.
# Usage: tools/include-graph.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(framework platform snapshot ui app) # from the bottom up; helper/ stands beside app/
top=(tests bench fuzz)

rank() {
  local i
  [ "$1" = helper ] && set -- app
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  for i in "${top[@]}"; do
    [ "$i" = "$1" ] && { echo "${#layers[@]}"; return; }
  done
  echo -1
}

# The C++ standard library's headers: the only <...> ones that app/, ui/ and snapshot/, the
# same code on every platform, include.
standard=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
  charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
  ctime cuchar cwchar cwctype deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
  list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
  stack stdexcept stop_token streambuf string string_view strstream syncstream system_error
  thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray
  variant vector version "

folders=()
for folder in "${layers[@]}" helper "${top[@]}"; do
  [ -d "$folder" ] && folders+=("$folder")
done
[ ${#folders[@]} -gt 0 ] || { echo "include-graph: no folder of the program in $PWD" >&2; exit 1; }
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
find "${folders[@]}" -type f | sort >"$listing"
mapfile -t sources < <(grep -E '\.(cpp|h|inc)$' "$listing")

# One pass over the sources: "E<tab>from<tab>to" for every include of a file in another folder,
# "V<tab>file:line: what: rule" for every line that breaks a rule.
# shellcheck disable=SC2016 # the program is awk's
program='
function parts(path, name,   n, a, i) { # whether a folder of path (not its last part) is name
  n = split(path, a, "/")
  for (i = 1; i < n; i++)
    if (a[i] == name) return 1
  return 0
}
function side(path) {
  return parts(path, "win32") ? "win32" : parts(path, "linux") ? "linux" : ""
}
function flag(rule) { print "V\t" file ":" start ": " text ": " rule }
function guard_ends(   line, what) { # a pending #ifndef is a guard only if its #define follows
  if (guard == "") return
  line = start; what = text
  start = guard_line; text = guard_text
  if (!(directive == "define" && first == guard)) flag(PORTABLE_IF)
  start = line; text = what; guard = ""
}
BEGIN {
  n = split("framework platform snapshot ui app", a, " ")
  for (i = 1; i <= n; i++) rank[a[i]] = i - 1
  rank["helper"] = rank["app"]
  rank["tests"] = rank["bench"] = rank["fuzz"] = n
  n = split(standard, a, " ")
  for (i = 1; i <= n; i++) std[a[i]] = 1
  UP = "an include points up or sideways between the layers (app, helper -> ui -> snapshot -> platform -> framework; tests, bench and fuzz above them all, bench taking only tests/support/ of tests)"
  NOT_FOLDER = "an include by path names a folder of the program"
  HELPER_UI = "helper/ takes from ui/ only ui/resources/"
  PORTABLE_PART = "app/, ui/ and snapshot/ reach a platform only through the shared headers of platform/ and framework/, never a linux/ or win32/ file"
  PORTABLE_NAME = "app/, ui/ and snapshot/ include the project headers by their path from the top (folder/File.h)"
  PORTABLE_SYSTEM = "app/, ui/ and snapshot/ include no system or toolkit header, only the C++ standard library headers"
  PORTABLE_IF = "app/, ui/ and snapshot/ are the same code on every platform: a conditional there tests only the KOVALIN_ macros the build defines"
  SHARED_PATH = "a shared file of platform/ or framework/ includes the part of its platform by a bare name, never by a linux/ or win32/ path"
  SHARED_NAME = "a bare name in a shared file of platform/ or framework/ is a file beside it or one both linux/ and win32/ have"
  CROSS = "code under win32/ includes no linux/ file, and code under linux/ or in helper/ no win32/ file"
}
FILENAME == listing { exists[$0] = 1; next }
FNR == 1 {
  guard_ends()
  file = FILENAME
  from = file; sub(/\/.*/, "", from)
  own = parts(file, "win32") ? "win32" : (from == "helper" || parts(file, "linux")) ? "linux" : ""
  portable = (from == "app" || from == "ui" || from == "snapshot")
  shared = ((from == "platform" || from == "framework") && file !~ /^[^\/]+\/[^\/]+\/./)
  folder = file; sub(/\/[^\/]*$/, "", folder)
}
!/^[ \t]*#/ { if ($0 !~ /^[ \t]*$/) { directive = ""; guard_ends() }; next }
{
  start = FNR
  line = $0
  while (line ~ /\\$/ && (getline more) > 0) { sub(/\\$/, "", line); line = line " " more }
  text = line; gsub(/[ \t]+/, " ", text); sub(/^ /, "", text); sub(/ $/, "", text)
  gsub(/\/\*([^*]|\*+[^*\/])*\*+\//, " ", line); sub(/\/\/.*/, "", line)
  sub(/^[ \t]*#[ \t]*/, "", line)
  directive = line; sub(/[^a-z].*/, "", directive)
  rest = substr(line, length(directive) + 1)
  first = rest; sub(/^[ \t]+/, "", first); sub(/[^A-Za-z0-9_].*/, "", first)
  guard_ends()

  if (directive == "include") {
    path = ""; angled = 0
    if (match(rest, /"[^"]*"/)) path = substr(rest, RSTART + 1, RLENGTH - 2)
    else if (match(rest, /<[^>]*>/)) { path = substr(rest, RSTART + 1, RLENGTH - 2); angled = 1 }
    to = path; sub(/\/.*/, "", to)
    # A header of the program in angle brackets still points somewhere in the layers.
    if (path ~ /\// && (!angled || to in rank) && to != from) {
      print "E\t" from "\t" to
      if (!(to in rank)) flag(NOT_FOLDER)
      else if (rank[to] >= rank[from] && !(from == "bench" && path ~ /^tests\/support\//)) flag(UP)
      else if (from == "helper" && to == "ui" && path !~ /^ui\/resources\//) flag(HELPER_UI)
    }
    if (!angled && own != "" && side(path) != "" && side(path) != own) flag(CROSS)
    if (portable) {
      if (path == "") flag(PORTABLE_SYSTEM)
      else if (angled) { if (!(path in std)) flag(PORTABLE_SYSTEM) }
      else if (side(path) != "") flag(PORTABLE_PART)
      else if (path !~ /\// || !(path in exists)) flag(PORTABLE_NAME)
    }
    if (shared && !angled && path != "") {
      if (side(path) != "") flag(SHARED_PATH)
      else if (path !~ /\// && !((folder "/" path) in exists) &&
               !(("platform/linux/" path) in exists && ("platform/win32/" path) in exists) &&
               !(("framework/linux/" path) in exists && ("framework/win32/" path) in exists))
        flag(SHARED_NAME)
    }
  } else if (portable && directive ~ /^(if|ifdef|ifndef|elif|elifdef|elifndef)$/) {
    if (directive == "ifndef" && file ~ /\.(h|inc)$/ && first !~ /^(KOVALIN_|$)/ && rest ~ /^[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*$/) {
      guard = first; guard_line = start; guard_text = text
      next
    }
    condition = rest
    while (match(condition, /[A-Za-z_0-9][A-Za-z_0-9]*/)) {
      word = substr(condition, RSTART, RLENGTH)
      condition = substr(condition, RSTART + RLENGTH)
      if (word !~ /^[0-9]/ && word != "defined" && word != "true" && word != "false" && word !~ /^KOVALIN_/) {
        flag(PORTABLE_IF)
        break
      }
    }
  }
}
END { guard_ends() }
'
scan=$(awk -v listing="$listing" -v standard="$standard" "$program" "$listing" \
  "${sources[@]}")

edges=$(awk -F '\t' '$1 == "E" { print $2, $3 }' <<<"$scan" | sort | uniq -c)

report=$(while read -r count from to; do
  [ -n "$count" ] || continue
  rf=$(rank "$from")
  rt=$(rank "$to")
  mark=""
  if [ "$rt" -lt 0 ]; then
    mark="   <- NOT A FOLDER OF THE PROGRAM"
  elif [ "$rt" -ge "$rf" ] && ! [ "$from $to" = "bench tests" ]; then
    # bench/ starts what the tests start (tests/support/): anything else of tests/ it may not
    # take is flagged line by line below.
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

broken=$(sed -n 's/^V\t//p' <<<"$scan")
if [ -n "$broken" ]; then
  echo "$broken" >&2
  echo "include-graph: the lines above break the rules between the folders (HACKING.md)" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "include-graph: every arrow points down; every folder keeps to its own platform"
exit "$status"
