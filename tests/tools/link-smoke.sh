#!/usr/bin/env bash
# The link tool against a 37-key USB keyboard: identification, then the 102 reads of the full read.
set -euo pipefail
tool="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0)
fail() { echo "$out"; echo "FAIL: $1"; exit 1; }

[ "$(echo "$out" | head -n 1)" = "> F0 00 20 63 0F 00 00 F7" ] || fail "first line is not the identity request"
echo "$out" | sed -n 2p | grep -q '^< F0 00 20 63 0F 02 40 ' || fail "second line is not the identity reply"
reads=$(echo "$out" | grep -c '^> F0 00 20 63 0F 02 07 ')
[ "$reads" -eq 102 ] || fail "expected 102 register reads, saw $reads"
replies=$(echo "$out" | grep -c '^< F0 00 20 63 0F 02 47 ')
[ "$replies" -eq 102 ] || fail "expected 102 register replies, saw $replies"
! echo "$out" | grep -q '^box:' || fail "unexpected message box"
echo "$out" | grep -v -q -E '^(> |< )([0-9A-F]{2} )*F7$' && fail "a line is not in the message format"

# A checksum fault on the fifth reply stops the read with its box, and the tool exits 1 (every error
# box the window would show fails the run).
if out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --fault checksum@5); then fail "exit 0 after a read error box"; fi
echo "$out" | grep -q '^box: Dorva37 USB Param 5 read error | Error While communicating with keyboard:\\n\\nChecksum mismatch$' \
    || fail "checksum fault did not produce its box"

# A first-generation keyboard is spoken to and answers with product byte 0: every read of its full
# read is answered, with no box.
out=$("$tool" --port "Dorva" --firmware 1.1 --bootloader 1.4)
reads=$(echo "$out" | grep -c '^> F0 00 20 63 0F 00 07 ')
answers=$(echo "$out" | grep -c '^< F0 00 20 63 0F 00 47 ')
[ "$reads" -eq 42 ] && [ "$answers" -eq 42 ] || fail "first generation: $reads reads, $answers answers"
! echo "$out" | grep -q '^box:' || fail "first generation: unexpected message box"

# A reply that never comes is told; a stray write result is not taken for a write.
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --fault drop@20) && fail "exit 0 after a time-out box"
echo "$out" | grep -q '^box: Dorva37 USB Param 20 read error | Error While communicating with keyboard:\\n\\nNo answer from keyboard$' \
    || fail "a dropped reply did not produce its time-out box"
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --fault stray-write-result=0@2) && fail "exit 0 after a box"
! echo "$out" | grep -q '^> F0 00 20 63 0F 02 09 ' || fail "a stray write result started a write"
echo "$out" | grep -q '^box: Dorva37 USB Param 53 read error | .*No answer from keyboard$' \
    || fail "the read behind a stray reply did not time out with its box"

# A programming run with a built image: 383 data blocks, the success, the keyboard back with 2.4.
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.1 --firmware-image 2.4)
blocks=$(grep -c '^> F0 00 20 63 0F 0E 05 ' <<< "$out")
[ "$blocks" -eq 383 ] || fail "expected 383 firmware blocks, saw $blocks"
grep -q '^status: DORVA SUCCESSFULLY UPGRADED\\nDisconnect USB cable$' <<< "$out" || fail "no success status line"
grep -q '^box: Dorva Info | DORVA SUCCESSFULLY UPGRADED\\n\\nDisconnect USB cable$' <<< "$out" || fail "no success box"
grep -q '^< F0 00 20 63 0F 02 40 .* 32 2E 34 00 F7$' <<< "$out" || fail "the keyboard did not come back with 2.4"

# The whole firmware update against the local update server: check, download, programming, and the
# keyboard back with firmware 2.4, reset to factory settings and read again.
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.1 --firmware-update)
grep -q '^status: File successfully checked$' <<< "$out" || fail "image not checked"
grep -q '^box: Dorva Info | DORVA SUCCESSFULLY UPGRADED\\n\\nDisconnect USB cable$' <<< "$out" || fail "no success box"
grep -q '^< F0 00 20 63 0F 02 40 .* 32 2E 34 00 F7$' <<< "$out" || fail "keyboard not back with firmware 2.4"
grep -q '^> F0 00 20 63 0F 02 0B 11 F7$' <<< "$out" || fail "no factory reset after the update"
reads=$(grep -c '^> F0 00 20 63 0F 02 07 ' <<< "$out")
[ "$reads" -eq 204 ] || fail "expected two full reads, saw $reads reads"

# A server that sends a damaged image: the check refuses it, nothing is programmed, exit 1.
# Settings survive the update: a timing (register 47, factory 60) and a key gain (register 6, factory
# 930) changed before it are offered back once the keyboard is back, reset and read; accepting loads
# the backup into the keyboard running 2.4.
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.1 --firmware-update --restore-after-update \
    --set 47=100 --set 6=600)
grep -q '^< F0 00 20 63 0F 02 40 .* 32 2E 34 00 F7$' <<< "$out" || fail "restore: keyboard not back with firmware 2.4"
[ "$(grep -c '^question: Restore your settings? | ' <<< "$out")" -eq 1 ] || fail "restore: the offer was not made once"
grep -q '^restoring: Dorva37-USB_00112233445566778899AABB_.*_firmware-update\.dvs$' <<< "$out" \
    || fail "restore: the update's backup was not loaded"
grep -q '^register 47: 100$' <<< "$out" && grep -q '^register 6: 600$' <<< "$out" \
    || fail "restore: the settings from before the update are not back"
! grep -q '^box: Preset error' <<< "$out" || fail "restore: the backup was refused"
# A read that fails once the keyboard is back does not use the offer up: the next full read (here
# the tool's own "Read all") makes it, and the settings come back. The read error still fails the run.
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.1 --firmware-update --restore-after-update \
    --set 47=100 --fault drop@493 2>&1) && fail "restore after a read error: exit 0 after a read error box"
grep -q '^box: Dorva37 USB Param [0-9]* read error | ' <<< "$out" || fail "restore after a read error: no read error"
[ "$(grep -c '^question: Restore your settings? | ' <<< "$out")" -eq 1 ] \
    || fail "restore after a read error: the offer was not made once"
grep -q '^register 47: 100$' <<< "$out" || fail "restore after a read error: the settings are not back"
! grep -q 'not restored' <<< "$out" || fail "restore after a read error: the offer was lost"
# Without the option the factory settings stay.
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.1 --firmware-update --set 47=100)
grep -q '^register 47: 60$' <<< "$out" || fail "no restore: the factory setting did not stay"
! grep -q '^question: Restore your settings?' <<< "$out" || fail "no restore: an offer without a backup"

if out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.1 --firmware-update --server-fault altered 2>/dev/null); then
    fail "a damaged image was accepted"
fi
grep -q '^status: Error While downloading firmware file\\nFile checksum mismatch$' <<< "$out" || fail "no checksum error"
! grep -q '^> F0 00 20 63 0F 02 08 ' <<< "$out" || fail "restart sent for a damaged image"

# The Bluetooth module's update against the local update server: check, download, the image in
# 375 blocks of 64 bytes between start and finish, and the module's success.
out=$("$tool" --port "Dorva Sky 37" --firmware 2.1 --bootloader 2.1 --bluetooth-update) || fail "Bluetooth update failed"
grep -q '^status: File successfully checked$' <<< "$out" || fail "module image not checked"
blocks=$(grep -c '^> F0 00 20 63 0F 04 12 40 ' <<< "$out")
[ "$blocks" -eq 375 ] || fail "expected 375 module blocks, saw $blocks"
grep -q '^> F0 00 20 63 0F 04 13 ' <<< "$out" || fail "no finish request"
grep -q '^box: Dorva Info | BLUETOOTH IC SUCCESSFULLY UPGRADED$' <<< "$out" || fail "no Bluetooth success box"

# A preset saved from one keyboard loads into another of the same model, every register written.
preset=$(mktemp -d)/a.dvs
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --save-preset "$preset")
echo "$out" | grep -q "^preset saved: $preset\$" || fail "preset not saved"
[ "$(grep -c '<Reg ' "$preset")" -eq 102 ] || fail "expected 102 registers in the preset"
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --serial 0123456789ABCDEF01234567 --load-preset "$preset")
writes=$(echo "$out" | grep -c '^> F0 00 20 63 0F 02 09 ')
[ "$writes" -eq 102 ] || fail "expected 102 register writes, saw $writes"
[ "$(echo "$out" | grep -c '^< F0 00 20 63 0F 02 4A ')" -eq 102 ] || fail "expected 102 write replies"
! echo "$out" | grep -q '^box:' || fail "unexpected message box while loading"
echo "$out" | grep -q "^preset loaded: $preset\$" || fail "preset not loaded"
# Into another model it does not load, and the tool says so.
if out=$("$tool" --port "Dorva25 USB" --firmware 2.1 --bootloader 2.0 --load-preset "$preset"); then fail "other model accepted"; fi
echo "$out" | grep -q '^preset error 7: Preset file is not compatible with the connected device | ' || fail "no code 7"
# A fault at any write: never "preset loaded", exit 1, and how far it got.
for fault in drop@150 status=5@150 unplug@150; do
    if out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --fault "$fault" --load-preset "$preset"); then
        fail "load with $fault exited 0"
    fi
    ! grep -q '^preset loaded' <<< "$out" || fail "load with $fault reported as loaded"
    grep -q '^preset error 11: [0-9]* of 102 registers written; the keyboard now holds a mix\.$' <<< "$out" \
        || fail "load with $fault: no count of the registers written"
done
# A fault in the read before a save: the registers are read again, the file holds the keyboard's
# words, and the run exits 1 for the read error box.
if out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --set 53=585 --fault drop@2 --save-preset "$preset"); then
    fail "save after a failed read exited 0"
fi
grep -q '<Reg Reg53="00000249"/>' "$preset" || fail "save after a failed read: register 53 is not the keyboard's"
rm -rf "$(dirname "$preset")"
# Presets of an older firmware of the same model load into 2.1 with the user's values.
older=$(mktemp -d)
for model in "Dorva37 USB" "Dorva25 USB" "Dorva Sky 37"; do
    for fw in 1.3 1.5 1.6; do
        "$tool" --port "$model" --firmware $fw --bootloader 2.0 --set 47=100 --save-preset "$older/p.dvs" > /dev/null \
            || fail "$model $fw: save failed"
        out=$("$tool" --port "$model" --firmware 2.1 --bootloader 2.0 --set 47=60 --load-preset "$older/p.dvs") \
            || fail "$model $fw into 2.1: load failed: $(grep -E '^(box|preset)' <<< "$out")"
        grep -q '^register 47: 100$' <<< "$out" || fail "$model $fw into 2.1: register 47 is not 100"
    done
done
rm -rf "$older"
# Settings survive an update from an older firmware, and a restore that does not happen fails the run.
for fw in 1.5 1.6; do
    out=$("$tool" --port "Dorva37 USB" --firmware $fw --bootloader 2.1 --firmware-update --restore-after-update --set 47=100) \
        || fail "update from $fw: exit 1"
    grep -q '^register 47: 100$' <<< "$out" || fail "update from $fw: the setting is not back"
done
if out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.1 --firmware-update --restore-after-update \
    --fault drop@2 --fault drop@3 --set 47=100 2>/dev/null); then
    fail "an update whose backup could not be made exited 0"
fi
grep -q '^ask: Firmware update | Your settings could not be saved. Update anyway? They will return to factory values.$' <<< "$out" \
    || fail "no question when the backup could not be made"
! grep -q '^> F0 00 20 63 0F 02 08 ' <<< "$out" || fail "restart into the boot loader without a backup"
# Playing after the full read: the keyboard sends what its assignments say and the levels are shown.
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --play)
echo "$out" | grep -q '^< 90 30 64$' || fail "--play: the lowest key did not send note 48 at velocity 100"
echo "$out" | grep -q '^live: key0 78%$' || fail "--play: no live level for the lowest key"
echo "$out" | grep -q '^live: PitchPlus 0%$' || fail "--play: pitch centre after pitch up did not read 0 %"
echo "$out" | grep -q '^live: AnaPedal 90%$' || fail "--play: the pedal sweep did not reach 90 %"
if out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --fault unplug@5 --play); then fail "--play after unplug exited 0"; fi
grep -q '^play: no Dorva is connected' <<< "$out" || fail "--play after unplug said nothing"
# Unplugged right after the last reply of the full read: the link has not seen it go yet, but nothing
# that is played arrives, and the run says so instead of printing an empty play.
if out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --play --fault unplug@103 2>/dev/null); then
    fail "--play after an unplug at the last reply exited 0"
fi
grep -q '^play: no Dorva is connected' <<< "$out" || fail "--play after an unplug at the last reply said nothing"
! grep -q '^live: ' <<< "$out" || fail "--play after an unplug showed levels"

# A programming run the link refuses (Bluetooth) is printed and fails the run.
if out=$("$tool" --port "Dorva Sky 37 BLE" --firmware 2.1 --bootloader 2.1 --firmware-image 2.4 2>"$scratch/err"); then
    fail "a refused programming run exited 0"
fi
grep -q '^firmware-image: refused: ' <<< "$out" || fail "the refused programming run was not printed"
grep -q '^dorva-link: the firmware image was refused: ' "$scratch/err" || fail "the refusal is not on standard error"
! grep -q '^> F0 00 20 63 0F 02 08 ' <<< "$out" || fail "a restart was sent over Bluetooth"
# Play and a preset save asked together both happen.
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --play --save-preset "$scratch/both.dvs") \
    || fail "--play with --save-preset failed"
grep -q '^live: key0 78%$' <<< "$out" && grep -q "^preset saved: $scratch/both.dvs\$" <<< "$out" \
    || fail "--play with --save-preset did not do both"

# An edit, its undo and its redo, each confirmed by the keyboard; a refused edit is no step.
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --undo-demo 47=110)
grep -q '^status: Saved to Dorva37 USB: Note interval time = 110 ms$' <<< "$out" || fail "--undo-demo: no confirmation"
grep -q '^step undo: register 47: 60$' <<< "$out" || fail "--undo-demo: the undo did not give 60 back"
grep -q '^step redo: register 47: 110$' <<< "$out" || fail "--undo-demo: the redo did not write 110 again"
grep -q '^status: Undone: Note interval time 110 → 60 ms$' <<< "$out" || fail "--undo-demo: no undo confirmation"
if out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --undo-demo 47=110 --fault status=14@104); then
    fail "--undo-demo with a refused edit exited 0"
fi
grep -q '^status: (failed) Not saved to Dorva37 USB: Note interval time (Wrong parameter length)$' <<< "$out" \
    || fail "--undo-demo: the refusal is not on the status line"
! grep -q '^undo: ' <<< "$out" || fail "--undo-demo: a refused edit became an undo step"

# Bad arguments are refused.
if "$tool" --port "Dorva37 USB" --firmware two --bootloader 2.0 2>/dev/null; then fail "bad version accepted"; fi
if "$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.0 --update-server http://update.brenna.example/ 2>/dev/null; then
    fail "plain HTTP off this computer accepted"
fi
echo "ok"
