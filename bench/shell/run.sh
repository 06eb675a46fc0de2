#!/usr/bin/env bash
# Runs bench_visitor on an X server of its own.
#   bench/shell/run.sh <build-folder> [--cycles N]
# Set FOLIVAR_BENCH_DISPLAY to choose the X display (default :86).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
shift
display=${FOLIVAR_BENCH_DISPLAY:-:86}
num=${display#:}
rm -f "/tmp/.X$num-lock" "/tmp/.X11-unix/X$num"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp +extension GLX >"/tmp/folivar-bench-xvfb-$num.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$num" ] && break; sleep 0.1; done
DISPLAY=$display QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1 LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_BACKEND=software \
  "$build/bin/bench_visitor" "$@"
