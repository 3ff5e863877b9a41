#!/usr/bin/env bash
# Starts the demo in a real window under Xvfb, takes a screenshot, checks it, starts a second demo
# beside it (each has its own simulated keyboard), closes both windows like a user would and
# checks the programs ended cleanly with their settings written. When something fails, the
# demos' own output is printed.
set -euo pipefail
demo="$1"
closer="$2"

# The demo takes JUCE's machine-wide single-instance lock: window tests of different build folders
# (run at the same time by scripts/test) take turns. The programs started here do not inherit the
# lock, so one left running cannot hold it.
exec 9> "${TMPDIR:-/tmp}/dorva-demo-window.lock"
flock 9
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

# A second demo beside the first.
"$demo" > "$work/demo2.log" 2>&1 &
pid2=\$!
wid2=""
for i in \$(seq 1 300); do
    wid2=\$(xdotool search --name '^Dorva Studio V3\.53\$' 2>/dev/null | grep -v "^\$wid\$" | head -n 1 || true)
    [ -n "\$wid2" ] && break
    kill -0 \$pid2 2>/dev/null || break
    sleep 0.1
done
if [ -z "\$wid2" ]; then echo "no second window"; kill \$pid \$pid2 2>/dev/null; exit 1; fi
sleep 1
"$closer" "\$wid2"
"$closer" "\$wid"
for p in \$pid \$pid2; do
    for i in \$(seq 1 300); do kill -0 \$p 2>/dev/null || break; sleep 0.1; done # up to 30 s on a busy machine
    if kill -0 \$p 2>/dev/null; then echo "did not quit"; kill -9 \$p; exit 1; fi
done
wait \$pid2
echo "second exit=\$?"
wait \$pid
echo "exit=\$?"
SCRIPT

out=$(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$work/run.sh" 2>&1 9>&-) || true
echo "$out"
if ! echo "$out" | grep -q '^exit=0$' || ! echo "$out" | grep -q '^second exit=0$'; then
    for log in "$work/demo.log" "$work/demo2.log"; do
        [ -f "$log" ] && { echo "--- output of the demo ($(basename "$log")):"; cat "$log"; }
    done
    echo "FAIL: a demo did not show its window or did not end with 0"
    exit 1
fi

size=$(identify -format '%wx%h' "$work/shot.png")
[ "$size" = "980x702" ] || { echo "FAIL: window is $size, expected 980x702 (panels 680, status line 22)"; exit 1; }
colours=$(convert "$work/shot.png" -format '%k' info:)
[ "$colours" -gt 50 ] || { echo "FAIL: screenshot looks blank ($colours colours)"; exit 1; }
[ -s "$HOME/.DorvaStudio/DorvaStudio.settings" ] || { echo "FAIL: settings file not written"; exit 1; }
if [ -n "${3:-}" ]; then mkdir -p "$3" && cp "$work/shot.png" "$3/demo-window.png"; fi
echo "ok: $size, $colours colours"
