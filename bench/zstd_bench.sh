#!/usr/bin/env bash
# Dumps a generated database from a private server with the dump program, then runs zstd_bench on the dump:
# plain read, today's packer against the packer of checked frames (speed and size), decompression, the scan,
# and zstd -t on the same file; then tidewell-feed --pack as a backup runs it, the dump coming through a pipe
# in 4 KiB writes, against another tidewell-feed (an earlier build) when OTHER_FEED names one. Figures only;
# nothing is asserted.
#   bench/zstd_bench.sh ZSTD_BENCH [SIZE_MB (default 1100)] [RUNS (default 5)]
set -euo pipefail
bench=$(realpath "${1:?usage: $0 ZSTD_BENCH [SIZE_MB] [RUNS]}")
size_mb=${2:-1100}
runs=${3:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/bench_server.sh"

# The files go to memory when they can, so that the disk does not drown the figures.
bench_server_start --innodb-buffer-pool-size=1024M
sql -e "CREATE DATABASE bench CHARACTER SET utf8mb4;
    CREATE TABLE bench.t (id INT PRIMARY KEY, a CHAR(32), b VARCHAR(255), n DOUBLE, c VARCHAR(40), d DATETIME);"
# About 250 bytes of dump text per row: hashes (which hardly compress), numbers, dates and Chinese text.
rows=$((size_mb * 1024 * 1024 / 250))
block=$((rows < 65536 ? rows : 65536))
copies=$(((rows + block - 1) / block))
echo "generating $((copies * block)) rows..."
sql -D bench -e "CREATE TABLE seed LIKE t;
    INSERT INTO seed SELECT seq, MD5(seq), CONCAT(SHA2(seq, 256), ' ', seq * 3, ' 订单备注 ', seq % 97),
        seq / 7, CONCAT('数据', seq, ' 😀'), '2026-01-01' + INTERVAL seq MINUTE FROM seq_1_to_$block;
    INSERT INTO t SELECT s.id + k.seq * $block, s.a, s.b, s.n + k.seq * $block, s.c, s.d FROM seed s
        JOIN seq_0_to_$((copies - 1)) k;
    DROP TABLE seed;"
mariadb-dump --no-defaults --socket="$work/db/mysqld.sock" -uroot --single-transaction --routines --events \
    bench >"$out/dump.mysql"
"$bench" "$out/dump.mysql" "$runs"

feed=$(dirname "$bench")/../app/tidewell-feed
size=$(stat -c %s "$out/dump.mysql")
for program in "$feed" ${OTHER_FEED:+"$OTHER_FEED"}; do
    speeds=()
    for i in $(seq 1 "$runs"); do
        start=$(date +%s%N)
        dd if="$out/dump.mysql" bs=4k status=none | "$program" --pack >"$out/piped.zst"
        end=$(date +%s%N)
        speeds+=($((size * 1000 / (end - start))))
    done
    echo "pack through a pipe of 4 KiB writes, $(realpath "$program"): $(printf '%s\n' "${speeds[@]}" | sort -n |
        awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}') MB/s median ($(stat -c %s "$out/piped.zst") bytes)"
done
