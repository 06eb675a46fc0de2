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
# The service's sandbox, as systemd rates it (0 is fully closed, 10 wide
# open; 2.5 and above means a protection went missing).
security=$(systemd-analyze security --offline=true --root="$root" --threshold=25 folivar-sync.service 2>&1) ||
  { echo "$security"; exit 1; }
echo "$security" | tail -n 1
echo "units verified"
