#!/usr/bin/env bash
# Runs every test from a clean checkout: installs what is missing, checks the formatting,
# configures and builds with warnings as errors, and runs ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

echo "== formatting"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror

echo "== build and test"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci -j "$(nproc)"
