#!/usr/bin/env bash
# Installs what the client needs to build and test on Debian, when missing.
# Sourced by the other scripts; safe to run again.
set -euo pipefail

PORVALO_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils trayer openbox imagemagick fonts-dejavu-core
)

porvalo_missing_packages() {
  local missing=()
  for p in "${PORVALO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]:-}"
}

porvalo_install_packages() {
  local missing
  missing=$(porvalo_missing_packages)
  [ -z "$missing" ] && return 0
  echo "Installing: $missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
}

# porvalo_build DIR [cmake options...]: configures once, then builds with both cores.
porvalo_build() {
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$PORVALO_ROOT" -B "$dir" -G Ninja "$@"
  fi
  cmake --build "$dir" -j2
}

# A private runtime directory for the agent's endpoint when the session has none.
porvalo_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/porvalo-runtime.XXXXXX")
    chmod 0700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
  fi
}

# porvalo_desktop WIDTHxHEIGHT [--no-tray]: a virtual X display with a small
# window manager (so that windows have their title bars) and a tray host (the
# tray exists only while one runs); their process ids go into the array `pids`.
porvalo_desktop() {
  local display=:$((80 + RANDOM % 19))
  Xvfb "$display" -screen 0 "$1x24" -nolisten tcp & pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox & pids+=($!)
  [ "${2:-}" = "--no-tray" ] || porvalo_tray_host
  sleep 1
}

# porvalo_tray_host: the panel with the notification area, on $DISPLAY.
porvalo_tray_host() {
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --tint 0x2b2b2b --transparent true --alpha 0 & pids+=($!)
}

# porvalo_stop_agent: stops the Kestrun of the current private home, by the
# process id in its lock file: it may have been started by porvalo-send, and
# a user's own agent or another test's must not be touched.
porvalo_stop_agent() {
  local lock="${XDG_RUNTIME_DIR:-}/porvalo-Kestrun.lock" pid
  [ -f "$lock" ] || return 0
  pid=$(head -n 1 "$lock" 2>/dev/null)
  case "$pid" in ''|*[!0-9]*) return 0 ;; esac
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
}

# porvalo_private_home DIR: a fresh user whose settings, queue and agent
# endpoint live in DIR, so that the user's own are not touched.
porvalo_private_home() {
  mkdir -p "$1"/{data,config,runtime,storage,files}
  chmod 0700 "$1" "$1/runtime"
  export XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config" XDG_RUNTIME_DIR="$1/runtime"
}

# porvalo_reference_server DIR LIMIT [server options...]: the reference server
# on 127.0.0.1 with the account demo@porvalo.test (password "demo", LIMIT bytes
# to send), storing under DIR/storage. Exports PORVALO_SERVER and PORVALO_WEB
# and adds its process id to the array `pids`.
porvalo_reference_server() {
  local dir=$1 limit=$2; shift 2
  printf 'demo@porvalo.test\tdemo\tDEMO-ACCOUNT-0001\t%s\n' "$limit" > "$dir/accounts"
  "$PORVALO_ROOT/build/server/porvalo-server" --listen 127.0.0.1:0 --web-listen 127.0.0.1:0 \
    --storage "$dir/storage" --accounts "$dir/accounts" "$@" > "$dir/server.out" & pids+=($!)
  for _ in $(seq 100); do grep -q '^web listening on ' "$dir/server.out" && break; sleep 0.1; done
  local address web
  address=$(sed -n 's/^listening on //p' "$dir/server.out")
  web=$(sed -n 's/^web listening on //p' "$dir/server.out")
  if [ -z "$address" ] || [ -z "$web" ]; then
    echo "the reference server did not start"
    return 1
  fi
  # The update check and the header picture go to the server's web side.
  export PORVALO_SERVER=$address PORVALO_WEB=http://$web
}

PORVALO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export PORVALO_ROOT
