# Shared by scripts/run and scripts/test: package installation and the build.
# shellcheck shell=bash

TIDEWELL_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev qt6-translations-l10n
    libmariadb-dev mariadb-client mariadb-server zstd libzstd-dev zlib1g-dev libsecret-1-dev
    fonts-liberation2 fonts-wqy-microhei
)
TIDEWELL_TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xdotool imagemagick x11-utils
    lintian desktop-file-utils
    openssl openssh-server openssh-client
    gnome-keyring dbus-daemon libsecret-tools
    shellcheck
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the packages of the given lists that are not installed yet.
install_missing() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# A free TCP port on the loopback address.
free_port() {
    python3 - <<'PY' 2>/dev/null || echo 33306
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

# True when something answers on 127.0.0.1:$1.
port_answers() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
