#!/usr/bin/env bash
# Installs what is missing, builds Quillo (Release, in build/) and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" --target quillo -j "$(nproc)"
exec "$root/build/src/app/quillo" "$@"
