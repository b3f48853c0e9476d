#!/usr/bin/env bash
# tools/include-graph.sh over small trees: a clean one, which has what each rule allows, passes
# and prints its graph; each case plants one file in a copy of it whose line 2 breaks one rule,
# and the checker must fail naming that file, that line and the rule.
# Usage: tests/tools/include_graph_test.sh [tools/include-graph.sh]
set -euo pipefail
checker=$(realpath "${1:-$(dirname "$0")/../../tools/include-graph.sh}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# put ROOT FILE LINE...
put() {
  mkdir -p "$(dirname "$1/$2")"
  printf '%s\n' "${@:3}" >"$1/$2"
}

clean=$work/clean
put "$clean" framework/Types.h '#pragma once' '#include "SystemTypes.h"'
put "$clean" framework/CString.cpp '#include "Types.h"'
put "$clean" framework/linux/SystemTypes.h '#pragma once' '#include <cstdint>'
put "$clean" framework/linux/WxBridge.h '#include "framework/Types.h"' '#include <wx/string.h>'
put "$clean" framework/win32/SystemTypes.h '#pragma once' '#include <windows.h>'
put "$clean" framework/win32/Utf16.h '#pragma once' '#include "framework/Types.h"'
put "$clean" platform/ListCtrl.h '#include "framework/Types.h"' '#include "SystemListCtrl.h"'
put "$clean" platform/linux/SystemListCtrl.h '#include "framework/linux/WxBridge.h"'
put "$clean" platform/linux/ListCtrlImpl.h '#include "SystemListCtrl.h"' '#include <gtk/gtk.h>'
put "$clean" platform/win32/SystemListCtrl.h '#include "framework/win32/Utf16.h"'
put "$clean" snapshot/Snapshot.h '#pragma once' '#include "platform/ListCtrl.h"' '#include <vector>'
put "$clean" ui/resources/Resource.h '#ifndef UI_RESOURCE_H' '#define UI_RESOURCE_H' '#endif'
put "$clean" ui/Dialog.h '#include "snapshot/Snapshot.h"' '#include "ui/resources/Resource.h"'
# shellcheck disable=SC1003 # a conditional that goes on the next line
put "$clean" app/App.h '#include "ui/Dialog.h"' '#ifndef KOVALIN_VERSION' '#define KOVALIN_VERSION' \
  '#endif' '#if defined(KOVALIN_A) && \' '  KOVALIN_B > 0x10 // not _WIN32' '#endif'
put "$clean" helper/Server.h '#include "platform/linux/ListCtrlImpl.h"' \
  '#include "snapshot/Snapshot.h"' '#include "ui/resources/Resource.h"' '#include <unistd.h>'
put "$clean" tests/unit/test_helper.cpp '#include "helper/Server.h"' '#include "app/App.h"'
put "$clean" tests/win32/test_utf16.cpp '#include "framework/win32/Utf16.h"'
put "$clean" tests/support/Child.h '#pragma once'
put "$clean" bench/bench.cpp '#include "platform/linux/ListCtrlImpl.h"' '#include "tests/support/Child.h"'

expected_graph="bench     -> platform     1
bench     -> tests        1
tests     -> app          1
tests     -> framework    1
tests     -> helper       1
app       -> ui           1
helper    -> platform     1
helper    -> snapshot     1
helper    -> ui           1
ui        -> snapshot     1
snapshot  -> platform     1
platform  -> framework    3
include-graph: every arrow points down; every folder keeps to its own platform"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! graph=$("$checker" "$clean" 2>"$work/stderr"); then
  fail "the clean tree: $(cat "$work/stderr")"
elif [ "$graph" != "$expected_graph" ]; then
  fail "the clean tree's graph:"$'\n'"$graph"$'\n'"expected:"$'\n'"$expected_graph"
fi

# rule FILE LINE1 LINE2...: the file, planted in a copy of the clean tree, breaks the rule on
# its line 2.
declare -A rules=(
  [up]="an include points up or sideways between the layers"
  [folder]="an include by path names a folder of the program"
  [helper_ui]="helper/ takes from ui/ only ui/resources/"
  [part]="app/, ui/ and snapshot/ reach a platform only through the shared headers"
  [name]="app/, ui/ and snapshot/ include the project headers by their path from the top"
  [system]="app/, ui/ and snapshot/ include no system or toolkit header"
  [if]="app/, ui/ and snapshot/ are the same code on every platform: a conditional there tests"
  [shared_path]="a shared file of platform/ or framework/ includes the part of its platform by a bare name"
  [shared_name]="a bare name in a shared file of platform/ or framework/ is a file beside it"
  [cross]="code under win32/ includes no linux/ file, and code under linux/ or in helper/ no win32/"
)
cases="
up          snapshot/Bad.cpp        //|#include \"ui/Dialog.h\"
up          platform/Bad.h          //|#include <ui/Dialog.h>
up          ui/Bad.cpp              //|#include \"helper/Server.h\"
up          app/Bad.cpp             //|#include \"helper/Server.h\"
up          helper/Bad.cpp          //|#include \"app/App.h\"
up          bench/Bad.cpp           //|#include \"tests/unit/Support.h\"
folder      platform/linux/Bad.cpp  //|#include \"build/Generated.h\"
helper_ui   helper/Bad.cpp          //|#include \"ui/Dialog.h\"
part        ui/Bad.cpp              //|#include \"platform/linux/ListCtrlImpl.h\"
part        app/Bad.cpp             //|#include \"framework/win32/Utf16.h\"
part        snapshot/Bad.h          //|#include \"platform/win32/SystemListCtrl.h\"
name        ui/Bad.cpp              //|#include \"SystemListCtrl.h\"
name        snapshot/Bad.cpp        //|#include \"platform/Missing.h\"
system      app/Bad.cpp             //|#include <unistd.h>
system      ui/Bad.cpp              //|#include <wx/string.h>
system      snapshot/Bad.cpp        //|#include <windows.h>
if          ui/Bad.cpp              //|#ifdef _WIN32|#endif
if          snapshot/Bad.cpp        #if KOVALIN_A|#elif defined(__linux__)|#endif
if          app/Bad.cpp             //|#if defined(KOVALIN_A) && \\|    !defined(__MINGW32__)|#endif
if          ui/Bad.h                #pragma once|#ifndef _MSC_VER|#endif
if          app/Bad.cpp             //|#if __has_include(<gtk/gtk.h>)|#endif
shared_path platform/Bad.h          //|#include \"platform/linux/ListCtrlImpl.h\"
shared_path framework/Bad.cpp       //|#include \"framework/win32/SystemTypes.h\"
shared_name platform/Bad.h          //|#include \"ListCtrlImpl.h\"
cross       platform/win32/Bad.cpp  //|#include \"platform/linux/ListCtrlImpl.h\"
cross       framework/linux/Bad.cpp //|#include \"framework/win32/Utf16.h\"
cross       tests/win32/Bad.cpp     //|#include \"platform/linux/ListCtrlImpl.h\"
cross       helper/Bad.cpp          //|#include \"framework/win32/Utf16.h\"
"
while read -r rule file lines; do
  [ -n "$rule" ] || continue
  tree=$work/case
  rm -rf "$tree"
  cp -r "$clean" "$tree"
  IFS='|' read -r -a content <<<"$lines"
  put "$tree" "$file" "${content[@]}"
  if "$checker" "$tree" >/dev/null 2>"$work/stderr"; then
    fail "$rule: $file (${lines}) passed"
  elif ! grep -F "$file:2: " "$work/stderr" | grep -qF ": ${rules[$rule]}"; then
    fail "$rule: $file (${lines}) did not say \"$file:2: ...: ${rules[$rule]}\":"$'\n'"$(cat "$work/stderr")"
  fi
done <<<"$cases"

[ "$failures" -eq 0 ] || exit 1
echo "include-graph: the clean tree passes; each of the $(grep -c . <<<"$cases") broken ones fails with its rule"
