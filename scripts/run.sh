#!/usr/bin/env bash
# Sets up everything on a fresh Debian machine, builds the program and starts
# `velodar` on a program folder of the user's own:
#   ${VELODAR_HOME:-${XDG_DATA_HOME:-~/.local/share}/velodar}
# The programs, their pictures and the empty "velodar.dat" are installed
# there (the patcher updates that folder, so it must be the user's).
#
# Unless VELODAR_LIST_HOST names the service's list server, the project's
# own stand-in service is started beside the program on 127.0.0.1 with one
# account, printed below, and the program is pointed at it; a shared folder
# and a download folder are set up on the first run, so one can log in and
# browse one's own server on this machine. The stand-in ends with the
# program.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${VELODAR_SKIP_INSTALL:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELODAR_BENCH=OFF
cmake --build build -j "$(nproc)" --target velodar update velodar-node velodar-testservice velodar_dat velodar_images

DIR="${VELODAR_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/velodar}"
mkdir -p "$DIR"
cp -f build/bin/velodar build/bin/update "$DIR/"
rm -rf "$DIR/res"
cp -r build/bin/res "$DIR/res"
[ -f "$DIR/velodar.dat" ] || cp build/bin/velodar.dat "$DIR/velodar.dat"
# The program finds its folder from its own place; no override is needed.
unset VELODAR_HOME

SERVICE_PID=""
cleanup() { if [ -n "$SERVICE_PID" ]; then kill "$SERVICE_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT

NODE_ARGS=()
if [ -z "${VELODAR_LIST_HOST:-}" ]; then
  USER_ID="${VELODAR_DEMO_USER:-velodar}"
  USER_PW="${VELODAR_DEMO_PASSWORD:-velodar1}"
  mkdir -p "$DIR/stand-in/web"
  PORTS="$DIR/stand-in/ports"
  : > "$PORTS"
  build/bin/velodar-testservice --user "$USER_ID:$USER_PW:10000" --web "$DIR/stand-in/web" --wait-signal \
    > "$PORTS" 2> "$DIR/stand-in/service.log" &
  SERVICE_PID=$!
  for _ in $(seq 1 100); do
    grep -q '^http ' "$PORTS" && break
    sleep 0.1
  done
  port() { awk -v n="$1" '$1 == n { print $2 }' "$PORTS"; }
  NODE_ARGS=(--list-host 127.0.0.1 --list-port "$(port list)" --cash-port "$(port cash)"
             --auth-port "$(port auth)" --probe-port "$(port probe)"
             --web-host "http://127.0.0.1:$(port http)")
  echo "A local stand-in service runs on 127.0.0.1 (list port $(port list))."
  echo "Log in with the ID \"$USER_ID\" and the password \"$USER_PW\"."
else
  NODE_ARGS=(--list-host "$VELODAR_LIST_HOST")
fi

# The service's addresses are installation settings; the headless node
# writes them (and, on the first run, a server name, a shared folder and a
# download folder) into the program folder's settings.
SETUP="quit"
if [ ! -d "$DIR/share" ]; then
  mkdir -p "$DIR/share" "$DIR/down"
  SETUP=$'set ServerName 내 서버\nshare add 공유 '"$DIR/share"$'\nset DownloadPath '"$DIR/down"$'\nquit'
fi
printf '%s\n' "$SETUP" | build/bin/velodar-node --home "$DIR" "${NODE_ARGS[@]}" > /dev/null

# The web pages' renderer refuses to start its sandbox for root (a
# container, a test machine): there it runs without one.
if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_CHROMIUM_FLAGS:-}" ]; then
  export QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
fi
echo "Starting $DIR/velodar"
"$DIR/velodar" "$@" || true
