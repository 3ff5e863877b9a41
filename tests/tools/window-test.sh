#!/usr/bin/env bash
# Starts the demo in a real window under Xvfb, takes a screenshot, checks it, closes the window
# like a user would and checks the program ended cleanly with its settings written.
set -euo pipefail
demo="$1"
closer="$2"
# $3, when given: a folder to keep the screenshot in.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

cat > "$work/run.sh" <<SCRIPT
set -u
"$closer" --prepare
xdotool mousemove 0 0 # keep the pointer off the window, or a tooltip would cover part of it
"$demo" > "$work/demo.log" 2>&1 &
pid=\$!
wid=""
for i in \$(seq 1 300); do
    wid=\$(xdotool search --name '^Dorva Studio V3\.53\$' 2>/dev/null | head -n 1 || true)
    [ -n "\$wid" ] && break
    kill -0 \$pid 2>/dev/null || break
    sleep 0.1
done
if [ -z "\$wid" ]; then echo "no window"; kill \$pid 2>/dev/null; exit 1; fi
# Give it time to paint and for the simulated keyboard (plugged after a second) to be read.
sleep 4
import -window "\$wid" "$work/shot.png"
"$closer" "\$wid"
for i in \$(seq 1 100); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
if kill -0 \$pid 2>/dev/null; then echo "did not quit"; kill -9 \$pid; exit 1; fi
wait \$pid
echo "exit=\$?"
SCRIPT

out=$(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$work/run.sh")
echo "$out"
echo "$out" | grep -q '^exit=0$' || { cat "$work/demo.log"; echo "FAIL: program did not end with 0"; exit 1; }

size=$(identify -format '%wx%h' "$work/shot.png")
[ "$size" = "980x680" ] || { echo "FAIL: window is $size, expected 980x680"; exit 1; }
colours=$(convert "$work/shot.png" -format '%k' info:)
[ "$colours" -gt 50 ] || { echo "FAIL: screenshot looks blank ($colours colours)"; exit 1; }
[ -s "$HOME/.DorvaStudio/DorvaStudio.settings" ] || { echo "FAIL: settings file not written"; exit 1; }
if [ -n "${3:-}" ]; then mkdir -p "$3" && cp "$work/shot.png" "$3/demo-window.png"; fi
echo "ok: $size, $colours colours"
