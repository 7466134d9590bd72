#!/usr/bin/env bash
# Makes the picture store's key pair for the local stand-in once: FILE gets
# two lines, the key id and the secret, readable by its owner only. An
# existing file is kept (its mode is tightened), so the stand-in and the
# client agree on the same pair every time. Prints nothing of the pair.
set -euo pipefail
file=${1:?usage: $(basename "$0") FILE}

random_hex() {
    od -An -N16 -tx1 /dev/urandom | tr -d ' \n'
}

valid() {
    local id secret extra
    { read -r id && read -r secret; } <"$1" || return 1
    extra=$(sed -n '3,$p' "$1")
    [[ "$id" =~ ^AKID[0-9a-f]{32}$ && "$secret" =~ ^[0-9a-f]{32}$ && -z "$extra" ]]
}

if [ -f "$file" ] && valid "$file"; then
    chmod 600 "$file"
    exit 0
fi

# The stand-in serves a database only from a folder no other user may write
# into, below folders no other user may change, and the demo's is this one:
# folders made on the way are never writable by the group or others
# (a umask of 002 made them 0775), the last one is 0700.
(umask "$(printf '%04o' $((0$(umask) | 022)))" && mkdir -p -m 700 "$(dirname "$file")")
tmp=$(umask 077 && mktemp "$file.XXXXXX")
trap 'rm -f "$tmp"' EXIT
printf 'AKID%s\n%s\n' "$(random_hex)" "$(random_hex)" >"$tmp"
chmod 600 "$tmp"
mv -f "$tmp" "$file"
trap - EXIT
