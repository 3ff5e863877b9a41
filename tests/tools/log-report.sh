#!/usr/bin/env bash
# dorva-link --log and --report: the log holds every message of an identification and full read as
# it crossed the ports, appended run after run; the report names the keyboard and holds the same
# conversation. Usage: log-report.sh DORVA_LINK SCRATCH_DIR
set -euo pipefail
tool="$1"
dir="$2"
rm -rf "$dir"
mkdir -p "$dir"
log="$dir/midi.log"
report="$dir/report.txt"
fail() { echo "${out:-}"; echo "FAIL: $1"; exit 1; }

for kind in usb sky; do
    if [ $kind = usb ]; then port="Dorva37 USB"; model="Dorva37 USB"; connection="USB Normal"
    else port="Dorva Sky 25 BLE"; model="Dorva Sky 25"; connection="Wireless Bluetooth"; fi
    out=$("$tool" --port "$port" --firmware 2.1 --bootloader 2.0 --log "$log" --report "$report") \
        || fail "$kind: dorva-link exit $?"
    sent=$(echo "$out" | grep -c '^> ' || true)
    received=$(echo "$out" | grep -c '^< ' || true)
    [ "$sent" -gt 50 ] || fail "$kind: only $sent requests"

    # The last run's part of the log: after its heading.
    part=$(awk '/^dorva-link MIDI log, started /{n++; buf=""} {buf=buf $0 "\n"} END{printf "%s", buf}' "$log")
    [ "$(echo "$part" | grep -c " out $port  ")" -eq "$sent" ] || fail "$kind: the log misses requests"
    [ "$(echo "$part" | grep -c " in  $port  ")" -eq "$received" ] || fail "$kind: the log misses replies"
    first=$(echo "$out" | head -n 1 | cut -c3-)
    echo "$part" | sed -n 2p | grep -q -E "^ +[0-9]+\.[0-9]{3} out $port  $first\$" || fail "$kind: first line is not the identity request"

    grep -q "^  Model: $model\$" "$report" || fail "$kind: report without the model"
    grep -q "^  Connection: $connection\$" "$report" || fail "$kind: report without the connection"
    grep -q "^  Firmware: 2.1\$" "$report" || fail "$kind: report without the firmware"
    [ "$(grep -c " out $port  " "$report")" -eq "$sent" ] || fail "$kind: the report misses requests"
    ! grep -q "$HOME" "$report" || fail "$kind: the report holds the home folder"
done
[ "$(grep -c '^dorva-link MIDI log, started ' "$log")" -eq 2 ] || fail "the second run did not append"

# A log that cannot be written is told; the run goes on and exits 1.
if out=$("$tool" --port "Dorva25 USB" --firmware 2.1 --bootloader 2.0 --log "$dir/no-such-folder/x.log" 2>"$dir/err"); then
    fail "unwritable log: exit 0"
fi
grep -q "the MIDI log cannot be written" "$dir/err" || fail "an unwritable log was not told"
[ "$(echo "$out" | grep -c '^> ')" -gt 20 ] || fail "the run stopped for an unwritable log"

# Special files named for a log, a report or an image: a FIFO (nobody writes or reads it), an
# endless device, a folder and links to them. None is waited on, grown into or replaced; each is
# refused at once and the run exits non-zero. The 20 s bound only keeps a hang from stalling the
# suite.
mkfifo "$dir/fifo"
mkdir -p "$dir/folder"
ln -s "$dir/fifo" "$dir/link-to-fifo"
ln -s /dev/zero "$dir/link-to-zero"
base=(--port "Dorva25 USB" --firmware 2.1 --bootloader 2.1)
for target in "$dir/fifo" /dev/zero /dev/full "$dir/folder" "$dir/link-to-fifo" "$dir/link-to-zero"; do
    timeout 20 "$tool" "${base[@]}" --firmware-image "$target" > "$dir/out" 2> "$dir/err" && code=0 || code=$?
    [ $code -eq 2 ] || fail "--firmware-image $target: exit $code, expected 2"
    grep -qE "^dorva-link: --firmware-image .*: is not a regular file$" "$dir/err" || fail "--firmware-image $target: not told"
    ! grep -q '^> ' "$dir/out" || fail "--firmware-image $target: the conversation started"

    timeout 20 "$tool" "${base[@]}" --report "$target" > "$dir/out" 2> "$dir/err" && code=0 || code=$?
    [ $code -eq 1 ] || fail "--report $target: exit $code, expected 1"
    grep -qF "dorva-link: the report cannot be written to $target: is not a regular file" "$dir/err" \
        || fail "--report $target: not told"
    ! grep -q '^report: ' "$dir/out" || fail "--report $target: success printed"

    timeout 20 "$tool" "${base[@]}" --log "$target" > "$dir/out" 2> "$dir/err" && code=0 || code=$?
    [ $code -eq 1 ] || fail "--log $target: exit $code, expected 1"
    grep -qF "dorva-link: the MIDI log cannot be written to $target (is not a regular file)" "$dir/err" \
        || fail "--log $target: not told"

    for option in --save-preset --load-preset; do
        timeout 20 "$tool" "${base[@]}" $option "$target" > "$dir/out" 2> "$dir/err" && code=0 || code=$?
        [ $code -eq 1 ] || fail "$option $target: exit $code, expected 1"
        grep -qF "dorva-link: $option $target: is not a regular file" "$dir/err" || fail "$option $target: not told"
        ! grep -q '^> ' "$dir/out" || fail "$option $target: the conversation started"
    done
done
[ -p "$dir/fifo" ] || fail "the FIFO was replaced"
[ -c /dev/full ] && [ -c /dev/zero ] || fail "a device node was replaced"
[ -d "$dir/folder" ] && [ -z "$(ls -A "$dir/folder")" ] || fail "something was written into the folder"

# An image just too large for any firmware is refused before anything starts; the largest valid
# size is read.
head -c 49151 /dev/zero > "$dir/large.bin"
"$tool" "${base[@]}" --firmware-image "$dir/large.bin" > "$dir/out" 2> "$dir/err" && fail "a too large image: exit 0"
grep -q "^dorva-link: --firmware-image .*: larger than any firmware image$" "$dir/err" || fail "a too large image: not told"
head -c 49150 /dev/zero > "$dir/large.bin"
"$tool" "${base[@]}" --firmware-image "$dir/large.bin" > "$dir/out" 2> "$dir/err" || true
! grep -q "larger than any" "$dir/err" || fail "the largest valid size was refused"

# A disk that fills part way through the log (here a file-size limit of 8 KiB: writes past it fail
# as on a full disk): told once, the conversation goes on, exit 1.
rm -f "$dir/full.log"
bash -c 'ulimit -f 8; trap "" XFSZ; exec "$@"' limited "$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 \
    --log "$dir/full.log" 2> "$dir/err" | cat > "$dir/out" && code=0 || code=${PIPESTATUS[0]}
[ "$code" -eq 1 ] || fail "a log that filled the disk: exit $code, expected 1"
[ "$(grep -c "the MIDI log $dir/full.log stopped: a write failed (the disk may be full)" "$dir/err")" -eq 1 ] \
    || fail "a log that filled the disk was not told once: $(cat "$dir/err")"
[ "$(grep -c '^< ' "$dir/out")" -eq 103 ] || fail "the conversation stopped with the log"
[ -s "$dir/full.log" ] && [ "$(stat -c %s "$dir/full.log")" -le 8192 ] || fail "the log is not the part that fitted"
echo "ok: log and report"
