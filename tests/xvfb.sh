#!/usr/bin/env bash
# Starts or stops the Xvfb server the X tests share.
set -u
cmd=$1 display=$2
num=${display#:}
pidfile=/tmp/folivar-xvfb-$num.pid
case $cmd in
  start)
    if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then exit 0; fi
    rm -f "/tmp/.X$num-lock" "/tmp/.X11-unix/X$num"
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp +extension GLX +extension RANDR >/tmp/folivar-xvfb-$num.log 2>&1 &
    echo $! >"$pidfile"
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$num" ] && exit 0
      sleep 0.1
    done
    echo "Xvfb did not start on $display" >&2
    cat /tmp/folivar-xvfb-$num.log >&2
    exit 1
    ;;
  stop)
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
    rm -f "$pidfile"
    exit 0
    ;;
esac
