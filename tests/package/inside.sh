#!/bin/bash
# Inside the installed Debian root (install-test enters it): starts the server as its systemd
# unit says (its user, state folder, working folder and ExecStart) and runs signin.py with the
# installed app in a D-Bus session with a Secret Service.
set -euo pipefail
unit=/lib/systemd/system/orvane-server.service
setting() { sed -n "s/^$1=//p" "$unit" | tail -n 1; }
user=$(setting User)
group=$(setting Group)
state=/var/lib/$(setting StateDirectory)
read -ra command <<<"$(setting ExecStart)"
log=/tmp/test/server.log

# What systemd does before ExecStart: the state folder, the user's own, and the working folder.
install -d -m "$(setting StateDirectoryMode)" -o "$user" -g "$group" "$state"
cd "$(setting WorkingDirectory)"
HOME=$state setpriv --reuid="$user" --regid="$group" --init-groups --no-new-privs -- \
  "${command[@]}" >"$log" 2>&1 &
server=$!
stop_server() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
trap stop_server EXIT
for _ in $(seq 300); do
  grep -q '^listening on https://' "$log" && break
  kill -0 "$server" 2>/dev/null || { echo "inside: the server ended:"; cat "$log"; exit 1; }
  sleep 0.1
done
grep -q '^listening on https://' "$log" || { echo "inside: the server did not start:"; cat "$log"; exit 1; }
echo "inside: $(head -n 1 "$log") (as $user, from $unit)"

rm -rf /tmp/test/home /tmp/test/run
mkdir -p /tmp/test/home /tmp/test/run
chmod 700 /tmp/test/run
status=0
HOME=/tmp/test/home XDG_RUNTIME_DIR=/tmp/test/run LANG=C.UTF-8 dbus-run-session -- bash -c '
  # A throw-away keyring, unlocked, as a desktop session provides one.
  eval "$(printf install-test | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
  python3 /tmp/test/signin.py demo@orvane.test Install-Test-1 Demo' || status=$?

# The server saw the sign-in and the today screen's request, over TLS from the app.
if [ $status -eq 0 ]; then
  for request in "POST /api/auth/login 200" "GET /api/attendance/today 200"; do
    grep -q " $request " "$log" || { echo "inside: no '$request' in the server's log"; status=1; }
  done
fi
[ $status -eq 0 ] || { echo "inside: the server's log:"; cat "$log"; }
exit $status
