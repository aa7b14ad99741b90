#!/usr/bin/env bash
# Restore and backup figures of tidewell-cli on a private server, as ratios, in one run:
#   - a restore with 4 clients against "mysql db < file" of the same plain backup (target <= 0.6), with every
#     structure restored first on one client and the file scanned whole before the server is touched;
#   - the same on two shapes (the largest of 8 tables 40 %, one table 90 %), target <= 0.36, beside
#     mydumper/myloader -t 4 where Debian's mydumper is installed;
#   - a compressed backup's wall time against a plain one's (target <= 1.02) and its size (target <= 50 %);
#   - a restore of the compressed backup against one of the plain backup, both with 4 clients (<= 1.05), and
#     the peak disk use of each beyond the database itself (compressed: target <= 64 MB): the growth of the
#     used space of the file system that holds the job's work folder, less the server's data folder there;
#     other programs that write to that file system at the same time add to it;
#   - the scan that starts every restore, alone, on the plain and the compressed file;
#   - the longest wait of a writer inserting a row every 10 ms while a database is backed up, when all its
#     tables are transactional (one snapshot) and when one is not (its tables locked for the whole dump).
# Figures only; nothing is asserted.
#   bench/fast_restore_bench.sh TIDEWELL_CLI [SIZE_MB (default 1100)] [WRITER_DB_MB (default 300)]
# With BENCH_SHAPES_ONLY=1 only the restores of the two shapes run; SHAPE_RUNS sets how many times each.
# The full figures need SIZE_MB >= 1024 (8 tables of different sizes); a smaller size runs the same steps.
set -euo pipefail
[ -z "${BENCH_TRACE:-}" ] || set -x
cli=$(realpath "${1:?usage: $0 TIDEWELL_CLI [SIZE_MB] [WRITER_DB_MB]}")
size_mb=${2:-1100}
writer_mb=${3:-300}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/bench_server.sh"

writer=
bench_before_stop() { [ -z "$writer" ] || kill "$writer" 2>/dev/null || true; }
bench_server_start --innodb-buffer-pool-size=2G --max-allowed-packet=64M
printf '%s\n' "$password" >"$work/password"
printf '[client]\npassword="%s"\n' "$password" >"$work/direct.cnf"
chmod 600 "$work/password" "$work/direct.cnf"

now() { date +%s%N; }
elapsed() { echo $((($(now) - $1) / 1000000)); }
# The job's work folder lies on the same file system as the benchmark's files and the server's data.
mkdir -m 0700 "$work/run"
cli_run() { XDG_RUNTIME_DIR=$work/run TIDEWELL_PASSWORD=$password "$cli" "$@" --host 127.0.0.1 --port "$port" --user bench 2>"$work/cli.err" ||
    { cat "$work/cli.err" >&2; return 1; }; }
drop() { sql -e "DROP DATABASE IF EXISTS $1"; }
# Eight tables, the largest eight times the smallest; about 250 bytes of dump text per row.
make_database() {
    local database=$1 mb=$2 tables=$3
    sql -e "CREATE DATABASE $database CHARACTER SET utf8mb4"
    local weights=0 i
    for i in $(seq 1 "$tables"); do weights=$((weights + i)); done
    for i in $(seq 1 "$tables"); do
        local rows=$((mb * 1024 * 1024 / 250 * i / weights))
        sql -D "$database" -e "CREATE TABLE t$i (id INT PRIMARY KEY, a CHAR(32), b VARCHAR(255), n DOUBLE, c VARCHAR(40));
            INSERT INTO t$i SELECT seq, MD5(seq), CONCAT(SHA2(seq, 256), SHA2(seq + 1, 256), SHA2(seq + 2, 256)),
                seq / 7, CONCAT('数据', seq, ' 😀') FROM seq_1_to_$rows"
    done
}
if [ -z "${BENCH_SHAPES_ONLY:-}" ]; then
echo "generating $size_mb MB in 8 tables..."
make_database bench "$size_mb" 8

# Used KiB of the file system beyond the server's data folder, sampled every 20 ms into the file $1 as the
# largest growth seen, until $1.stop exists.
beyond_database() { echo $(($(df -k --output=used "$work" | tail -1) - $(du -sk "$work/db" | cut -f1))); }
watch_disk() {
    local out=$1 base peak=0 now_kb
    base=$(beyond_database)
    echo 0 >"$out"
    while [ ! -e "$out.stop" ]; do
        now_kb=$(($(beyond_database) - base))
        [ "$now_kb" -le "$peak" ] || { peak=$now_kb; echo "$peak" >"$out"; }
        sleep 0.02
    done
}
# Runs the command while the disk is watched; the peak growth in MiB goes to the variable named $1.
with_disk_watch() {
    local name=$1
    shift
    rm -f "$work/peak" "$work/peak.stop"
    watch_disk "$work/peak" &
    local watcher=$!
    "$@"
    touch "$work/peak.stop"
    wait "$watcher"
    printf -v "$name" '%s' $(($(cat "$work/peak") / 1024))
}

# Backups: plain, then compressed; the first run warms the buffer pool.
cli_run backup --database bench --output "$work/warm.mysql"
rm -f "$work/warm.mysql"*
start=$(now); cli_run backup --database bench --output "$work/plain.mysql"; backup_plain=$(elapsed "$start")
start=$(now); cli_run backup --database bench --output "$work/packed.mysql" --compress; backup_packed=$(elapsed "$start")
size_plain=$(stat -c %s "$work/plain.mysql")
size_packed=$(stat -c %s "$work/packed.mysql.zst")
echo "backup: plain $backup_plain ms ($((size_plain / 1024 / 1024)) MB), compressed $backup_packed ms ($((size_packed / 1024 / 1024)) MB)"

# Restores into new names, each dropped afterwards.
sql -e "CREATE DATABASE direct_one"
start=$(now)
mariadb --defaults-extra-file="$work/direct.cnf" --host=127.0.0.1 --port="$port" --user=bench \
    --max_allowed_packet=10485760 --net_buffer_length=1048576 direct_one <"$work/plain.mysql"
restore_direct=$(elapsed "$start")
drop direct_one
echo "restore: mysql db < file $restore_direct ms"
start=$(now)
with_disk_watch disk_plain cli_run restore --database four_plain --input "$work/plain.mysql" --jobs 4
restore_four=$(elapsed "$start")
drop four_plain
echo "restore: tidewell-cli --jobs 4 $restore_four ms, peak disk beyond the database $disk_plain MB"
start=$(now)
with_disk_watch disk_packed cli_run restore --database four_packed --input "$work/packed.mysql.zst" --jobs 4
restore_packed=$(elapsed "$start")
drop four_packed
echo "restore: tidewell-cli --jobs 4, compressed $restore_packed ms, peak disk beyond the database $disk_packed MB"
# The scan every restore starts with, alone: the whole file read once (decompressed and checked).
feeder=$(dirname "$cli")/tidewell-feed
[ -x "$feeder" ] || feeder=$(dirname "$cli")/../libexec/tidewell/tidewell-feed
start=$(now); "$feeder" --scan --layout "$work/plain.layout" <"$work/plain.mysql"; scan_plain=$(elapsed "$start")
start=$(now); "$feeder" --scan --compressed --layout "$work/packed.layout" <"$work/packed.mysql.zst"
scan_packed=$(elapsed "$start")
echo "scan: plain $scan_plain ms, compressed $scan_packed ms"
rm -f "$work"/plain.mysql* "$work"/packed.mysql* "$work"/*.layout
drop bench

fi

# Restores of two shapes side by side, each table's rows in its own weight (percent of SIZE_MB): 8 tables of
# which the largest holds 40 %, and 8 of which one holds 90 %. Against "mysql db < file" of the same backup,
# and against mydumper -t 4 / myloader -t 4 of the same data (Debian's mydumper, its default of one thread
# per table; skipped when it is not installed).
printf '[client]\nhost=127.0.0.1\nport=%s\nuser=bench\npassword="%s"\n' "$port" "$password" >"$work/loader.cnf"
chmod 600 "$work/loader.cnf"
make_shaped() {
    local database=$1 mb=$2 i=0 weight
    shift 2
    sql -e "CREATE DATABASE $database CHARACTER SET utf8mb4"
    for weight in "$@"; do
        i=$((i + 1))
        local rows=$((mb * 1024 * 1024 / 250 * weight / 100))
        sql -D "$database" -e "CREATE TABLE t$i (id INT PRIMARY KEY, a CHAR(32), b VARCHAR(255), n DOUBLE, c VARCHAR(40));
            INSERT INTO t$i SELECT seq, MD5(seq), CONCAT(SHA2(seq, 256), SHA2(seq + 1, 256), SHA2(seq + 2, 256)),
                seq / 7, CONCAT('数据', seq, ' 😀') FROM seq_1_to_$rows"
    done
}
shape_figures=
# The restores of one shape run SHAPE_RUNS times (default 3), interleaved, and their medians are printed: on a
# shared machine one run of each can be 10 % off either way.
shape_runs=${SHAPE_RUNS:-3}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }
restore_shape() {
    local label=$1
    shift
    echo "generating $size_mb MB for the shape '$label'..."
    make_shaped shaped "$size_mb" "$@"
    cli_run backup --database shaped --output "$work/shaped.mysql"
    local have_loader=0
    if command -v mydumper >/dev/null && command -v myloader >/dev/null; then
        have_loader=1
        mydumper --defaults-file="$work/loader.cnf" -B shaped -t 4 -o "$work/shaped.mydumper" >/dev/null
    fi
    local start direct=() four=() loader=()
    for _ in $(seq 1 "$shape_runs"); do
        sql -e "CREATE DATABASE shaped_direct"
        start=$(now)
        mariadb --defaults-extra-file="$work/direct.cnf" --host=127.0.0.1 --port="$port" --user=bench \
            --max_allowed_packet=10485760 --net_buffer_length=1048576 shaped_direct <"$work/shaped.mysql"
        direct+=($(elapsed "$start"))
        drop shaped_direct
        start=$(now)
        cli_run restore --database shaped_four --input "$work/shaped.mysql" --jobs 4
        four+=($(elapsed "$start"))
        drop shaped_four
        if [ $have_loader = 1 ]; then
            start=$(now)
            myloader --defaults-file="$work/loader.cnf" -d "$work/shaped.mydumper" -B shaped_loader -t 4 >/dev/null
            loader+=($(elapsed "$start"))
            drop shaped_loader
        fi
    done
    rm -rf "$work/shaped.mydumper" "$work/shaped.mysql"*
    drop shaped
    local d f l=- paired=() i
    d=$(median "${direct[@]}")
    f=$(median "${four[@]}")
    [ $have_loader = 0 ] || l=$(median "${loader[@]}")
    # Each run against the "mysql db < file" beside it: the machine's own speed drifts between runs, and a
    # pair shares its moment.
    for i in "${!four[@]}"; do paired+=($((1000 * four[i] / direct[i]))); done
    echo "restore of '$label' ($shape_runs runs): mysql db < file ${direct[*]} ms, tidewell-cli --jobs 4 ${four[*]} ms, myloader -t 4 ${loader[*]:--} ms"
    shape_figures+="$label $d $f $l $(median "${paired[@]}")"$'\n'
}
restore_shape largest-40% 40 20 12 10 7 5 4 2
restore_shape one-90% 90 2 2 2 1 1 1 1

if [ -z "${BENCH_SHAPES_ONLY:-}" ]; then
# A writer that inserts a row every 10 ms through one session; each row keeps when it was sent and when the
# server ran it, so that a wait shows in the rows sent meanwhile as well.
echo "generating $writer_mb MB for the writer..."
make_database live "$writer_mb" 4
sql -D live -e "CREATE TABLE w (sent BIGINT, ran DATETIME(6)) ENGINE=InnoDB"
longest_wait() {
    local output=$1
    sql -D live -e "TRUNCATE w"
    (while :; do printf "INSERT INTO w VALUES (%s, SYSDATE(6));\n" "$(date +%s%6N)"; sleep 0.01; done) |
        mariadb --no-defaults --socket="$work/db/mysqld.sock" -uroot -D live >/dev/null &
    writer=$!
    sleep 1
    local start; start=$(now)
    cli_run backup --database live --output "$output"
    local took; took=$(elapsed "$start")
    sleep 1
    kill "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
    writer=
    local wait_ms
    wait_ms=$(sql -N -D live -e "SELECT ROUND(MAX(UNIX_TIMESTAMP(ran) * 1000000 - sent) / 1000) FROM w")
    echo "$wait_ms $took $(sql -N -D live -e 'SELECT COUNT(*) FROM w')"
}
read -r wait_online took_online rows_online <<<"$(longest_wait "$work/online.mysql")"
sql -D live -e "CREATE TABLE settings (k INT) ENGINE=MyISAM"
read -r wait_locked took_locked rows_locked <<<"$(longest_wait "$work/locked.mysql")"
grep -q -- '-- Dump completed' "$work/online.mysql" && grep -q -- '-- Dump completed' "$work/locked.mysql"

awk -v bp="$backup_plain" -v bz="$backup_packed" -v sp="$size_plain" -v sz="$size_packed" -v rd="$restore_direct" \
    -v r4="$restore_four" -v rz="$restore_packed" -v wo="$wait_online" -v to="$took_online" -v ro="$rows_online" \
    -v wl="$wait_locked" -v tl="$took_locked" -v rl="$rows_locked" -v mb="$size_mb" -v wmb="$writer_mb" \
    -v dp="$disk_plain" -v dz="$disk_packed" -v up="$size_plain" -v sp1="$scan_plain" -v sz1="$scan_packed" 'BEGIN {
    printf "database of %d MB in 8 tables:\n", mb
    printf "  restore with 4 clients / mysql db < file: %.2f (target <= 0.60)\n", r4 / rd
    printf "  compressed backup / plain backup, wall time: %.3f (target <= 1.02)\n", bz / bp
    printf "  compressed backup / plain backup, size: %.1f %% (target <= 50 %%)\n", 100 * sz / sp
    printf "  restore of the compressed backup / of the plain one (4 clients): %.3f (target <= 1.05)\n", rz / r4
    printf "  the scan before each restore: plain %.0f MB/s, compressed %.0f MB/s of SQL (%.1f %% of the 4-client restore)\n", up / 1048576 / (sp1 / 1000), up / 1048576 / (sz1 / 1000), 100 * sp1 / r4
    printf "  peak disk beyond the database: plain %d MB, compressed %d MB (target <= 64 MB; the dump is %d MB)\n", dp, dz, up / 1048576
    printf "writer inserting every 10 ms during a backup of %d MB:\n", wmb
    printf "  all tables transactional (one snapshot): longest wait %d ms, backup %d ms, %d rows written\n", wo, to, ro
    printf "  one MyISAM table (tables locked):        longest wait %d ms, backup %d ms, %d rows written\n", wl, tl, rl
}'
fi
printf '%s' "$shape_figures" | awk -v mb="$size_mb" 'BEGIN { printf "restores of %d MB, medians, against mysql db < file (target for 4 clients <= 0.36):\n", mb }
{ printf "  %-12s mysql db < file %d ms, tidewell-cli --jobs 4 %d ms: %.2f (median of the paired ratios %.2f)", $1, $2, $3, $3 / $2, $5 / 1000
  if ($4 != "-") printf ", myloader -t 4 %.2f", $4 / $2
  printf "\n" }'
