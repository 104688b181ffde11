#!/bin/sh
# Runs one test program on an X server of its own (so tests running side by
# side neither cover each other's windows nor see each other's keys), with a
# session bus, the accessibility bus and, with --wm, a window manager:
#   x11session.sh [--wm] PROGRAM [ARGS...]
set -eu
wm=0
if [ "${1:-}" = --wm ]; then wm=1; shift; fi

if [ -z "${QUIVERA_TEST_X_SERVER:-}" ]; then
  # The server picks a free display itself (-displayfd), so several of these
  # can start at once. -noreset: by default a server resets when its last
  # client leaves and drops every connection still in its handshake; the
  # accessibility launcher below connects and leaves just as the program
  # starts, which then fails to open the display.
  numberfile=$(mktemp)
  Xvfb -displayfd 5 -noreset -screen 0 1280x1024x24 -nolisten tcp 5>"$numberfile" >/dev/null 2>&1 &
  xvfb=$!
  tries=0
  while [ ! -s "$numberfile" ] && [ $tries -lt 100 ] && kill -0 $xvfb 2>/dev/null; do
    sleep 0.1; tries=$((tries + 1))
  done
  number=$(cat "$numberfile")
  rm -f "$numberfile"
  case "$number" in
    '' | *[!0-9]*) echo "Xvfb did not start" >&2; kill $xvfb 2>/dev/null; exit 1 ;;
  esac
  # Nothing starts before the server answers a client.
  tries=0
  until DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -ge 100 ] || ! kill -0 $xvfb 2>/dev/null; then
      echo "Xvfb on :$number does not answer" >&2; kill $xvfb 2>/dev/null; exit 1
    fi
    sleep 0.1
  done
  status=0
  QUIVERA_TEST_X_SERVER=1 DISPLAY=":$number" "$0" $( [ $wm = 1 ] && echo --wm ) "$@" || status=$?
  kill $xvfb 2>/dev/null || true
  wait $xvfb 2>/dev/null || true
  exit $status
fi
if [ -z "${QUIVERA_TEST_SESSION_BUS:-}" ]; then
  export QUIVERA_TEST_SESSION_BUS=1
  exec dbus-run-session -- "$0" $( [ $wm = 1 ] && echo --wm ) "$@"
fi

pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

# The accessibility bus: started by the launcher, which registers org.a11y.Bus
# on the session bus; Qt applications then expose their widgets when asked.
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  if [ -x "$candidate" ]; then launcher=$candidate; break; fi
done
if [ -n "$launcher" ]; then
  "$launcher" --launch-immediately >/dev/null 2>&1 &
  pids="$pids $!"
fi
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0

if [ $wm = 1 ] && command -v openbox >/dev/null 2>&1; then
  openbox --sm-disable >/dev/null 2>&1 &
  pids="$pids $!"
  sleep 0.3
fi

"$@"
