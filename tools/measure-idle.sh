#!/usr/bin/env bash
# Idle CPU of a program's window under Xvfb, against an empty JUCE window in the same run:
#   tools/measure-idle.sh PROGRAM EMPTY-WINDOW SEND-CLOSE [SECONDS [PROGRAM ARGS...]]
# Each figure is the CPU time (user + system, in 10 ms clock ticks, over SECONDS, default 10) of
# the process and all its children (the web view's processes included):
#   empty   the empty JUCE window (build/empty-window)
#   before  the program on its device tab, before Help was ever opened
#   help    the Help tab shown, its page loaded (or the offline page)
#   after   back on the device tab, after Help and the web site were shown
# The tabs are opened with their keys (Ctrl+1 device, Ctrl+8 Help, Ctrl+9 web site), sent to the
# window itself, so neither the tabs' widths nor the web view's hold on the input focus matter.
set -euo pipefail
export PROGRAM="$1" EMPTY="$2" CLOSER="$3" SECONDS_IDLE="${4:-10}"
shift 3; [ $# -gt 0 ] && shift
WORK=$(mktemp -d); export WORK; trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home"; mkdir -p "$HOME"
printf '%q ' "$@" > "$WORK/args"

cat > "$WORK/run.sh" <<'SCRIPT'
set -u
tree_pids() { echo "$1"; local c; for c in $(pgrep -P "$1" 2>/dev/null); do tree_pids "$c"; done; }
tree_ticks() {
    local t=0 p
    for p in $(tree_pids "$1"); do
        [ -r "/proc/$p/stat" ] && t=$((t + $(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$p/stat" 2>/dev/null || echo 0)))
    done
    echo "$t"
}
measure() { # NAME PID
    local a b
    a=$(tree_ticks "$2"); sleep "$SECONDS_IDLE"; b=$(tree_ticks "$2")
    echo "$1: $((b - a)) ticks in $SECONDS_IDLE s ($(awk -v t=$((b - a)) -v s="$SECONDS_IDLE" 'BEGIN { printf "%.1f", t / s }') % of a core)"
}
window_of() { # TITLE PID
    local w="" i
    for i in $(seq 1 300); do
        w=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$w" ] && break
        kill -0 "$2" 2>/dev/null || break
        sleep 0.1
    done
    echo "$w"
}
tab() { # tab index: 0 device … 7 Help, 8 web site
    xdotool key --window "$wid" "ctrl+$(( $1 + 1 ))"
}
"$CLOSER" --prepare
xdotool mousemove 0 0

"$EMPTY" > "$WORK/empty.log" 2>&1 &
epid=$!
wid=$(window_of '^Empty JUCE Window$' $epid)
[ -n "$wid" ] || { echo "no empty window"; cat "$WORK/empty.log"; exit 1; }
sleep 2
measure empty $epid
"$CLOSER" "$wid"; wait $epid

eval "\"\$PROGRAM\" $(cat "$WORK/args")" > "$WORK/program.log" 2>&1 &
pid=$!
wid=$(window_of '^Dorva Studio V3\.53$' $pid)
[ -n "$wid" ] || { echo "no program window"; cat "$WORK/program.log"; exit 1; }
sleep 5                        # the demo's keyboard is plugged in and read
measure before $pid
tab 7; sleep 8                  # Help: the web view starts and the page loads
measure help $pid
tab 8; sleep 5                  # the web site
tab 0; sleep 5                  # settle
measure after $pid
"$CLOSER" "$wid"
for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { echo "did not quit"; kill -9 $pid; }
wait $pid; echo "exit=$?"
SCRIPT
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$WORK/run.sh"
