#!/usr/bin/env bash
# Kill-at-random soak: Kestrun uploads e-mails to the reference server on
# 127.0.0.1 while both are killed (SIGKILL) at random moments, many of them
# while file data flows, and restarted; the server comes back with one of its
# fault switches now and then. At the end every file the server finished is
# checked byte for byte (SHA-256) against what was queued, and the script
# prints the e-mails lost, sent twice and corrupted and the recovery times.
#
#   scripts/soak.sh [--kills N] [--minutes M] [--emails E] [--max-mib S] [--build DIR]
#
# Bounded in time (M minutes for the kills, then at most as long again for
# the queue to drain) and in count. Only the processes this script started
# are stopped, by their pid. Ends non-zero when anything was lost, sent twice
# or corrupted.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

kills=6 minutes=2 emails=4 maxmib=8 build=""
while [ $# -gt 0 ]; do
  case $1 in
    --kills) kills=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --emails) emails=$2; shift 2 ;;
    --max-mib) maxmib=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: $0 [--kills N] [--minutes M] [--emails E] [--max-mib S] [--build DIR]"; exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  if [ -x "$PORVALO_ROOT/build/agent/Kestrun" ]; then build="$PORVALO_ROOT/build"; else build="$PORVALO_ROOT/build-test"; fi
fi
for program in agent/Kestrun agent/porvalo-send server/porvalo-server; do
  [ -x "$build/$program" ] || { echo "missing $build/$program: build first"; exit 2; }
done

home=$(mktemp -d "${TMPDIR:-/tmp}/porvalo-soak.XXXXXX")
porvalo_private_home "$home"
export QT_QPA_PLATFORM=offscreen PORVALO_UNATTENDED=1 PORVALO_POLL_MS=500 PORVALO_RECONNECT_MS=1000
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
storage="$home/storage"
printf 'soak@porvalo.test\tsoak\tSOAK-ACCOUNT-0001\t1099511627776\n' > "$home/accounts"

server_pid="" agent_pid="" port="" webport=""
now() { date +%s.%N; }
start_server() {
  local options=()
  case $((RANDOM % 4)) in
    0) options=(--drop-after-bytes $(( (RANDOM % 64 + 1) * 65536 )) --drop-count 2) ;;
    1) options=(--fina-quiet-ms 150) ;;
  esac
  # The web side too: the agent's update check must stay on this machine.
  "$build/server/porvalo-server" --listen "127.0.0.1:${port:-0}" --web-listen "127.0.0.1:${webport:-0}" \
    --storage "$storage" --accounts "$home/accounts" --log "$home/server.log" "${options[@]}" \
    >> "$home/server.out" 2>&1 &
  server_pid=$!
  if [ -z "$port" ]; then
    for _ in $(seq 100); do grep -q '^web listening on ' "$home/server.out" && break; sleep 0.1; done
    port=$(sed -n 's/^listening on 127.0.0.1://p' "$home/server.out" | head -1)
    webport=$(sed -n 's/^web listening on 127.0.0.1://p' "$home/server.out" | head -1)
    [ -n "$port" ] && [ -n "$webport" ] || { echo "the reference server did not start"; exit 1; }
    export PORVALO_SERVER=127.0.0.1:$port PORVALO_WEB=http://127.0.0.1:$webport
    export PORVALO_SHORTLINK=http://127.0.0.1:$webport
  fi
}
start_agent() {
  "$build/agent/Kestrun" -o >> "$home/agent.out" 2>&1 &
  agent_pid=$!
}
stop_all() {
  [ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop_all EXIT

finished() { ls "$storage/done" 2>/dev/null | wc -l; }
# File data flows while the server's last logged command is a NEWA or RESA.
data_flowing() { tail -n 1 "$home/server.log" 2>/dev/null | grep -qE ' (NEWA|RESA) '; }
# E-mails started or resumed so far: one more after a kill means the upload
# goes on again.
starts() { grep -cE ' (NEWM|RESM) ' "$home/server.log" 2>/dev/null || true; }

start_server
start_agent
"$build/agent/porvalo-send" --account soak@porvalo.test soak > /dev/null

# The e-mails: one to three files each, 1 MiB to max-mib MiB, random bytes.
# A new batch is queued whenever the last one is through, until the kills
# are done; each e-mail is checked as soon as the server has it, and then its
# files are removed on both sides to keep the disk free.
declare -A sums=() files_of=() verified=()
ids=()
total_bytes=0 total_files=0 batch=0
queue_batch() {
  batch=$((batch + 1))
  local e f size path id
  for e in $(seq "$emails"); do
    local list=()
    for f in $(seq $((RANDOM % 3 + 1))); do
      size=$(( (RANDOM % maxmib + 1) * 1048576 - RANDOM ))
      path="$home/files/b$batch-e$e-f$f.bin"
      head -c "$size" /dev/urandom > "$path"
      list+=("$path")
      total_bytes=$((total_bytes + size)); total_files=$((total_files + 1))
    done
    id=$("$build/agent/porvalo-send" --to "r$e@example.test" --subject "soak $batch.$e" "${list[@]}" | sed -n 's/^queued //p')
    ids+=("$id")
    files_of["$id"]="${list[*]}"
    for path in "${list[@]}"; do sums["$id/$(basename "$path")"]=$(sha256sum "$path" | cut -d' ' -f1); done
  done
}
corrupted=0
verify_finished() {
  local id path name
  for id in "${ids[@]}"; do
    [ -n "${verified[$id]:-}" ] && continue
    [ -f "$storage/done/$id/manifest.json" ] || continue
    # Finished, and no longer in the queue: the agent is done with it.
    [ -e "$home/data/Porvalo/MailQueue/$id.txt" ] && continue
    for path in ${files_of[$id]}; do
      name=$(basename "$path")
      if [ ! -f "$storage/done/$id/$name" ] \
         || [ "$(sha256sum "$storage/done/$id/$name" | cut -d' ' -f1)" != "${sums[$id/$name]}" ] \
         || ! grep -q "${sums[$id/$name]}" "$storage/done/$id/manifest.json"; then
        corrupted=$((corrupted + 1))
        echo "corrupted: $id/$name"
      fi
      rm -f "$path" "$storage/done/$id/$name"
    done
    verified["$id"]=1
  done
}
all_verified() { [ "${#verified[@]}" -ge "${#ids[@]}" ]; }
queue_batch

# The kills.
deadline=$(( $(date +%s) + minutes * 60 ))
done_kills=0 agent_kills=0 server_kills=0 data_kills=0
recoveries=()
while [ "$done_kills" -lt "$kills" ] && [ "$(date +%s)" -lt "$deadline" ]; do
  verify_finished
  all_verified && queue_batch
  sleep "0.$((RANDOM % 9 + 1))"
  during_data=0
  if [ $((RANDOM % 3)) -ne 0 ]; then
    # Wait (a little) for file data to flow, then kill in the middle of it.
    for _ in $(seq 60); do data_flowing && { during_data=1; break; }; sleep 0.05; done
  fi
  marker_starts=$(starts)
  killed_at=$(now)
  if [ $((RANDOM % 5)) -lt 3 ]; then
    kill -KILL "$agent_pid" 2>/dev/null || true; wait "$agent_pid" 2>/dev/null || true
    sleep "0.$((RANDOM % 5))"; start_agent; agent_kills=$((agent_kills + 1))
  else
    kill -KILL "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true
    sleep "0.$((RANDOM % 5))"; start_server; server_kills=$((server_kills + 1))
  fi
  done_kills=$((done_kills + 1)); data_kills=$((data_kills + during_data))
  # Recovered: the agent is back at work on the server (an e-mail started or
  # resumed since the kill), or nothing is left to send.
  recovered=""
  for _ in $(seq 1200); do
    if [ "$(starts)" -gt "$marker_starts" ] || [ -z "$(ls "$home/data/Porvalo/MailQueue" 2>/dev/null)" ]; then
      recovered=$(now); break
    fi
    sleep 0.05
  done
  [ -n "$recovered" ] && recoveries+=("$(awk -v a="$recovered" -v b="$killed_at" 'BEGIN {printf "%.3f", a - b}')")
done

# Let the queue drain.
drain_deadline=$(( $(date +%s) + minutes * 60 + 60 ))
while ! all_verified; do
  [ "$(date +%s)" -ge "$drain_deadline" ] && break
  sleep 0.2
  verify_finished
done
stop_all

lost=0 twice=0
for id in "${ids[@]}"; do
  [ -f "$storage/done/$id/manifest.json" ] || { lost=$((lost + 1)); echo "lost: $id"; continue; }
  n=$(grep -c "\* e-mail $id finished" "$home/server.log" || true)
  [ "$n" -gt 1 ] && { twice=$((twice + 1)); echo "sent $n times: $id"; }
done
left=$(ls "$home/data/Porvalo/MailQueue" 2>/dev/null | wc -l)
# With a sanitizer build, its reports land in the programs' output.
reports=$(cat "$home/agent.out" "$home/server.out" | grep -cE 'ERROR: (Address|Leak)Sanitizer|runtime error:' || true)

printf 'e-mails %d, files %d, bytes %d\n' "${#ids[@]}" "$total_files" "$total_bytes"
printf 'kills %d (agent %d, server %d, %d while file data flowed)\n' "$done_kills" "$agent_kills" "$server_kills" "$data_kills"
printf 'lost %d, sent twice %d, corrupted files %d, still queued %d, sanitizer reports %d\n' \
  "$lost" "$twice" "$corrupted" "$left" "$reports"
if [ ${#recoveries[@]} -gt 0 ]; then
  printf '%s\n' "${recoveries[@]}" | sort -n | awk '{a[NR]=$1} END {printf "recovery s: min %.2f, median %.2f, max %.2f (%d measured)\n", a[1], a[int((NR+1)/2)], a[NR], NR}'
fi
echo "details: $home (server.log, agent.out)"
[ "$lost" -eq 0 ] && [ "$twice" -eq 0 ] && [ "$corrupted" -eq 0 ] && [ "$left" -eq 0 ] && [ "$reports" -eq 0 ]
