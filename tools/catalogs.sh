#!/usr/bin/env bash
# The program's translations (gettext catalogs under po/).
#
#   tools/catalogs.sh update   regenerates po/kovalin.pot from the string tables and merges it
#                              into every po/<language>.po named in po/LINGUAS
#   tools/catalogs.sh check    fails unless po/kovalin.pot matches the string tables, every
#                              language translates every text (nothing untranslated, fuzzy or
#                              left over), and no Chinese text sits outside a string table
#
# The string tables mark their texts with N_ (ui/resources/Resources.cpp for the program,
# framework/Resources.cpp for the framework); the texts are the catalogs' message ids.
set -euo pipefail
cd "$(dirname "$0")/.."
# The texts are UTF-8: the tools read them so whatever the caller's locale.
export LC_ALL=C.UTF-8
mode=${1:-}
[ "$mode" = update ] || [ "$mode" = check ] || { echo "usage: $0 update|check" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mapfile -t languages < <(grep -v '^[[:space:]]*#' po/LINGUAS | grep -v '^[[:space:]]*$')
mapfile -t sources < <(find app framework platform snapshot ui -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)

# The texts are not printf formats (FormatMessage's %1!d! is not one): no-c-format.
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=N_ --flag=N_:1:no-c-format \
  --add-comments=TRANSLATORS: --add-location=file --package-name=Kovalin \
  --copyright-holder="The Kovalin developers" --output="$tmp/kovalin.pot" "${sources[@]}"
# The creation date changes with every run: it is not a difference.
same_template() { diff -q <(grep -v '^"POT-Creation-Date:' "$1") <(grep -v '^"POT-Creation-Date:' "$2") >/dev/null; }

if [ "$mode" = update ]; then
  if [ ! -f po/kovalin.pot ] || ! same_template "$tmp/kovalin.pot" po/kovalin.pot; then
    cp "$tmp/kovalin.pot" po/kovalin.pot
    echo "catalogs: po/kovalin.pot regenerated"
  fi
  for language in "${languages[@]}"; do
    if [ ! -f "po/$language.po" ]; then
      echo "catalogs: po/$language.po is missing: start it with" \
        "msginit --no-translator -i po/kovalin.pot -l $language -o po/$language.po" >&2
      continue
    fi
    msgmerge --quiet --update --backup=none --add-location=file "po/$language.po" po/kovalin.pot
    echo "catalogs: po/$language.po merged; $(msgfmt --statistics -o /dev/null "po/$language.po" 2>&1)"
  done
  exit 0
fi

failures=0
fail() { echo "catalogs: $*" >&2; failures=$((failures + 1)); }

if ! same_template "$tmp/kovalin.pot" po/kovalin.pot; then
  diff -u <(grep -v '^"POT-Creation-Date:' po/kovalin.pot) \
    <(grep -v '^"POT-Creation-Date:' "$tmp/kovalin.pot") >&2 || true
  fail "po/kovalin.pot does not match the string tables: run tools/catalogs.sh update"
fi

for language in "${languages[@]}"; do
  po=po/$language.po
  [ -f "$po" ] || { fail "$po is missing"; continue; }
  if ! statistics=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1); then
    echo "$statistics" >&2
    fail "msgfmt --check rejects $po"
  elif grep -Eq 'untranslated|fuzzy' <<<"$statistics"; then
    fail "$po: $statistics"
  fi
  echo "catalogs: $po: $statistics"
  # Every text of the template translated, and nothing translated that the program lacks.
  msgcmp "$po" po/kovalin.pot >"$tmp/missing" 2>&1 || { cat "$tmp/missing" >&2; fail "$po lacks texts of po/kovalin.pot"; }
  msgcmp --use-untranslated po/kovalin.pot "$po" >"$tmp/extra" 2>&1 ||
    { cat "$tmp/extra" >&2; fail "$po translates texts the program no longer has"; }
  if [ -n "$(msgattrib --only-obsolete "$po")" ]; then
    fail "$po keeps obsolete entries (#~): remove them"
  fi
done

# A Chinese text in a string literal outside the string tables would escape the translators
# (comments do not count; the tables' dialog font names a face, not a text).
stray=$(for file in "${sources[@]}"; do
  case $file in ui/resources/Resources.cpp | framework/Resources.cpp) continue ;; esac
  sed 's#//.*$##' "$file" | grep -nP '"[^"]*[\x{3000}-\x{9fff}\x{ff00}-\x{ffef}][^"]*"' |
    sed "s#^#$file:#" || true
done)
if [ -n "$stray" ]; then
  echo "$stray" >&2
  fail "Chinese texts outside the string tables: give each a string id"
fi

[ "$failures" -eq 0 ] || exit 1
echo "catalogs: the template matches the string tables and every language is complete"
