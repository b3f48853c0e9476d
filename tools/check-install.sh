#!/usr/bin/env bash
# Installs a build tree into a temporary folder and checks what a desktop needs from it: the
# program, a valid desktop entry and AppStream metadata, and every icon; what a fleet's
# monitoring needs: the restart hints' systemd units and the sample alert rule; and the Debian
# package made from it, with lintian.
# Usage: tools/check-install.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$1
id=io.github.kovalin.Kovalin

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() { echo "check-install: $*" >&2; failures=$((failures + 1)); }

if ! cmake --install "$build" --prefix "$stage/usr" >"$stage/install.log" 2>&1; then
  cat "$stage/install.log" >&2
  echo "check-install: cmake --install $build failed" >&2
  exit 1
fi
share=$stage/usr/share

[ -x "$stage/usr/bin/kovalin" ] || fail "usr/bin/kovalin is missing or not executable"

# The program finds its windows' module through its run path, and answers on the command
# line without a display.
[ -f "$stage/usr/lib/kovalin/libkovalin-gui.so" ] || fail "the windows' module usr/lib/kovalin/libkovalin-gui.so is missing"
# The version and the icon sizes, as the build wrote them once.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
read -r -a icon_sizes <<<"$(sed -n 's/^KOVALIN_ICON_SIZES:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' ' ')"
[ ${#icon_sizes[@]} -gt 0 ] || fail "$build/CMakeCache.txt names no icon sizes"
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/usr/bin/kovalin" --version 2>&1) ||
  fail "kovalin --version failed: $answer"
[ "$answer" = "kovalin $version" ] || fail "kovalin --version says '$answer', not 'kovalin $version'"
if ! LD_DEBUG=files env -u DISPLAY "$stage/usr/bin/kovalin" --version 2>&1 >/dev/null |
  grep -q "file=libkovalin-gui.so"; then :; else
  fail "kovalin --version loaded the windows' module"
fi

# The translations: each catalog installed where the installed program finds it, which then
# speaks English under an English locale (tools/deps.sh makes en_US.UTF-8).
while read -r language; do
  [ -f "$stage/usr/share/locale/$language/LC_MESSAGES/kovalin.mo" ] ||
    fail "the catalog usr/share/locale/$language/LC_MESSAGES/kovalin.mo is missing"
done < <(grep -v '^[[:space:]]*#' "$(dirname "$0")/../po/LINGUAS" | grep -v '^[[:space:]]*$')
answer=$(env -i PATH="$PATH" LANG=en_US.UTF-8 "$stage/usr/bin/kovalin" --help 2>&1 | head -n 1)
[[ "$answer" == "Usage: kovalin"* ]] ||
  fail "kovalin --help under LANG=en_US.UTF-8 says '$answer', not the English 'Usage: kovalin ...'"
answer=$(env -i PATH="$PATH" "$stage/usr/bin/kovalin" --help 2>&1 | head -n 1)
[[ "$answer" == "用法: kovalin"* ]] || fail "kovalin --help without a locale says '$answer', not '用法: kovalin ...'"

# The manual page: installed, with the version, and formatted without a warning.
manual=$stage/usr/share/man/man1/kovalin.1.gz
if [ -f "$manual" ]; then
  zcat "$manual" | grep -q "Kovalin $version" || fail "the manual page does not name version $version"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings" >&2; fail "man -l warns about kovalin.1"; }
  warnings=$(zcat "$manual" | groff -ww -z -man 2>&1)
  [ -z "$warnings" ] || { echo "$warnings" >&2; fail "groff -ww warns about kovalin.1"; }
  lexgrog "$manual" >/dev/null 2>&1 || fail "lexgrog finds no NAME section in kovalin.1"
else
  fail "the manual page usr/share/man/man1/kovalin.1.gz was not installed"
fi

# The changelog, where Debian looks for a native package's: its latest entry is this version.
changelog=$share/doc/kovalin/changelog.gz
if [ -f "$changelog" ]; then
  latest=$(zcat "$changelog" | dpkg-parsechangelog -l - -S Version 2>&1) || true
  [ "$latest" = "$version" ] || fail "the changelog's latest entry is '$latest', not version $version"
else
  fail "the changelog usr/share/doc/kovalin/changelog.gz was not installed"
fi

# Restart hints for node_exporter: the service and its timer, installed and not enabled, the
# service starting the installed program; its output and the sample alert rule as Prometheus's
# own tool reads them.
units=$stage/usr/lib/systemd/system
service=$units/kovalin-textfile.service
if [ -f "$service" ] && [ -f "$units/kovalin-textfile.timer" ]; then
  exec_start=$(sed -n 's/^ExecStart=//p' "$service")
  [[ "$exec_start" == "$stage/usr/bin/kovalin "* ]] ||
    fail "kovalin-textfile.service starts '$exec_start', not the installed $stage/usr/bin/kovalin"
  [ -z "$(find "$stage" -path '*.wants*' -print -quit)" ] || fail "a unit was enabled on install"
  if command -v systemd-analyze >/dev/null; then
    # Documentation=man:kovalin(1) is looked up with man: the manual page installed here.
    report=$(cd "$units" && MANPATH=$share/man systemd-analyze verify kovalin-textfile.service \
      kovalin-textfile.timer 2>&1) || { echo "$report" >&2; fail "systemd-analyze verify rejects the units"; }
    # The service runs as root: what it may do beyond reading processes stays small (its
    # exposure, 0 to 10, below 2.5; the threshold counts tenths).
    report=$(systemd-analyze security --offline=yes --threshold=25 "$service" 2>&1) ||
      { echo "$report" | tail -n 3 >&2; fail "kovalin-textfile.service is exposed more than 2.5 (of 10)"; }
  fi
else
  fail "kovalin-textfile.service or kovalin-textfile.timer was not installed"
fi
rules=$share/doc/kovalin/examples/kovalin.rules.yml
if [ -f "$rules" ]; then
  report=$(promtool check rules "$rules" 2>&1) || { echo "$report" >&2; fail "promtool check rules rejects kovalin.rules.yml"; }
  cp "$(dirname "$0")/../data/kovalin.rules.test.yml" "$(dirname "$rules")/"
  report=$(cd "$(dirname "$rules")" && promtool test rules kovalin.rules.test.yml 2>&1) ||
    { echo "$report" >&2; fail "the alert rules fail their test (promtool test rules)"; }
else
  fail "the sample alert rule kovalin.rules.yml was not installed"
fi
# Its standard error is not the metrics: a line there (a process whose list was cut, say) is
# no fault of theirs.
if ! report=$("$stage/usr/bin/kovalin" --stale --openmetrics 2>/dev/null |
  promtool check metrics 2>&1) || [ -n "$report" ]; then
  echo "$report" >&2
  fail "promtool check metrics rejects kovalin --stale --openmetrics"
fi

desktop=$share/applications/$id.desktop
if [ -f "$desktop" ]; then
  # Hints count too: one says the entry would land in no menu section.
  if ! report=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$report" ]; then
    echo "$report" >&2
    fail "desktop-file-validate does not pass $id.desktop cleanly"
  fi
  # The menu starts Exec= and draws Icon=: both must name what was installed.
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$stage/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
  icon_name=$(sed -n 's/^Icon=//p' "$desktop")
  [ "$icon_name" = "$id" ] || fail "Icon=$icon_name, expected $id"
else
  fail "desktop entry $id.desktop was not installed"
fi

metainfo=$share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  # --strict fails on warnings and notes as well; only pedantic remarks pass (the id's
  # capital letter is one).
  appstreamcli validate --no-net --strict "$metainfo" >"$stage/appstream.log" 2>&1 ||
    { cat "$stage/appstream.log" >&2; fail "appstreamcli rejects $id.metainfo.xml"; }
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $id.desktop"
  grep -q "<release version=\"$version\"" "$metainfo" ||
    fail "metainfo names no release $version"
else
  fail "AppStream metadata $id.metainfo.xml was not installed"
fi

# The privileged helper: installed, refusing to run without the window's socket; and the
# polkit action, valid, naming the installed helper (pkexec picks the action by that path).
helper=$stage/usr/libexec/kovalin/kovalin-helper
if [ -x "$helper" ]; then
  status=0
  "$helper" </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "kovalin-helper run by hand exits $status, not 2"
else
  fail "usr/libexec/kovalin/kovalin-helper is missing or not executable"
fi
policy=$share/polkit-1/actions/org.kovalin.read-all-processes.policy
if [ -f "$policy" ]; then
  xmllint --noout "$policy" 2>&1 || fail "org.kovalin.read-all-processes.policy is not valid XML"
  path=$(xmllint --xpath 'string(//action[@id="org.kovalin.read-all-processes"]/annotate[@key="org.freedesktop.policykit.exec.path"])' "$policy")
  [ "$path" = "$helper" ] || fail "the polkit action names '$path', not the installed $helper"
  allow=$(xmllint --xpath 'string(//action[@id="org.kovalin.read-all-processes"]/defaults/allow_any)' "$policy")
  [ "$allow" = no ] || fail "the polkit action lets any session ask ($allow)"
else
  fail "the polkit action org.kovalin.read-all-processes.policy was not installed"
fi

# The Debian package, made from this tree as tools/package.sh makes it: lintian passes it
# without an error or a warning (it says, as root, that it had rather not run as root).
config=$(realpath "$build")/CPackConfig.cmake
if (cd "$stage" && cpack --config "$config" -B "$stage/package") >"$stage/cpack.log" 2>&1; then
  deb=$(find "$stage/package" -maxdepth 1 -name 'kovalin_*.deb' -print -quit)
  if ! report=$(lintian --fail-on error,warning "$deb" 2>&1); then
    echo "$report" | grep -v '^running with root privileges' >&2
    fail "lintian finds errors or warnings in the Debian package"
  fi
else
  cat "$stage/cpack.log" >&2
  fail "cpack could not make the Debian package of $build"
fi

# Each folder must hold a picture of its own size, not merely a file of the right name.
for size in "${icon_sizes[@]}"; do
  icon=$share/icons/hicolor/${size}x${size}/apps/$id.png
  if [ ! -f "$icon" ]; then
    fail "icon ${size}x${size} is missing"
  elif ! file -b "$icon" | grep -q "^PNG image data, $size x $size,"; then
    fail "icon ${size}x${size} is not a ${size}x${size} PNG: $(file -b "$icon")"
  fi
done
svg=$share/icons/hicolor/scalable/apps/$id.svg
if [ ! -f "$svg" ]; then
  fail "scalable icon is missing"
elif ! file -b "$svg" | grep -q "^SVG"; then
  fail "scalable icon is not an SVG: $(file -b "$svg")"
fi

if [ "$failures" -ne 0 ]; then
  echo "check-install: $failures problem(s) in the installation of $build" >&2
  exit 1
fi
echo "check-install: the installation of $build is complete and valid"
