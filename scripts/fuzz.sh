#!/usr/bin/env bash
# Builds one libFuzzer target of fuzz/ with clang in build-fuzz and runs it for a while.
#
#   scripts/fuzz.sh TARGET SECONDS [LIBFUZZER ARGS...]
#
# TARGET is a file name of fuzz/ without ".cpp" (params, statements, settings, textcodec,
# quoting, tokenizer, sqlparse, sqlformat, typealter). The run starts from the seeds in fuzz/corpus/TARGET, keeps what it
# learns in build-fuzz/corpus/TARGET and writes an input that breaks a property to
# build-fuzz/artifacts/TARGET/. Reproduce one with: build-fuzz/fuzz/fuzz_TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: $0 TARGET SECONDS [LIBFUZZER ARGS...]" >&2; exit 2; }
target=$1
seconds=$2
shift 2
[ -f "fuzz/$target.cpp" ] || { echo "no fuzz target fuzz/$target.cpp" >&2; exit 2; }

jobs=${FUZZ_BUILD_JOBS:-4}
# Warnings are enforced by the normal build; clang's own extra ones must not stop fuzzing.
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTESSALY_FUZZ=ON -DTESSALY_BENCH=OFF -DTESSALY_WERROR=OFF
fi
cmake --build build-fuzz -j "$jobs" --target "fuzz_$target"

mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec "build-fuzz/fuzz/fuzz_$target" "build-fuzz/corpus/$target" "fuzz/corpus/$target" \
  -max_total_time="$seconds" -timeout=10 -artifact_prefix="build-fuzz/artifacts/$target/" "$@"
