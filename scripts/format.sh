#!/usr/bin/env bash
# Applies the root .clang-format to every C++ file of the repository (build trees excluded).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
git ls-files -z --cached --others --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.cc' |
    xargs -0 --no-run-if-empty clang-format -i --style=file
