#!/usr/bin/env bash
# Fuzzes the skin store reader and the markup document for a bounded time, with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, in a build folder of its own.
#   bench/fuzz_skin.sh [SECONDS] [EXTRA LIBFUZZER OPTIONS...]     (default 120 seconds)
# Crashing inputs are left in build/fuzz/ as crash-* files; keep each as a test fixture once it is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
build=build/fuzz
sanitizers="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTIDEWELL_FUZZ=ON -DTIDEWELL_TESTS=OFF -DTIDEWELL_BENCH=ON -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target skin_fuzz skin_fuzz_seeds
corpus=$build/skin-corpus
mkdir -p "$corpus"
"$build/bench/skin_fuzz_seeds" "$corpus"
exec "$build/bench/skin_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$build/" "$@" "$corpus"
