#!/usr/bin/env bash
# Installs what is missing, builds the program, starts a throwaway PostgreSQL 15 server
# with a small demo database, and starts the program logged on to it through the command
# line. The server is stopped and removed when the program ends. Without a display the
# program runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target tessaly
launch='exec build/app/tessaly "/U=$TESSALY_TEST_PGUSER" "/PS=$TESSALY_TEST_PGPASSWORD" "/H=$TESSALY_TEST_PGHOST" "/P=$TESSALY_TEST_PGPORT" "/D=tessaly_demo" "$@"'
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec scripts/pgtestserver.sh --demo -- xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "$launch" tessaly "$@"
fi
exec scripts/pgtestserver.sh --demo -- bash -c "$launch" tessaly "$@"
