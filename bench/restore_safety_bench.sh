#!/usr/bin/env bash
# What the safety copy costs a restore over an existing database: the same backup restored through
# tidewell-cli over an existing database with its safety copy (dump, replace, restore) and without it
# (--no-safety-copy: replace, restore), on a private server, as a ratio of wall times. Figures only; nothing
# is asserted.
#   bench/restore_safety_bench.sh TIDEWELL_CLI [SIZE_MB (default 300)] [RUNS (default 3)]
set -euo pipefail
cli=$(realpath "${1:?usage: $0 TIDEWELL_CLI [SIZE_MB] [RUNS]}")
size_mb=${2:-300}
runs=${3:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/bench_server.sh"

# The backup and the safety copies go to memory when they can, so that the figures are the server's work.
bench_server_start --innodb-buffer-pool-size=1G
sql <<SQL
CREATE DATABASE bench CHARACTER SET utf8mb4;
CREATE TABLE bench.t (id INT PRIMARY KEY, a CHAR(32), b VARCHAR(255), n DOUBLE, c VARCHAR(40));
SQL
# About 250 bytes of dump text per row.
rows=$((size_mb * 1024 * 1024 / 250))
echo "generating $rows rows..."
sql -D bench -e "INSERT INTO bench.t SELECT seq, MD5(seq), CONCAT(SHA2(seq, 256), SHA2(seq + 1, 256), SHA2(seq + 2, 256)),
        seq / 7, CONCAT('数据', seq, ' 😀') FROM seq_1_to_$rows"

export XDG_STATE_HOME=$out/state
tidewell() {
    TIDEWELL_PASSWORD=$password "$cli" "$1" --host 127.0.0.1 --port "$port" --user bench "${@:2}" 2>/dev/null
}
tidewell backup --database bench --output "$out/b.mysql"
echo "backup size: $(($(stat -c %s "$out/b.mysql") / 1024 / 1024)) MB, in $out"
# The database to be replaced, as large as the backup.
tidewell restore --database target --input "$out/b.mysql"

now() { date +%s%N; }
plain_ms=()
copy_ms=()
for i in $(seq 1 "$runs"); do
    sync
    start=$(now); tidewell restore --database target --input "$out/b.mysql" --yes --no-safety-copy; end=$(now)
    plain_ms+=($(((end - start) / 1000000)))
    sync
    start=$(now); tidewell restore --database target --input "$out/b.mysql" --yes; end=$(now)
    copy_ms+=($(((end - start) / 1000000)))
    echo "run $i: without safety copy ${plain_ms[-1]} ms, with safety copy ${copy_ms[-1]} ms"
done
echo "safety copies kept: $(find "$XDG_STATE_HOME" -name '*.mysql' | wc -l) (of $runs made)"

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
awk -v p="$(median "${plain_ms[@]}")" -v c="$(median "${copy_ms[@]}")" 'BEGIN {
    printf "median: restore alone %d ms, with the safety copy %d ms, ratio %.2f (expected about 1.2)\n", p, c, c / p
}'
