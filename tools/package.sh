#!/usr/bin/env bash
# Builds the Debian package from a Release tree in build-package/ and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
# Without -Werror: a package should not fail over a warning that a newer compiler finds and
# the development builds (which treat warnings as errors) already police.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKOVALIN_WERROR=OFF \
  >/dev/null
cmake --build build-package -j2
tools/check-install.sh build-package
rm -f build-package/kovalin_*.deb
(cd build-package && cpack)
ls build-package/kovalin_*.deb
