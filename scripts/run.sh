#!/usr/bin/env bash
# Starts the kiosk from its program folder on the demo content, generating
# the content first when there is none. Without an X display the kiosk runs
# on a virtual display for a while and screenshots are saved for a person to
# look at.
#   scripts/run.sh [build-folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
bin=$build/bin

if [ ! -d "$bin/Storage" ] || [ ! -f "$bin/Password.dat" ]; then
  echo "run: generating the demo content into $bin"
  QT_QPA_PLATFORM=offscreen "$bin/folivar-demo" "$bin"
fi

if [ ! -x "$bin/folivar" ]; then
  echo "run: the demo content is ready in $bin/Storage, but the kiosk window is not built yet."
  exit 0
fi

# The kiosk refuses to run as root, where the web engine has no sandbox. This
# demo runs from the build folder, and usually as root on a fresh test
# machine, so it says that root is meant; an installed kiosk runs as the
# user "folivar" instead (README, "Install on a reading-room PC").
args=()
if [ "$(id -u)" -eq 0 ]; then
  echo "run: running the demo as root (--allow-root): the web engine's sandbox is off for it"
  args+=(--allow-root)
fi
cd "$bin"
if [ -n "${DISPLAY:-}" ]; then
  exec ./folivar "${args[@]}"
fi

screens=$build/screens
seconds=${FOLIVAR_RUN_SECONDS:-40}
mkdir -p "$screens"
display=:91
Xvfb $display -screen 0 1920x1080x24 -nolisten tcp >"$screens/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $kiosk $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X${display#:} ] && break; sleep 0.1; done
export DISPLAY=$display LIBGL_ALWAYS_SOFTWARE=1
./folivar "${args[@]}" >"$screens/folivar.log" 2>&1 &
kiosk=$!
echo "run: no X display here; the kiosk runs on the virtual display $display for $seconds s"
for t in $(seq 5 5 "$seconds"); do
  sleep 5
  kill -0 $kiosk 2>/dev/null || { echo "run: the kiosk ended early; see $screens/folivar.log"; break; }
  import -window root "$screens/kiosk-${t}s.png"
done
echo "run: screenshots are in $screens (open them with any image viewer)"
