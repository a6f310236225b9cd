#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs all tests against a throwaway
# PostgreSQL 15 server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
scripts/pgtestserver.sh -- ctest --test-dir build --output-on-failure -j "$jobs" "$@"
