#!/usr/bin/env bash
# Content sync benchmark: an rsync daemon on 127.0.0.1 serves a tree of 5,000
# files; a station syncs it with folivar-sync.
#   bench_sync [total-megabytes]   (default 2048; the tree is made under
#                                   $BENCH_DIR or /var/tmp, and removed after)
# Prints:
#   - a sync of the unchanged tree against `rsync -a` of the same tree with
#     nothing to do (both from the daemon; median of 3 runs each)
#   - the bytes received when one 100 MB file changed, against its size
#   - the time of the switch (the one rename), as folivar-sync reports it
set -euo pipefail

total_mb=${1:-2048}
files=5000
big_mb=100
here=$(cd "$(dirname "$0")" && pwd)
sync_bin=${FOLIVAR_SYNC:-$here/folivar-sync}
work=$(mktemp -d "${BENCH_DIR:-/var/tmp}/folivar-bench-sync-XXXXXX")
daemon_pid=
cleanup() {
  [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

src=$work/central
mkdir -p "$src/Paper" "$work/state" "$work/mirror"
printf '[NewsPapers]\nDaily=http://daily.example/\n' >"$src/Paper/paper.ini"

# 4,999 files share what the 100 MB file leaves of the total, in 50 folders.
echo "making $files files, $total_mb MB in all ..."
each=$(( (total_mb - big_mb) * 1024 * 1024 / (files - 1) ))
for ((i = 0; i < files - 1; i++)); do
  dir=$src/Article/shelf$(( i % 50 ))
  [ -d "$dir" ] || mkdir -p "$dir"
  head -c "$each" /dev/urandom >"$dir/item$i.pdf"
done
mkdir -p "$src/Vedio"
head -c $(( big_mb * 1024 * 1024 )) /dev/urandom >"$src/Vedio/lecture.avi"
du -sh "$src" | sed 's/^/tree: /'

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/rsyncd.conf" <<CONF
use chroot = no
[folivar]
path = $src
read only = yes
uid = $(id -u)
gid = $(id -g)
CONF
rsync --daemon --no-detach --address=127.0.0.1 --port="$port" --config="$work/rsyncd.conf" &
daemon_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
url=rsync://127.0.0.1:$port/folivar
printf 'source = %s\nhost = bench\n' "$url" >"$work/sync.conf"

seconds() {
  local t0 t1
  t0=$(date +%s%N); "$@" >"$work/last.out" 2>"$work/last.err"; t1=$(date +%s%N)
  awk -v ns=$(( t1 - t0 )) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

echo "first sync (fills the station) ..."
first=$(seconds "$sync_bin" --config "$work/sync.conf" --state "$work/state")
switched() { sed -n 's/.*switched to generation [0-9]* in \([0-9.]*\) us.*/\1/p' "$1"; }
switch=("$(switched "$work/last.err")")
rsync -a "$url/" "$work/mirror/"

# An unchanged source keeps the shown generation: no switch in these runs.
r=(); s=()
for run in 1 2 3; do
  r+=("$(seconds rsync -a "$url/" "$work/mirror/")")
  s+=("$(seconds "$sync_bin" --config "$work/sync.conf" --state "$work/state")")
done
rm_ok=$(median3 "${r[@]}")
sync_ok=$(median3 "${s[@]}")

# The 100 MB file replaced by new content of the same size.
head -c $(( big_mb * 1024 * 1024 )) /dev/urandom >"$src/Vedio/lecture.avi.new"
mv "$src/Vedio/lecture.avi.new" "$src/Vedio/lecture.avi"
changed=$(seconds "$sync_bin" --config "$work/sync.conf" --state "$work/state")
received=$(sed -n 's/.* \([0-9]*\) bytes received.*/\1/p' "$work/last.err")
switch+=("$(switched "$work/last.err")")
big=$(( big_mb * 1024 * 1024 ))
[ "$(cmp "$src/Vedio/lecture.avi" "$work/state/Storage/Vedio/lecture.avi" && echo same)" = same ]

echo
printf 'first sync of the whole tree: %.1f s\n' "$first"
printf 'unchanged tree, rsync -a with nothing to do: %.3f s (median of 3: %s)\n' "$rm_ok" "${r[*]}"
printf 'unchanged tree, folivar-sync:                %.3f s (median of 3: %s)\n' "$sync_ok" "${s[*]}"
printf '  ratio: %.2f (target <= 2)\n' "$(ratio "$sync_ok" "$rm_ok")"
printf 'one %d MB file changed: %d bytes received, %.1f s\n' "$big_mb" "$received" "$changed"
printf '  ratio to the file size: %.4f (target <= 1.1)\n' "$(ratio "$received" "$big")"
printf 'switch (rename of the Storage link), microseconds, first and changed sync: %s\n' "${switch[*]}"
printf '  longest: %.1f us (target <= 1000)\n' "$(printf '%s\n' "${switch[@]}" | sort -g | tail -1)"
