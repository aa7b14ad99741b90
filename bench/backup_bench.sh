#!/usr/bin/env bash
# Backs up a generated database through tidewell-cli (with its progress line shown) and through the same
# mysqldump command line run directly, on a private server, and prints the ratio of their wall times, how long
# tidewell-cli took to notice that the dump had ended (20 runs on a one-row database), and the processor time
# tidewell-cli itself used while it watched the dump (its progress sampling) as a share of one processor.
# Figures only; nothing is asserted.
#   bench/backup_bench.sh TIDEWELL_CLI [SIZE_MB (default 220)] [RUNS (default 7)]
# The figures the jobs are held to come from a database of at least 1 GB: bench/backup_bench.sh CLI 1100 5
# The runs alternate between the two; on a shared or virtual machine single runs vary by a third, so both the
# medians and the best runs are compared.
set -euo pipefail
cli=$(realpath "${1:?usage: $0 TIDEWELL_CLI [SIZE_MB] [RUNS]}")
size_mb=${2:-220}
runs=${3:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/bench_server.sh"

# The dumps go to memory when they can, so that the disk's write-back does not drown the figures.
# The whole table fits the buffer pool, so that every run reads it from memory.
pool_mb=$((size_mb * 2 > 1024 ? size_mb * 2 : 1024))
bench_server_start --innodb-buffer-pool-size=${pool_mb}M

# Unpinned, the dump program wanders between processors and single runs vary by a third; pinned, by a few per
# cent. The server gets processors of its own, both clients the same one.
pin=()
if [ "$(nproc)" -ge 6 ] && command -v taskset >/dev/null; then
    taskset -a -p -c 1-3 "$(cat "$work/db/mysqld.pid")" >/dev/null
    pin=(taskset -c 5)
fi

sql <<SQL
CREATE DATABASE bench CHARACTER SET utf8mb4;
CREATE TABLE bench.t (id INT PRIMARY KEY, a CHAR(32), b VARCHAR(255), n DOUBLE, c VARCHAR(40));
CREATE DATABASE tiny;
CREATE TABLE tiny.t (id INT PRIMARY KEY);
INSERT INTO tiny.t VALUES (1);
SQL
# About 250 bytes of dump text per row: a block of rows computed once, then copied with shifted keys as often
# as needed, which the server does much faster than computing every row.
rows=$((size_mb * 1024 * 1024 / 250))
block=$((rows < 65536 ? rows : 65536))
copies=$(((rows + block - 1) / block))
echo "generating $((copies * block)) rows..."
sql -D bench -e "CREATE TABLE seed LIKE t;
    INSERT INTO seed SELECT seq, MD5(seq), CONCAT(SHA2(seq, 256), SHA2(seq + 1, 256), SHA2(seq + 2, 256)),
        seq / 7, CONCAT('数据', seq, ' 😀') FROM seq_1_to_$block;
    INSERT INTO t SELECT s.id + k.seq * $block, s.a, s.b, s.n + k.seq * $block, s.c FROM seed s
        JOIN seq_0_to_$((copies - 1)) k;
    DROP TABLE seed;"

# A stand-in that runs the real dump program and notes when it ended.
mkdir -p "$work/bin"
cat >"$work/bin/mysqldump" <<SH
#!/bin/sh
/usr/bin/mysqldump "\$@"
status=\$?
date +%s%N > '$work/dump-ended'
exit \$status
SH
chmod 700 "$work/bin/mysqldump"
printf '[client]\npassword="%s"\n' "$password" >"$work/direct.cnf"
chmod 600 "$work/direct.cnf"

now() { date +%s%N; }
# The same command line as the job's script, --verbose included (its lines go where the script sends them).
direct() {
    local database=${1:-bench}
    "${pin[@]}" /usr/bin/mysqldump --defaults-extra-file="$work/direct.cnf" --host=127.0.0.1 --port="$port" --user=bench \
        --lock-tables --max_allowed_packet=10485760 --net_buffer_length=1048576 --routines --events --verbose \
        -- "$database" >"$out/direct.mysql" 2>"$work/direct.err"
}
# With the progress line shown. tidewell-cli's own processor time (without its children's, which the dump
# program's would swamp) is read from /proc while it runs, the last reading before it ends going to
# cli-ticks, in clock ticks.
through_cli() {
    local database=${1:-bench}
    rm -f "$out/cli.mysql" "$out/cli.mysql.info"
    TIDEWELL_PASSWORD=$password "${pin[@]}" "$cli" backup --host 127.0.0.1 --port "$port" --user bench \
        --database "$database" --output "$out/cli.mysql" --dump-program "$work/bin/mysqldump" --progress 2>/dev/null &
    local pid=$! ticks=0 stat
    while stat=$(cat "/proc/$pid/stat" 2>/dev/null); do
        # Fields after the command: state, then utime and stime as the 12th and 13th.
        set -- ${stat##*) }
        [ "$1" = Z ] && break
        ticks=$((${12} + ${13}))
        sleep 0.05
    done
    wait "$pid"
    echo "$ticks" >"$work/cli-ticks"
}

direct # warms the server's buffer pool and the page cache
echo "dump size: $(($(stat -c %s "$out/direct.mysql") / 1024 / 1024)) MB, written to $out"
direct_ms=()
cli_ms=()
latency_us=()
cpu_share=()
for i in $(seq 1 "$runs"); do
    rm -f "$out/direct.mysql"
    sync
    start=$(now); direct; end=$(now)
    direct_ms+=($(((end - start) / 1000000)))
    rm -f "$out/cli.mysql" "$out/cli.mysql.info"
    sync
    start=$(now); through_cli; end=$(now)
    cli_ms+=($(((end - start) / 1000000)))
    cpu_share+=($(awk -v t="$(cat "$work/cli-ticks")" -v hz="$(getconf CLK_TCK)" -v w="${cli_ms[-1]}" \
        'BEGIN { printf "%.3f", 100 * (t / hz) * 1000 / w }'))
    cmp -s <(sed '$d' "$out/direct.mysql") <(sed '$d' "$out/cli.mysql") || echo "run $i: the two dumps differ"
    echo "run $i: direct ${direct_ms[-1]} ms, tidewell-cli ${cli_ms[-1]} ms, tidewell-cli's own processor time ${cpu_share[-1]} % of one"
done

# The fixed cost of going through tidewell-cli, on a database of one row: start, connection test, the job's
# own look-up, the script, the completion check. It does not vary with the size of the dump.
# How soon the end is seen: from the dump program's end (noted by the stand-in) to tidewell-cli's exit. This
# holds the script's own last steps (moving the dump into place, removing the option file, renaming the
# marker) and the program's clean-up, so it bounds the time from the marker's rename to its notice from above.
tiny_direct=()
tiny_cli=()
for i in $(seq 1 20); do
    start=$(now); direct tiny; end=$(now)
    tiny_direct+=($(((end - start) / 1000000)))
    start=$(now); through_cli tiny; end=$(now)
    tiny_cli+=($(((end - start) / 1000000)))
    latency_us+=($(((end - $(cat "$work/dump-ended")) / 1000)))
done

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
best() { printf '%s\n' "$@" | sort -n | head -1; }
awk -v d="$(median "${direct_ms[@]}")" -v c="$(median "${cli_ms[@]}")" -v bd="$(best "${direct_ms[@]}")" \
    -v bc="$(best "${cli_ms[@]}")" -v l="$(median "${latency_us[@]}")" -v lw="$(printf '%s\n' "${latency_us[@]}" | sort -n | tail -1)" \
    -v cpu="$(median "${cpu_share[@]}")" -v cpuw="$(printf '%s\n' "${cpu_share[@]}" | sort -n | tail -1)" 'BEGIN {
    printf "median: direct %d ms, tidewell-cli %d ms, ratio %.3f\n", d, c, c / d
    printf "best:   direct %d ms, tidewell-cli %d ms, ratio %.3f (target <= 1.01 on >= 1 GB)\n", bd, bc, bc / bd
    printf "from the dump program'"'"'s end to tidewell-cli'"'"'s exit, 20 runs: median %.1f ms, worst %.1f ms (an upper bound of the notice; job_watch_bench measures it from the rename)\n", l / 1000, lw / 1000
    printf "tidewell-cli processor time while it watches, with progress: median %.3f %%, worst %.3f %% of one processor (target <= 1)\n", cpu, cpuw
}'
awk -v d="$(median "${tiny_direct[@]}")" -v c="$(median "${tiny_cli[@]}")" -v b="$(median "${direct_ms[@]}")" 'BEGIN {
    printf "one-row database, median of 20: direct %d ms, tidewell-cli %d ms: fixed cost %d ms, %.1f%% of the median dump above\n", d, c, c - d, 100 * (c - d) / b
}'
