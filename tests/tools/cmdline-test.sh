#!/usr/bin/env bash
# The command lines of the three programs from the outside, without a display: wrong ones exit 2
# with a usage and start nothing; the window exits 1 with one sentence; --help and --version still
# answer; --help and the manual page name the same options.
# Usage: cmdline-test.sh DORVA_STUDIO DORVA_STUDIO_DEMO DORVA_LINK SCRATCH_DIR
set -uo pipefail
studio="$1"
demo="$2"
link="$3"
dir="$4"
manpage="$(cd "$(dirname "$0")/../.." && pwd)/packaging/DorvaStudio.1"
rm -rf "$dir"
mkdir -p "$dir"
fail() { echo "--- stdout"; cat "$dir/out"; echo "--- stderr"; cat "$dir/err"; echo "FAIL: $1"; exit 1; }

# run CMD...: runs without a display and with no input; the 20 s bound only keeps a hang from
# stalling the suite (every case here answers at once).
run() { (cd "$dir" && timeout 20 env -u DISPLAY "$@" > "$dir/out" 2> "$dir/err" < /dev/null); code=$?; }
expect() { local want="$1"; shift; run "$@"; [ "$code" -eq "$want" ] || fail "$* exited $code, expected $want"; }

# --- No display ----------------------------------------------------------------------------------
expect 1 "$studio"
[ "$(cat "$dir/err")" = "Dorva Studio needs a graphical display: DISPLAY is not set" ] || fail "not the one sentence"
[ ! -s "$dir/out" ] || fail "output besides the sentence"
expect 1 "$studio" --update-server https://updates.example/ --log "$dir/never.log"
[ ! -e "$dir/never.log" ] || fail "the log was opened without a window to log for"
expect 1 "$demo" --model "Dorva Sky 25"
[ "$(cat "$dir/err")" = "Dorva Studio Demo needs a graphical display: DISPLAY is not set" ] || fail "demo: not the one sentence"
(cd "$dir" && timeout 20 env DISPLAY=:54321 "$studio" > "$dir/out" 2> "$dir/err" < /dev/null); code=$?
[ $code -eq 1 ] || fail "an unreachable display exited $code"
[ "$(cat "$dir/err")" = "Dorva Studio needs a graphical display: the display :54321 cannot be opened" ] \
    || fail "an unreachable display was not named"

# The preset runs need no display: they reach their own checks, here of paths that are no regular
# file (a save would rename its file over a device node, a load would wait on a FIFO), refused at once.
mkfifo "$dir/fifo"
for target in "$dir/fifo" /dev/zero "$dir"; do
    for option in --save-preset --load-preset; do
        expect 1 "$studio" $option "$target"
        [ "$(cat "$dir/err")" = "Dorva Studio: $target is not a regular file." ] || fail "$option $target: not told"
    done
done
[ -p "$dir/fifo" ] && [ -c /dev/zero ] || fail "a special file was replaced"
expect 1 "$studio" --log /dev/full --save-preset "$dir/x.dvs"
grep -qF "Dorva Studio: The MIDI log cannot be written to /dev/full (is not a regular file)." "$dir/err" \
    || fail "a preset run's log on a device was not refused"
[ ! -e "$dir/x.dvs" ] || fail "the preset run went on without its log"

# --help and --version need no display.
expect 0 "$studio" --version
[ "$(cat "$dir/out")" = "Dorva Studio 3.53" ] || fail "--version"
expect 0 "$studio" --help
grep -q '^Usage: DorvaStudio ' "$dir/out" || fail "--help"
expect 0 "$studio" -h
expect 0 "$demo" --help
grep -q '^Usage: DorvaStudioDemo ' "$dir/out" || fail "demo --help"
expect 0 "$demo" --version
[ "$(cat "$dir/out")" = "Dorva Studio Demo 3.53" ] || fail "demo --version"
expect 0 "$link" --help
grep -q '^usage: dorva-link ' "$dir/out" || fail "dorva-link --help"

# --- Wrong command lines: exit 2 with the usage, nothing else done ---------------------------------
while IFS='|' read -r args message; do
    eval "set -- $args"
    expect 2 "$studio" "$@"
    grep -qF "DorvaStudio: $message" "$dir/err" || fail "DorvaStudio $args: not told \"$message\""
    grep -q '^usage: DorvaStudio ' "$dir/err" || fail "DorvaStudio $args: no usage"
    [ ! -s "$dir/out" ] || fail "DorvaStudio $args: output on a refused command line"
done << 'EOF'
--bogus|unknown option --bogus
-x|unknown option -x
--update-server|--update-server needs a value
--version --bogus|unknown option --bogus
--save-preset|--save-preset needs a value
--save-preset a.dvs --load-preset b.dvs|only one of --save-preset and --load-preset
--log a.log --log b.log|--log may be given once
stray|unexpected argument "stray"
EOF
while IFS='|' read -r args message; do
    eval "set -- $args"
    expect 2 "$demo" "$@"
    grep -qF "DorvaStudioDemo: $message" "$dir/err" || fail "demo $args: not told \"$message\""
    grep -q '^usage: DorvaStudioDemo ' "$dir/err" || fail "demo $args: no usage"
done << 'EOF'
--help --bogus|unknown option --bogus
--update-server|--update-server needs a value
--model Nope|unknown model "Nope"
--firmware two|--firmware "two": a version is X.Y
EOF
base=(--port "Dorva37 USB" --firmware 2.1 --bootloader 2.0)
while IFS='|' read -r args message; do
    eval "set -- $args"
    expect 2 "$link" "${base[@]}" "$@"
    grep -qF "dorva-link: $message" "$dir/err" || fail "dorva-link $args: not told \"$message\""
    grep -q '^usage: dorva-link ' "$dir/err" || fail "dorva-link $args: no usage"
    ! grep -q '^> ' "$dir/out" || fail "dorva-link $args: the conversation started"
done << 'EOF'
--set 2147483648=1|--set "2147483648=1": REG is 0 to 255
--set 4294967301=7|--set "4294967301=7": REG is 0 to 255
--set 5=4294967296|--set "5=4294967296": REG is 0 to 255, VALUE 0 to 4294967295
--set 200=1|no register 200 on this keyboard (it has 103)
--undo-demo 150=1|no register 150 on this keyboard
--fault status=4294967297@3|--fault "status=4294967297@3": a fault is KIND@N
--fault delay=99999999999@1|--fault "delay=99999999999@1"
--fault drop@99999999999|--fault "drop@99999999999"
--bogus|unknown option --bogus
--model "Dorva Sky 25"|--model is for an adapter or boot-loader port
--server-fault nope|unknown server fault nope
--restore-after-update|--restore-after-update needs --firmware-update
EOF
# The largest word and register go through whole.
expect 0 "$link" "${base[@]}" --set 101=4294967295
grep -q '^register 101: 4294967295$' "$dir/out" || fail "the word 4294967295 did not come back whole"

# A path given as UTF-8 is used as those bytes (argv is not read as Latin-1).
name='ünïcødé-🎹-名前.dvs'
expect 0 "$link" "${base[@]}" --save-preset "$name"
[ -f "$dir/$name" ] || fail "no file named $name"
[ "$(cd "$dir" && ls -- *.dvs)" = "$name" ] || fail "the preset was saved under another name: $(cd "$dir" && ls)"
expect 0 "$link" "${base[@]}" --load-preset "$name"
grep -qF "preset loaded: $dir/$name" "$dir/out" || fail "the UTF-8 preset did not load back"
printf -v broken 'a\xffb.dvs'
expect 2 "$link" "${base[@]}" --save-preset "$broken"
grep -q "is not valid UTF-8" "$dir/err" || fail "a name that is not UTF-8 was not refused"

# --- --help and the manual page name the same options -------------------------------------------
"$studio" --help | grep -oE '(^| )--[a-z-]+' | sort -u | while read -r option; do
    grep -qF -- "$(sed 's/-/\\-/g' <<< "$option")" "$manpage" || { echo "FAIL: $option is not in the manual page"; exit 1; }
done || exit 1
grep -oE '\\-\\-[a-z\\-]+' "$manpage" | sed 's/\\//g' | sort -u | while read -r option; do
    "$studio" --help | grep -qF -- "$option" || { echo "FAIL: the manual page's $option is not in --help"; exit 1; }
done || exit 1
echo "ok: command lines"
