#!/usr/bin/env bash
# Closing the demo's window never hangs. Under Xvfb, the window is closed as a window manager's
# close button does it:
#   - while the Help page loads (the page's reply is held back by the server; the close comes at
#     once after F1, half a second after it, once the web view's child process runs, or once the
#     page was asked for), HELP_TRIES times;
#   - while the firmware image downloads (the server holds the reply back);
#   - while the keyboard, in its boot loader, is being programmed;
#   - while the Bluetooth module's image downloads, and while the module is being programmed.
# Each time the program must be gone within QUIT_BOUND_MS of the close request, and nothing it
# started may be left (the web view's child and WebKit's processes included: each demo runs in a
# session of its own, which must be empty). Everything else is waited for as an event (the window,
# a request reaching the server, a line of the MIDI log, a process), with generous time-outs, so
# a busy machine makes the test slower, not red. Prints "quit after N ms" for every close.
#   quit-test.sh DEMO SEND-CLOSE TEST-SERVER [HELP_TRIES]
set -euo pipefail
demo=$(realpath "$1")
closer=$(realpath "$2")
server=$(realpath "$3")
help_tries="${4:-10}"
bound_ms="${QUIT_BOUND_MS:-2000}"

if [ -z "${DORVA_QUIT_TEST_INSIDE:-}" ]; then
    # The demo takes JUCE's machine-wide single-instance lock: window tests of different build
    # folders take turns. The programs started here do not inherit the lock.
    exec 9> "${TMPDIR:-/tmp}/dorva-demo-window.lock"
    flock 9
    export DORVA_QUIT_TEST_INSIDE=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@" 9>&-
fi

work=$(mktemp -d)
server_pid=""
demo_pid=""
cleanup() {
    [ -n "$demo_pid" ] && kill -9 -- "-$demo_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    if [ -n "${QUIT_TEST_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
failures=0
longest=0
closes=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# True while the process exists and has not ended (a zombie has ended).
alive() {
    local state
    state=$(sed -n 's/^.*) \([A-Za-z]\).*$/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# wait_for SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds; false after SECONDS.
wait_for() {
    local end=$(($(now_ms) + $1 * 1000))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# The live processes of a session (the demo's pid is its session's id), zombies left out.
session_processes() {
    ps -s "$1" -o pid=,stat=,args= 2>/dev/null | awk '$2 !~ /^Z/' || true
}
session_empty() { [ -z "$(session_processes "$1")" ]; }

# start_server [--slow PATH-PART MS]: a local update server logging each request it gets.
start_server() {
    stop_server
    rm -f "$work/server.ctl" && mkfifo "$work/server.ctl"
    "$server" "$@" --print-requests < "$work/server.ctl" > "$work/server.out" 2>&1 &
    server_pid=$!
    exec 3> "$work/server.ctl"
    wait_for 30 grep -q '^server ' "$work/server.out" || { cat "$work/server.out"; echo "FAIL: no test server"; exit 1; }
    port=$(sed -n 's/^server //p' "$work/server.out")
}
stop_server() {
    if [ -n "$server_pid" ]; then
        exec 3>&-
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=""
    fi
}
requests() { grep -c "^request .*$1" "$work/server.out" || true; }
more_requests() { [ "$(requests "$1")" -gt "$2" ]; }

find_window() {
    wid=$(xdotool search --name '^Dorva Studio V3\.53$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] || ! alive "$demo_pid"
}

# start_demo NAME [DEMO OPTIONS]: the demo in a session of its own, pointed at the test server,
# with its MIDI log; sets demo_pid and wid.
start_demo() {
    local name="$1"
    shift
    log="$work/$name.midi.log"
    out="$work/$name.out"
    logs_before=$(requests simpleLogFromApp)
    # A home of its own: a run closed during an update leaves settings (a pending restore offer)
    # that would greet the next demo with a box.
    mkdir -p "$work/home-$name"
    HOME="$work/home-$name" setsid "$demo" --update-server "http://127.0.0.1:$port/" --log "$log" "$@" > "$out" 2>&1 &
    demo_pid=$!
    wid=""
    wait_for 60 find_window
    if [ -z "$wid" ]; then
        cat "$out"
        echo "FAIL: $name: no window"
        exit 1
    fi
}

# The keyboard was identified and read: the usage log goes to the server after the full read.
wait_for_keyboard() {
    wait_for 60 more_requests simpleLogFromApp "$logs_before" || { fail "$1: the keyboard was not read"; return 1; }
}

# close_demo NAME: closes the window, times the program's end and checks nothing is left.
close_demo() {
    local name="$1" start ended status=0 left
    start=$(now_ms)
    "$closer" "$wid"
    while alive "$demo_pid" && [ $(($(now_ms) - start)) -lt 30000 ]; do sleep 0.01; done
    ended=$(now_ms)
    local took=$((ended - start))
    closes=$((closes + 1))
    if alive "$demo_pid"; then
        fail "$name: still running 30 s after the close"
        # A box of its own (a modal one keeps the window from closing), and where it waits.
        for w in $(xdotool search --pid "$demo_pid" 2>/dev/null); do
            echo "window $w: $(xdotool getwindowname "$w" 2>/dev/null)"
        done
        # Where it waits, when gdb is there to tell.
        if command -v gdb > /dev/null; then
            gdb -q -batch -p "$demo_pid" -ex "thread apply all bt 25" 2>&1 | grep -E '^(Thread|#)' | head -n 200 || true
            for child in $(ps -s "$demo_pid" -o pid= | grep -vx " *$demo_pid"); do
                echo "--- process $child: $(ps -o args= -p "$child")"
                gdb -q -batch -p "$child" -ex "thread apply all bt 15" 2>&1 | grep -E '^(Thread|#)' | head -n 60 || true
            done
        fi
        kill -9 -- "-$demo_pid" 2>/dev/null || true
        took=30000
    fi
    wait "$demo_pid" || status=$?
    local emptied=""
    wait_for 10 session_empty "$demo_pid" && emptied=", its processes all gone after $(($(now_ms) - start)) ms"
    echo "$name: quit after $took ms (exit $status$emptied)"
    [ "$took" -gt "$longest" ] && longest=$took
    [ "$took" -le "$bound_ms" ] || fail "$name: quitting took $took ms (bound $bound_ms ms)"
    [ "$status" -eq 0 ] || { cat "$out"; fail "$name: exit status $status"; }
    if ! wait_for 10 session_empty "$demo_pid"; then
        left=$(session_processes "$demo_pid")
        fail "$name: processes left behind: $left"
        kill -9 -- "-$demo_pid" 2>/dev/null || true
        pkill -9 -s "$demo_pid" 2>/dev/null || true
    fi
    demo_pid=""
}


# The window is on screen and painted (the device tab's face is orange), so keys reach the program.
window_painted() {
    local face
    face=$(import -window "$wid" -crop 1x1+8+27 -depth 8 txt:- 2>/dev/null | tail -n 1 \
        | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
    set -- $face
    [ "${1:-0}" -gt 200 ] && [ "${3:-255}" -lt 100 ]
}
web_thread_started() { grep -qx Webview /proc/"$demo_pid"/task/*/comm 2>/dev/null; }
web_child_started() { ps -s "$demo_pid" -o args= | grep -q -- '--juce-gtkwebkitfork-child'; }
log_has() { grep -q -- "$1" "$log" 2>/dev/null; }

# The update's question box ("<model> Firmware", "<model> Bluetooth Firmware"), answered with
# Return (OK). On a loaded machine the box can be found before it takes keys, so Return is sent
# again every 2 s until the box is gone.
box=""
find_box() {
    box=$(xdotool search --all --pid "$demo_pid" --name ' Firmware$' 2>/dev/null | head -n 1 || true)
    [ -n "$box" ]
}
box_gone() { ! xdotool search --all --onlyvisible --pid "$demo_pid" --name ' Firmware$' 2>/dev/null | grep -qx "$box"; }
# The demo's visible windows by name, for a failure's report.
show_windows() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$demo_pid" --name '.' 2>/dev/null); do
        echo "  window $w: $(xdotool getwindowname "$w" 2>/dev/null)"
    done
}
answer_box() {
    wait_for 60 find_box || { fail "$1: no question box"; return 1; }
    local tries
    for tries in $(seq 1 30); do
        press "$box" Return
        wait_for 2 box_gone && return 0
    done
    fail "$1: the question box did not take Return"
    return 1
}

# press WINDOW KEY: the key sent to the window, then released for the whole display. A key sent to
# a window that goes away with it (the question box) can stay down in Xvfb, and its auto-repeat
# then answers the next demo's boxes by itself.
press() {
    xdotool key --window "$1" "$2" 2>/dev/null || true
    xdotool keyup "$2" 2>/dev/null || true
}

# click X Y: a click on the window as a user's, the pointer resting on the spot first.
click() {
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.2
    xdotool click 1
    xdotool mousemove 0 0
}

# start_update NAME: the device tab's "Check new firmware" (or, with "bluetooth", the Bluetooth
# tab's check), then OK in the question that follows.
start_update() {
    local name="$1" what="${2:-firmware}" checks
    checks=$(requests checkNewFirmware)
    if [ "$what" = bluetooth ]; then
        press "$wid" ctrl+7
        wait_for 60 window_painted_bluetooth || { import -window "$wid" "$work/no-bluetooth-tab.png"; fail "$name: no Bluetooth tab"; return 1; }
        click 489 268
    else
        click 691 131
    fi
    wait_for 60 more_requests checkNewFirmware "$checks" || { fail "$name: no firmware check"; return 1; }
    answer_box "$name"
}
# The Bluetooth tab is chosen: its face in the tab bar (at 680, 27 with nine tabs) is orange.
window_painted_bluetooth() {
    local face
    face=$(import -window "$wid" -crop 1x1+680+27 -depth 8 txt:- 2>/dev/null | tail -n 1 \
        | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')
    set -- $face
    [ "${1:-0}" -gt 200 ] && [ "${3:-255}" -lt 100 ]
}

"$closer" --prepare
xdotool mousemove 0 0

# --- While the Help page loads: its reply is held back 20 s (the server has a few threads; each
# held reply keeps one). The close comes once the web
# view's thread runs (it loads WebKit and starts the child), half a second after F1 (as testers
# did it), once the child process runs, and once the page has been asked for.
wants() { [[ " ${QUIT_TEST_CASES:-help download programming bluetooth} " == *" $1 "* ]]; }

wants help && start_server --slow appHelp.php 20000
wants help || help_tries=0
phases=("web view thread running" "after 0.5 s" "child running" "page asked for")
for try in $(seq 1 "$help_tries"); do
    phase="${phases[$(((try - 1) % ${#phases[@]}))]}"
    name="help $try ($phase)"
    asked=$(requests appHelp)
    start_demo "help-$try"
    wait_for 60 window_painted || fail "$name: the window was never painted"
    press "$wid" F1
    case "$phase" in
        "web view thread running") wait_for 60 web_thread_started || fail "$name: the web view never started" ;;
        "after 0.5 s") sleep 0.5 ;;
        "child running") wait_for 60 web_child_started || fail "$name: the web view's child never ran" ;;
        "page asked for") wait_for 60 more_requests appHelp "$asked" || fail "$name: the page was never asked for" ;;
    esac
    close_demo "$name"
done

# --- While the firmware image downloads: the server holds its reply back a minute.
if wants download; then
    start_server --slow downloadFirmware.php 60000
    name="firmware download"
    start_demo firmware-download
    if wait_for_keyboard "$name" && start_update "$name"; then
        wait_for 60 more_requests downloadFirmware 0 || { fail "$name: the image was never asked for"; show_windows; }
    fi
    close_demo "$name"
fi

# --- While the keyboard is being programmed in its boot loader. The blocks themselves take a few
# milliseconds with the simulated keyboard; the run goes on until the keyboard is back in normal
# mode a polling tick later. The close comes as soon as the MIDI log shows the boot loader's port,
# and counts when the log, written out at the end, shows that the keyboard never came back.
wants programming && start_server
wants programming || attempts=""
for attempt in ${attempts-1 2 3}; do
    name="firmware programming (attempt $attempt)"
    start_demo "programming-$attempt"
    if wait_for_keyboard "$name" && start_update "$name"; then
        wait_for 60 log_has ' Brenna BL ' || fail "$name: the keyboard never reached its boot loader"
    fi
    close_demo "$name"
    if ! sed -n '/ Brenna BL /,$p' "$log" | grep -q ' Dorva37 USB '; then
        echo "$name: closed while the keyboard was in its boot loader"
        break
    fi
    echo "$name: the keyboard was back in normal mode before the close; once more"
    [ "$attempt" -lt 3 ] || fail "firmware programming: never closed while the keyboard was in its boot loader"
done

# --- While the Bluetooth module's image downloads (a Sky model): held back a minute.
if wants bluetooth; then
    start_server --slow downloadFirmware.php 60000
    name="Bluetooth module download"
    start_demo bluetooth --model "Dorva Sky 37"
    if wait_for_keyboard "$name" && start_update "$name" bluetooth; then
        wait_for 60 more_requests 'downloadFirmware.*bleFw=1' 0 || { fail "$name: the module's image was never asked for"; show_windows; }
    fi
    close_demo "$name"
fi
stop_server

echo "$closes closes, longest quit $longest ms (bound $bound_ms ms)"
[ "$failures" -eq 0 ] || { echo "FAIL: $failures failures"; exit 1; }
echo "ok"
