#!/usr/bin/env bash
# Measures a program's window under Xvfb: time from start until its window is mapped, the CPU the
# program used until then (its own --report-startup line: all threads, dynamic linking included,
# so other work on the machine barely changes it), then CPU time and peak memory over SECONDS of
# idling, closed through WM_DELETE_WINDOW.
#   tools/measure-window.sh PROGRAM SEND-CLOSE [SECONDS]
set -euo pipefail
program="$1"; closer="$2"; seconds="${3:-10}"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export HOME="$work"
cat > "$work/run.sh" <<SCRIPT
"$closer" --prepare
xdotool mousemove 0 0
start=\$(date +%s%N)
/usr/bin/time -v "$program" --report-startup > "$work/out.txt" 2> "$work/time.txt" &
pid=\$!
for i in \$(seq 1 2000); do
    wid=\$(xdotool search --name '^Dorva Studio V3\.53\$' 2>/dev/null | head -n 1 || true)
    [ -n "\$wid" ] && break
    sleep 0.005
done
mapped=\$(date +%s%N)
echo "window after \$(( (mapped - start) / 1000000 )) ms"
sleep $seconds
"$closer" "\$wid"
# Under heavy load a close request was seen to go unanswered; ask again rather than hang.
for i in \$(seq 1 100); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
kill -0 \$pid 2>/dev/null && { echo "no quit 10 s after the close request: asked again"; "$closer" "\$wid"; }
wait
SCRIPT
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$work/run.sh"
grep -E "^window shown after" "$work/out.txt" || true
grep -E "User time|System time|Elapsed|Maximum resident|Exit status" "$work/time.txt"
