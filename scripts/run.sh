#!/usr/bin/env bash
# Builds Tessaloom and runs the client against the local stand-in service with
# demo data. A stand-in already answering on 127.0.0.1:<port> is reused (and
# said so); one started here is stopped when the client (and any copy it
# restarted, after a logout or a factory switch) has ended. Safe to run again;
# extra arguments go to the client.
#
# TESS_STANDIN_PORT=<port> chooses the port (8260 by default).
# TESS_STANDIN_NOW=yyyy-MM-ddTHH:mm:ss starts a stand-in started here with its
# clock at that moment (a later day of the demo, without waiting for it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

port="${TESS_STANDIN_PORT:-8260}"
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "TESS_STANDIN_PORT must be a port number (1-65535), not: $port" >&2
    exit 2
fi

"$top/scripts/deps.sh"

build="${TESS_RUN_BUILD_DIR:-$top/build-run}"
url="http://127.0.0.1:$port"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF
cmake --build "$build" --target tessaloom tessaloom-standin -j "$(nproc)"

client="$build/app/tessaloom"
standin="$build/standin/tessaloom-standin"
# /proc/<pid>/exe names the program without symbolic links or a relative
# build folder, so a restarted copy is looked for under that name.
client_file=$(readlink -f "$client")

# True when the stand-in answers on the port (a login without credentials
# gets its JSON refusal back).
standin_answers() {
    local reply
    reply=$(timeout 3 bash -c '
        exec 3<>/dev/tcp/127.0.0.1/'"$port"' || exit 1
        printf "POST /admin/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}" >&3
        cat <&3' 2>/dev/null) || return 1
    [[ "$reply" == *'"status"'* ]]
}

client_running() {
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$client_file" ] && return 0
    done
    return 1
}

# The picture store's key pair lives beside the demo database (made once,
# 0600) and reaches the stand-in and the client through their environment,
# never a command line, the settings file or a log.
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/tessaloom-standin"
key_file="$data_dir/store-key"
"$top/scripts/storekey.sh" "$key_file"
{ read -r store_key_id && read -r store_secret; } <"$key_file"
export TESSALOOM_STORE_KEY_ID="$store_key_id" TESSALOOM_STORE_SECRET="$store_secret"
unset store_key_id store_secret

standin_pid=""
stop_standin() {
    if [ -n "$standin_pid" ] && kill -0 "$standin_pid" 2>/dev/null; then
        kill "$standin_pid" 2>/dev/null || true
        wait "$standin_pid" 2>/dev/null || true
    fi
}

if standin_answers; then
    # Not started here: its data, clock and key pair are its own.
    note=""
    [ -n "${TESS_STANDIN_NOW:-}" ] && note=", TESS_STANDIN_NOW ignored"
    echo "Reusing the stand-in already answering at $url, not started here (its own data and clock$note)"
else
    log="${XDG_RUNTIME_DIR:-/tmp}/tessaloom-standin-$port.log"
    now_args=()
    [ -n "${TESS_STANDIN_NOW:-}" ] && now_args=(--now "$TESS_STANDIN_NOW")
    "$standin" --port "$port" --seed demo "${now_args[@]}" >"$log" 2>&1 &
    standin_pid=$!
    trap stop_standin EXIT
    for _ in $(seq 1 100); do
        grep -q "listening on" "$log" 2>/dev/null && break
        if ! kill -0 "$standin_pid" 2>/dev/null; then
            echo "The stand-in service did not start:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
    if ! grep -q "listening on" "$log"; then
        echo "The stand-in service did not start in time; see $log" >&2
        exit 1
    fi
    echo "Stand-in service started at $url (log: $log)"
fi

cat <<'TEXT'

  演示账号（超级管理员）：手机号 13800000001   密码 demo1234
  初始密码账号（员工）：  手机号 13800000004   密码 Tg530982

TEXT

status=0
TESSALOOM_SERVICE_URL="$url" "$client" "$@" || status=$?
# Logging out or switching factory restarts the client: wait for that copy too.
sleep 1
while client_running; do
    sleep 1
done
exit "$status"
