#!/usr/bin/env bash
# The longest message-thread block while each tab is opened for the first time, in a real window
# under Xvfb. The program runs with --report-stalls (a line for each message that waited 20 ms or
# more); each tab is opened in turn, left to right, with its key (Ctrl+1…9, as a user would; the
# keys do not depend on how wide the tabs are drawn), then the device tab again.
#   tools/measure-stalls.sh PROGRAM SEND-CLOSE [PROGRAM ARGS...]
# TABS: how many tabs the program shows (default 8: the demo's 37-key USB keyboard; the plain
# program without a keyboard shows 7). 8 leaves out Bluetooth (6), 7 also Misc. (5), as the program
# does. "start" is the block from start until the window is idle. SHOTS=DIR keeps a screenshot
# after each tab, to see that the right one opened.
set -euo pipefail
export PROGRAM="$1" CLOSER="$2" TABS="${TABS:-8}"
shift 2
WORK=$(mktemp -d); export WORK; trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home"; mkdir -p "$HOME"
printf '%q ' "$@" > "$WORK/args"

cat > "$WORK/run.sh" <<'SCRIPT'
set -u
"$CLOSER" --prepare
xdotool mousemove 0 0
eval "\"\$PROGRAM\" --report-stalls $(cat "$WORK/args")" > "$WORK/program.log" 2>&1 &
pid=$!
wid=""
for i in $(seq 1 300); do
    wid=$(xdotool search --name '^Dorva Studio V3\.53$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
[ -n "$wid" ] || { echo "no window"; cat "$WORK/program.log"; exit 1; }
longest() { # the longest block reported since line $1
    tail -n +$(( $1 + 1 )) "$WORK/program.log" | sed -n 's/^message thread blocked \([0-9]*\) ms$/\1/p' \
        | sort -n | tail -n 1
}
lines() { wc -l < "$WORK/program.log"; }
sleep 5   # start-up, and the demo's keyboard plugged in and read
echo "start: longest block $(longest 0 || true) ms"
names=(device velocity-curves assignments sensitivity timings misc bluetooth help website)
case "$TABS" in 9) shown="1 2 3 4 5 6 7 8" ;; 8) shown="1 2 3 4 5 7 8" ;; *) shown="1 2 3 4 7 8" ;; esac
for i in $shown 0; do
    from=$(lines)
    # Sent to the window itself: the Help tab's web view takes the input focus once it shows.
    xdotool key --window "$wid" "ctrl+$((i + 1))"
    sleep 4
    b=$(longest "$from")
    echo "tab $i (${names[$i]}): longest block ${b:-<20} ms"
    [ -n "${SHOTS:-}" ] && import -window root "$SHOTS/tab$i.png"
done
"$CLOSER" "$wid"
for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { echo "did not quit"; grep -v "^ALSA lib" "$WORK/program.log" | tail -n 20; ps -ef --forest | grep -A3 -- "--report-stalls" | grep -v grep; kill -9 $pid; }
wait $pid; echo "exit=$?"
SCRIPT
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$WORK/run.sh"
