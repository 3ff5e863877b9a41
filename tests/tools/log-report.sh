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

# A log that cannot be written is told, and the run goes on.
out=$("$tool" --port "Dorva25 USB" --firmware 2.1 --bootloader 2.0 --log "$dir/no-such-folder/x.log" 2>"$dir/err") \
    || fail "unwritable log: dorva-link exit $?"
grep -q "the MIDI log cannot be written" "$dir/err" || fail "an unwritable log was not told"
[ "$(echo "$out" | grep -c '^> ')" -gt 20 ] || fail "the run stopped for an unwritable log"
echo "ok: log and report"
