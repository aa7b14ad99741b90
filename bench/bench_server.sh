# Sourced by the benchmarks that need a server: a private MariaDB server on a free loopback port, started by
#   bench_server_start [SERVER OPTION...]
# which sets `work` (a scratch folder), `out` (a folder in memory when there is room, for the dumps, so that
# the disk's write-back does not drown the figures), `port`, `password` (of the account 'bench'@'127.0.0.1',
# which may do everything) and `sql` (the client as root over the socket). At exit the benchmark's own
# bench_before_stop runs when it defines one, then the server is stopped and both folders are removed; a
# subshell that ends does none of that.
# shellcheck shell=bash
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/scripts/lib.sh"

bench_main=$BASHPID
bench_server_cleanup() {
    [ "$BASHPID" = "$bench_main" ] || return 0
    ! declare -F bench_before_stop >/dev/null || bench_before_stop || true
    "$bench_root/scripts/mariadb-server" stop "$work/db" || true
    rm -rf "$work" "$out"
}

bench_server_start() {
    bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    work=$(mktemp -d /tmp/tidewell-bench.XXXXXX)
    out=$(mktemp -d /dev/shm/tidewell-bench.XXXXXX 2>/dev/null || mktemp -d "$work/out.XXXXXX")
    port=$(free_port)
    trap bench_server_cleanup EXIT
    "$bench_root/scripts/mariadb-server" start "$work/db" "$port" --tmpdir="$work" "$@"
    password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
    sql -e "CREATE USER 'bench'@'127.0.0.1' IDENTIFIED BY '$password';
        GRANT ALL PRIVILEGES ON *.* TO 'bench'@'127.0.0.1';"
}

sql() { mariadb --no-defaults --default-character-set=utf8mb4 --socket="$work/db/mysqld.sock" -uroot "$@"; }
