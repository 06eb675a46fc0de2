#!/usr/bin/env bash
# systemd's own check of the sync timer and service, in a scratch root that
# holds the installed program and the system's units (so nothing is
# installed on this machine).
set -euo pipefail
units=$1 program=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/opt/folivar/libexec" "$root/etc/systemd/system" "$root/usr/lib/systemd"
cp "$program" "$root/opt/folivar/libexec/folivar-sync"
cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
cp "$units/folivar-sync.service" "$units/folivar-sync.timer" "$root/etc/systemd/system/"
cd "$root/etc/systemd/system"
out=$(systemd-analyze verify --root="$root" folivar-sync.timer folivar-sync.service 2>&1) || { echo "$out"; exit 1; }
# verify reports some findings without failing; clean means silent.
[ -z "$out" ] || { echo "$out"; exit 1; }
echo "units verified"
