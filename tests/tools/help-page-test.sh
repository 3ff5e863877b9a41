#!/usr/bin/env bash
# The demo in a real window under Xvfb with its embedded web view: opening the Help tab loads the
# help page from the update server once, with the program's and the keyboard's versions in its
# query; opening it again loads nothing more; a tab's shortcut typed while the page has the keyboard
# focus still reaches the window. A small loopback HTTP server stands in for the
# update server and logs what it was asked.
set -euo pipefail
demo="$1"
closer="$2"

# The demo takes JUCE's machine-wide single-instance lock: window tests of different build folders
# (run at the same time by scripts/test) take turns. The programs started here do not inherit the
# lock, so one left running cannot hold it.
exec 9> "${TMPDIR:-/tmp}/dorva-demo-window.lock"
flock 9
work=$(mktemp -d)
trap 'kill $server $proxy 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/site"
echo "<html><body>help</body></html>" > "$work/site/index.html"

port=""
for try in $(seq 1 20); do
    candidate=$((20000 + RANDOM % 20000))
    python3 -m http.server "$candidate" --bind 127.0.0.1 --directory "$work/site" > "$work/server.log" 2>&1 &
    server=$!
    sleep 0.5
    if kill -0 $server 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "FAIL: no port for the stand-in server"; exit 1; }

# A proxy configured in the environment, as a user's may be: a listener that notes every connection
# and answers nothing. Requests to this computer (the stand-in server on loopback) must never reach
# it, neither the program's own nor the web view's.
python3 - "$work/proxy.port" > "$work/proxy.log" 2>&1 <<'PROXY' &
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
while True:
    c, _ = s.accept()
    print("connection:", c.recv(200), flush=True)
    c.close()
PROXY
proxy=$!
for i in $(seq 1 50); do [ -s "$work/proxy.port" ] && break; sleep 0.1; done
proxy_url="http://127.0.0.1:$(cat "$work/proxy.port")"

cat > "$work/run.sh" <<SCRIPT
set -u
# A click as a user's: the pointer rests on the spot before the button goes down (a press that
# comes with the move can reach the window before the pointer has entered the button).
click() { xdotool mousemove --window "\$wid" "\$1" "\$2"; sleep 0.2; xdotool click 1; }
"$closer" --prepare
xdotool mousemove 0 0
http_proxy=$proxy_url HTTP_PROXY=$proxy_url https_proxy=$proxy_url ALL_PROXY=$proxy_url \
    "$demo" --update-server "http://127.0.0.1:$port/" > "$work/demo.log" 2>&1 &
pid=\$!
wid=""
for i in \$(seq 1 300); do
    wid=\$(xdotool search --name '^Dorva Studio V3\.53\$' 2>/dev/null | head -n 1 || true)
    [ -n "\$wid" ] && break
    kill -0 \$pid 2>/dev/null || break
    sleep 0.1
done
if [ -z "\$wid" ]; then echo "no window"; kill \$pid 2>/dev/null; exit 1; fi
# The simulated keyboard is plugged in after a second, identified and read; the usage log the
# program sends after the full read tells the server. Only then does the tab bar have its eight
# tabs, and only then does the help page's query carry the keyboard's versions.
for i in \$(seq 1 600); do grep -q 'GET /iosApp/simpleLogFromApp.php' "$work/server.log" && break; sleep 0.1; done
grep -q 'GET /iosApp/simpleLogFromApp.php' "$work/server.log" || echo "keyboard not read"
click 790 27                              # Help (eight tabs with a 37-key USB keyboard)
for i in \$(seq 1 600); do grep -q 'appHelp.php' "$work/server.log" && break; sleep 0.1; done
# The page is shown once it has loaded: the middle of the tab turns from the panel's background
# with its "Loading" note to the page's white.
shown=no
for i in \$(seq 1 300); do               # up to 60 s on a busy machine
    px=\$(import -window "\$wid" -crop 1x1+490+400 -depth 8 txt:- | tail -n 1 | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
    [ "\$px" = "255 255 255" ] && { shown=yes; break; }
    sleep 0.2
done
[ "\$shown" = yes ] || echo "page not shown"
# A click in the page gives it the keyboard focus; a tab's shortcut, typed as on a keyboard,
# must still reach the window and leave the page (the device tab's face turns orange).
click 490 400
sleep 1
xdotool key ctrl+1
selected=no
for i in \$(seq 1 50); do                 # up to 10 s on a busy machine
    face=\$(import -window "\$wid" -crop 1x1+8+27 -depth 8 txt:- | tail -n 1 | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
    set -- \$face
    if [ "\${1:-0}" -gt 200 ] && [ "\${3:-255}" -lt 100 ]; then selected=yes; break; fi
    sleep 0.2
done
echo "device tab face after Ctrl+1 in the page: \$face"
[ "\$selected" = yes ] || echo "shortcut lost in the page"
click 60 27                               # the device tab
sleep 0.5
click 790 27                              # Help again: already loaded
sleep 2
"$closer" "\$wid"
for i in \$(seq 1 300); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done # up to 30 s on a busy machine
if kill -0 \$pid 2>/dev/null; then echo "did not quit"; kill -9 \$pid; exit 1; fi
wait \$pid
echo "exit=\$?"
SCRIPT

out=$(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$work/run.sh" 2>&1 9>&-) || true
echo "$out"
echo "$out" | grep -q '^keyboard not read$' && { cat "$work/demo.log"; echo "FAIL: the keyboard was not read within 60 s"; exit 1; }
echo "$out" | grep -q '^page not shown$' && { cat "$work/demo.log"; echo "FAIL: the help page was not shown within 60 s"; exit 1; }
echo "$out" | grep -q '^shortcut lost in the page$' && { echo "FAIL: Ctrl+1 typed in the help page did not reach the window"; exit 1; }
echo "$out" | grep -q '^exit=0$' || {
    echo "--- output of the demo:"; cat "$work/demo.log"; echo "FAIL: no window, or the demo did not end with 0"; exit 1; }
loads=$(grep -c 'GET /iosApp/appDoc/appHelp.php?' "$work/server.log" || true)
line=$(grep 'GET /iosApp/appDoc/appHelp.php?' "$work/server.log" | head -n 1 || true)
echo "$line"
[ "$loads" -eq 1 ] || { cat "$work/server.log"; echo "FAIL: the help page was asked for $loads times"; exit 1; }
echo "$line" | grep -q 'appHelp.php?appVer=3.53&Lang=[a-zA-Z_-]\+&system=[^&]*&fwVer=2.1&blVer=2.1&soft=DorvaStudio ' \
    || { echo "FAIL: unexpected help query"; exit 1; }
! grep -q '^connection:' "$work/proxy.log" || { cat "$work/proxy.log"; echo "FAIL: a request to this computer went through the proxy"; exit 1; }
echo "ok"
