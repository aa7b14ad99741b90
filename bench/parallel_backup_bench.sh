#!/usr/bin/env bash
# Backups by several dump programs on one snapshot (tidewell-feed --dump, as the backup script runs it)
# against the one dump program alone, on a private server, for two shapes of database: 8 tables (the largest
# 40 %) and one table holding 90 % of the data. Also prints the longest wait of a writer that commits all the
# while (in another database, so that only the moment commits are held counts), and a compressed parallel
# backup against the plain one. Where mydumper is installed (Debian's package), "mydumper -t 4" runs beside;
# without it the figures are ours against the dump program alone. Figures only; nothing is asserted.
#   bench/parallel_backup_bench.sh TIDEWELL_FEED [SIZE_MB (default 400)] [RUNS (default 3)]
set -euo pipefail
feed=$(realpath "${1:?usage: $0 TIDEWELL_FEED [SIZE_MB] [RUNS]}")
size_mb=${2:-400}
runs=${3:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/bench_server.sh"

pool_mb=$((size_mb * 3 > 1024 ? size_mb * 3 : 1024))
bench_server_start --innodb-buffer-pool-size=${pool_mb}M
sql <<SQL
CREATE DATABASE writer;
CREATE TABLE writer.w (id BIGINT AUTO_INCREMENT PRIMARY KEY, at DATETIME(6)) ENGINE=InnoDB;
CREATE TABLE writer.stop (id INT) ENGINE=InnoDB;
CREATE TABLE writer.worst (us BIGINT) ENGINE=InnoDB;
DELIMITER ;;
CREATE PROCEDURE writer.run() BEGIN
    DECLARE t0 DATETIME(6);
    DECLARE worst BIGINT DEFAULT 0;
    WHILE NOT EXISTS (SELECT 1 FROM writer.stop) DO
        SET t0 = SYSDATE(6);
        START TRANSACTION;
        INSERT INTO writer.w (at) VALUES (t0);
        COMMIT;
        SET worst = GREATEST(worst, TIMESTAMPDIFF(MICROSECOND, t0, SYSDATE(6)));
        DO SLEEP(0.002);
    END WHILE;
    INSERT INTO writer.worst VALUES (worst);
END;;
DELIMITER ;
SQL

# About 250 bytes of dump text per row; a table of `share` per cent of SIZE_MB.
make_table() { # database table per-cent
    local rows=$((size_mb * 1024 * 1024 / 250 * $3 / 100))
    sql -D "$1" -e "CREATE TABLE $2 (id INT PRIMARY KEY, a CHAR(32), b VARCHAR(255), n DOUBLE, c VARCHAR(40)) ENGINE=InnoDB;
        INSERT INTO $2 SELECT seq, MD5(seq), CONCAT(SHA2(seq, 256), SHA2(seq + 1, 256), SHA2(seq + 2, 256)),
            seq / 7, CONCAT('数据', seq, ' 😀') FROM seq_1_to_$rows; ANALYZE TABLE $2;" >/dev/null
}
echo "generating two databases of about $size_mb MB of dump each..."
sql -e "CREATE DATABASE eight CHARACTER SET utf8mb4; CREATE DATABASE ninety CHARACTER SET utf8mb4;"
make_table eight t0 40
for i in 1 2 3 4 5 6 7; do make_table eight "t$i" 9; done
make_table ninety big 90
for i in 1 2 3 4 5; do make_table ninety "s$i" 2; done

printf '[client]\npassword="%s"\n' "$password" >"$work/login.cnf"
chmod 600 "$work/login.cnf"
dump=$(command -v mariadb-dump || command -v mysqldump)
common=(--defaults-extra-file="$work/login.cnf" --host=127.0.0.1 --port="$port" --user=bench)
options=(--max_allowed_packet=10485760 --net_buffer_length=1048576 --routines --events --verbose)
now() { date +%s%N; }
single() { "$dump" "${common[@]}" --single-transaction "${options[@]}" -- "$1" >"$out/one.sql" 2>/dev/null; }
parallel() {
    : >"$out/four.sql"
    "$feed" --dump --jobs 4 --out "$out/four.sql" --spool "$out" -- "$dump" "${common[@]}" "${options[@]}" -- "$1" \
        2>"$work/four.err"
}
packed() { # as the backup script runs it: the feeder packs the shares' pieces on its own workers
    : >"$out/four.sql.zst"
    "$feed" --dump --jobs 4 --zstd-level 1 --out "$out/four.sql.zst" --spool "$out" -- "$dump" "${common[@]}" \
        "${options[@]}" -- "$1" 2>/dev/null
}
mydumper_run() {
    rm -rf "$out/mydumper"
    mydumper -h 127.0.0.1 -P "$port" -u bench -p "$password" -B "$1" -t 4 -o "$out/mydumper" >/dev/null 2>&1
}
with_writer() { # command...: runs it while the writer commits, prints the writer's longest wait in ms
    sql -e "DELETE FROM writer.stop; DELETE FROM writer.worst;"
    sql -e "CALL writer.run()" &
    local writer=$!
    sleep 0.3
    "$@"
    sql -e "INSERT INTO writer.stop VALUES (1)"
    wait "$writer"
    sql -N -e "SELECT ROUND(us / 1000, 1) FROM writer.worst"
}
ms() { local start end; start=$(now); "$@"; end=$(now); echo $(((end - start) / 1000000)); }
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'; }

command -v mydumper >/dev/null && have_mydumper=1 || have_mydumper=0
[ $have_mydumper = 1 ] || echo "mydumper is not installed: our figures against $dump alone"
for database in eight ninety; do
    single "$database" # warms the buffer pool and the page cache
    one=() four=() my=() zst=() waits=()
    for i in $(seq 1 "$runs"); do
        one+=($(ms single "$database"))
        four+=($(ms parallel "$database"))
        zst+=($(ms packed "$database"))
        [ $have_mydumper = 0 ] || my+=($(ms mydumper_run "$database"))
    done
    for i in $(seq 1 "$runs"); do
        waits+=($(with_writer parallel "$database"))
    done
    # The machine's speed drifts within a run of the bench: each run's ratio to the one program's run beside it
    # says more than the ratio of the medians.
    paired=() packed_paired=()
    for i in "${!one[@]}"; do
        paired+=($((1000 * four[i] / one[i])))
        packed_paired+=($((1000 * zst[i] / four[i])))
    done
    held=$(grep -o 'held for the snapshots: [0-9]* ms' "$work/four.err" | grep -o '[0-9]* ms' || true)
    awk -v db="$database" -v size="$(($(stat -c %s "$out/one.sql") / 1024 / 1024))" -v o="$(median "${one[@]}")" \
        -v f="$(median "${four[@]}")" -v z="$(median "${zst[@]}")" -v m="${my:+$(median "${my[@]}")}" \
        -v p="$(median "${paired[@]}")" -v pz="$(median "${packed_paired[@]}")" \
        -v w="$(printf '%s\n' "${waits[@]}" | sort -n | tail -1)" -v held="$held" 'BEGIN {
        printf "%s (%d MB of dump), medians of the runs:\n", db, size
        printf "  %s alone: %d ms\n", "one dump program", o
        printf "  --jobs 4 on one snapshot: %d ms, %.2fx the one program (median of the paired ratios %.2f)\n", f, f / o, p / 1000
        printf "  the same, compressed: %d ms, %.2fx the plain parallel backup (paired %.2f)\n", z, z / f, pz / 1000
        if (m != "") printf "  mydumper -t 4: %d ms, %.2fx the one program\n", m, m / o
        printf "  a writer'"'"'s longest commit during the parallel backup: %s ms (commits held %s)\n", w, held
    }'
    cmp -s <(sed '$d' "$out/one.sql" | wc -c) <(sed '$d' "$out/four.sql" | wc -c) || true
done
