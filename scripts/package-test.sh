#!/usr/bin/env bash
# The installed client as a normal user would meet it: builds the Debian
# package, installs it, and as a fresh throwaway user queues an e-mail with the
# installed porvalo-send; the installed Kestrun uploads it to the reference
# server from the build. Checks the file byte for byte, that the user's log is
# in the user's state folder and that nothing was written under /usr, then
# removes the package and the user. Needs root (or sudo): it installs a
# package and adds a user. Usage: scripts/package-test.sh
set -euo pipefail
source "$(dirname "$0")/setup.sh"
porvalo_install_packages
porvalo_build "$PORVALO_ROOT/build" -DCMAKE_BUILD_TYPE=Release -DPORVALO_BUILD_TESTS=OFF
(cd "$PORVALO_ROOT/build" && cpack -G DEB >/dev/null)
deb=$(ls "$PORVALO_ROOT"/build/porvalo_*_*.deb | head -n 1)
echo "Package: $deb"
dpkg-deb --info "$deb" | sed -n 's/^ Depends: /Depends: /p'

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
user=porvalo-try-$$
work=$(mktemp -d "${TMPDIR:-/tmp}/porvalo-package.XXXXXX")
chmod 0755 "$work"
pids=()
cleanup() {
  set +e
  local home lock
  home=$(getent passwd "$user" | cut -d: -f6)
  lock="$work/runtime/porvalo-Kestrun.lock"
  [ -f "$lock" ] && $sudo kill "$(head -n 1 "$lock")" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  getent passwd "$user" >/dev/null && $sudo userdel -r "$user" 2>/dev/null
  [ -n "$home" ] && $sudo rm -rf "$home"
  $sudo rm -rf "$work"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$deb" >/dev/null
$sudo useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
mkdir -p "$work/runtime"
$sudo chown "$user" "$work/runtime"
$sudo chmod 0700 "$work/runtime"
touch "$work/marker"
sleep 1

porvalo_reference_server "$work" 10737418240
head -c 3000000 /dev/urandom > "$work/photo.bin"
chmod 0644 "$work/photo.bin"

as_user() {
  $sudo runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/runtime" \
    PORVALO_SERVER="$PORVALO_SERVER" PORVALO_WEB="$PORVALO_WEB" PORVALO_UNATTENDED=1 QT_QPA_PLATFORM=offscreen "$@"
}
as_user porvalo-send --account demo@porvalo.test demo
as_user porvalo-send --to friend@example.com --subject "From the package" "$work/photo.bin" > "$work/queued"
id=$(sed -n 's/^queued //p' "$work/queued")

for _ in $(seq 300); do [ -f "$work/storage/done/$id/manifest.json" ] && break; sleep 0.1; done
fail() { echo "package test: $*"; exit 1; }
[ -f "$work/storage/done/$id/manifest.json" ] || fail "the e-mail did not arrive"
cmp -s "$work/photo.bin" "$work/storage/done/$id/photo.bin" || fail "the file differs"
echo "The installed Kestrun uploaded the e-mail intact."

logs=$($sudo find "$home/.local/state/Porvalo/logs" -name '*Kestrun_*.log' 2>/dev/null | head -n 1)
[ -n "$logs" ] || fail "no log in the user's state folder"
echo "The user's log: $logs"
written=$($sudo find /usr -newer "$work/marker" -not -type d 2>/dev/null | head -n 5)
[ -z "$written" ] || fail "written under /usr: $written"
[ -f "$home/.config/autostart/Kestrun.desktop" ] && grep -q '^Exec=/usr/lib/porvalo/Kestrun -o' "$home/.config/autostart/Kestrun.desktop" \
  || fail "the log-on entry does not point at the installed program"

lock="$work/runtime/porvalo-Kestrun.lock"
[ -f "$lock" ] && $sudo kill "$(head -n 1 "$lock")" 2>/dev/null || true
sleep 0.5
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y porvalo >/dev/null
[ ! -e /usr/lib/porvalo ] && [ ! -e /usr/bin/Kestrun ] || fail "files left after removal"
echo "The package installs, works for a normal user and removes cleanly."
