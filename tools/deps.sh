#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are missing, and makes the
# locales the tests read the program in. As root it does so; otherwise it names the commands
# to run and fails.
set -euo pipefail
list="$(dirname "$0")/debian-packages.txt"
mapfile -t wanted < <(grep -v '^[[:space:]]*#' "$list" | grep -v '^[[:space:]]*$')
missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Some packages (prometheus, prometheus-node-exporter) start a daemon when installed: the
  # tests start their own, and no service of a test tool is left running. Where the machine
  # has no policy of its own, one that denies every start stands for the installation.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# tools/deps.sh: no service starts while it installs.\nexit 101\n' >"$policy"
    chmod 755 "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The program in English (its translation) and in Chinese (its own texts), as the tests read
# it. Debian's locales package ships their definitions; localedef compiles them.
for locale in en_US zh_CN; do
  locale -a 2>/dev/null | grep -qx "$locale.utf8" && continue
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing locale $locale.UTF-8. Make it with:" >&2
    echo "  sudo localedef -i $locale -f UTF-8 $locale.UTF-8" >&2
    exit 1
  fi
  echo "Making the locale $locale.UTF-8"
  localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
done
