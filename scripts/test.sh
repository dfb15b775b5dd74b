#!/usr/bin/env bash
# Runs every test from a clean checkout: installs what is missing, checks the formatting,
# configures a plain Release build with warnings as errors, builds it and runs ctest, makes the
# Debian package from that build and checks it, checks that the core tests still catch three of
# the year loop's listed faults; then the core and the command line again under
# AddressSanitizer and UBSan, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
# Where ccache is installed, compile commands name files relative to the checkout, so the
# mutation check's scratch copy reuses the objects of the ci build.
export CCACHE_BASEDIR="$PWD"

bash scripts/install-deps.sh

echo "== formatting"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror

echo "== build and test"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci -j "$(nproc)"

echo "== Debian package"
bash scripts/check-package.sh build/ci

echo "== mutation check: three mutants of the year loop and the pipeline, a different three each day"
python3 tools/mutation_check.py --rotate 3

echo "== core and command line under AddressSanitizer and UBSan"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j "$(nproc)"

echo "== fuzz targets over their seed corpora"
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz -j "$(nproc)"
