#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs all tests against a throwaway
# PostgreSQL 15 server.
#
#   scripts/test.sh [--sanitize] [CTEST ARGS...]
#
# With --sanitize the whole project is built in build-sanitize with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the first finding ends the test program that made it.
set -euo pipefail
cd "$(dirname "$0")/.."
builddir=build
options=()
if [ "${1:-}" = --sanitize ]; then
  shift
  builddir=build-sanitize
  options=(-DTESSALY_SANITIZE=ON)
  # Leaks inside Qt's and fontconfig's own caches are theirs, not ours: scripts/lsan.supp
  # names them, and nothing of this project.
  export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1
  export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}"
cmake --build "$builddir" -j "$jobs"
scripts/pgtestserver.sh -- ctest --test-dir "$builddir" --output-on-failure -j "$jobs" "$@"
