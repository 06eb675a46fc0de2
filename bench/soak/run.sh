#!/usr/bin/env bash
# Starts the soak run: an X server, a window-less desktop session with its
# accessibility bus, then the scripted visitor (soak.py) against the kiosk.
#   bench/soak/run.sh <build-folder> [soak.py options: --rounds N --interval S]
# Set FOLIVAR_SOAK_DISPLAY to choose the X display (default :79).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
shift
display=${FOLIVAR_SOAK_DISPLAY:-:79}
num=${display#:}

# matplotlib draws the plot; it is needed by this run only.
if ! /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends python3-matplotlib
fi

rm -f "/tmp/.X$num-lock" "/tmp/.X11-unix/X$num"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp +extension GLX +extension RANDR >"/tmp/folivar-soak-xvfb-$num.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$num" ] && break; sleep 0.1; done
export DISPLAY=$display
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  sleep 1
  status=0
  /usr/bin/python3 "$0" "$@" || status=$?
  kill $launcher 2>/dev/null || true
  exit $status' "$here/soak.py" --bin "$build/bin" --out "$build/soak" "$@"
