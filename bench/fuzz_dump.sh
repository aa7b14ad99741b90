#!/usr/bin/env bash
# Fuzzes the cutter (the statement reader and the dump scanner) for a bounded time, with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own, seeded with the dumps of the
# test fixtures.
#   bench/fuzz_dump.sh [SECONDS] [EXTRA LIBFUZZER OPTIONS...]     (default 120 seconds)
# Crashing inputs are left in build/fuzz/ as crash-* files; keep each as a test fixture once it is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
build=build/fuzz
sanitizers="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTIDEWELL_FUZZ=ON -DTIDEWELL_TESTS=OFF -DTIDEWELL_BENCH=ON -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target dump_fuzz
corpus=$build/dump-corpus
mkdir -p "$corpus"
cp tests/jobs/data/*.sql "$corpus"/
exec "$build/bench/dump_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$build/" "$@" "$corpus"
