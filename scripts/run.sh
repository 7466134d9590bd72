#!/usr/bin/env bash
# Builds Tessaloom and runs the client against the local stand-in service with
# demo data. A stand-in already answering on 127.0.0.1:<port> is reused (and
# said so); one started here is stopped when the client (and any copy it
# restarted, after a logout or a factory switch) has ended. Safe to run again;
# extra arguments go to the client.
#
# TESS_STANDIN_PORT=<port> chooses the port (8260 by default). One stand-in
# serves the demo database at a time: beside one serving it on another port,
# run.sh says so and starts nothing.
# A stand-in started here writes its output to standin-<port>.log beside
# the demo database, in the user's own folder; run.sh prints its path, and
# waits for it as long as it is starting (saying so after a few seconds).
# TESS_STANDIN_NOW=yyyy-MM-ddTHH:mm:ss starts a stand-in started here with its
# clock at that moment (a later day of the demo, without waiting for it).
# TESS_RUN_CLIENT and TESS_RUN_STANDIN, both set, run those programs as they
# are instead of building (the tests run a stand-in for the client).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

port="${TESS_STANDIN_PORT:-8260}"
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "TESS_STANDIN_PORT must be a port number (1-65535), not: $port" >&2
    exit 2
fi

url="http://127.0.0.1:$port"
if [ -n "${TESS_RUN_CLIENT:-}" ] && [ -n "${TESS_RUN_STANDIN:-}" ]; then
    client="$TESS_RUN_CLIENT"
    standin="$TESS_RUN_STANDIN"
else
    "$top/scripts/deps.sh"
    build="${TESS_RUN_BUILD_DIR:-$top/build-run}"
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF
    cmake --build "$build" --target tessaloom tessaloom-standin -j "$(nproc)"
    client="$build/app/tessaloom"
    standin="$build/standin/tessaloom-standin"
fi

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

# The picture store's key pair lives beside the demo database (made once,
# 0600) and reaches the stand-in and the client through their environment,
# never a command line, the settings file or a log.
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/tessaloom-standin"
key_file="$data_dir/store-key"
"$top/scripts/storekey.sh" "$key_file"
# The stand-in serves a database only from a folder no other user may write
# into. An earlier run.sh left the demo's folder as the umask made it (0775
# under a umask of 002), and the stand-in refused it: the folder of the
# user's is made private again (a link the user put there is left alone).
if [ -d "$data_dir" ] && [ ! -L "$data_dir" ] && [ -O "$data_dir" ]; then
    chmod 700 "$data_dir"
fi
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
    # Beside the demo database, in the user's own folder, and made afresh:
    # never through a name someone else put there (in a shared folder
    # another user's link of that name would have had a file of the user's
    # truncated).
    log="$data_dir/standin-$port.log"
    rm -f -- "$log"
    (umask 077 && set -o noclobber && : >"$log")
    now_args=()
    [ -n "${TESS_STANDIN_NOW:-}" ] && now_args=(--now "$TESS_STANDIN_NOW")
    "$standin" --port "$port" --seed demo "${now_args[@]}" >>"$log" 2>&1 &
    standin_pid=$!
    trap stop_standin EXIT
    # Waited for as long as it is alive and starting: it ends itself when it
    # cannot start, and a busy machine can take it well past any fixed few
    # seconds (its first start makes the demo). Only a hang reaches the bound.
    started=$SECONDS
    said_starting=""
    until grep -q "listening on" "$log" 2>/dev/null; do
        if ! kill -0 "$standin_pid" 2>/dev/null; then
            if grep -q "another stand-in serves" "$log"; then
                # One stand-in serves a database at a time: no second one,
                # no client.
                other=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" | head -n 1 || true)
                echo "Not started: another stand-in already serves the demo database${other:+ at $other}" \
                    "(run.sh${other:+ with TESS_STANDIN_PORT=${other##*:}} uses it, or stop it first):" >&2
            else
                echo "The stand-in service did not start:" >&2
            fi
            cat "$log" >&2
            exit 1
        fi
        waited=$((SECONDS - started))
        if [ -z "$said_starting" ] && [ "$waited" -ge 5 ]; then
            echo "The stand-in service is still starting (log: $log)" >&2
            said_starting=1
        fi
        if [ "$waited" -ge 300 ]; then
            echo "The stand-in service has not started in $waited seconds and seems to hang; it is stopped. See $log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "Stand-in service started at $url (log: $log)"
fi

cat <<'TEXT'

  演示账号（超级管理员）：手机号 13800000001   密码 demo1234
  初始密码账号（员工）：  手机号 13800000004   密码 Tg530982

TEXT

# Logging out or switching factory restarts the client: the new copy starts
# while the old one still runs. So the client gets the write end of a pipe
# (descriptor 3, named in TESSALOOM_LAUNCHER_FD), keeps it for its life and
# hands it to the copy it restarts; nothing else it starts inherits it. Once
# the first copy has ended this shell lets go of its own write end and reads:
# the read ends the moment the last copy has, with no scan of the processes.
pipe_dir=$(mktemp -d)
mkfifo -m 600 "$pipe_dir/client"
# Opened for reading and writing first, so that neither open below waits
# for the other side.
exec {both}<>"$pipe_dir/client"
exec {hold}>"$pipe_dir/client" {watch}<"$pipe_dir/client"
exec {both}<&-
rm -r "$pipe_dir"

status=0
TESSALOOM_SERVICE_URL="$url" TESSALOOM_LAUNCHER_FD=3 "$client" "$@" 3>&"$hold" {hold}>&- {watch}<&- || status=$?
exec {hold}>&-
# Nothing is ever written: the read returns when no copy holds the pipe.
while read -r -u "$watch" _; do :; done
exit "$status"
