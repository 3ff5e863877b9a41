#!/usr/bin/env bash
# The update path from the outside, through dorva-link: a redirecting server, keyboards stuck in
# their boot loaders, Bluetooth connections, and backups of runs side by side.
set -euo pipefail
tool=$(realpath "$1")
server=$(realpath "$2")
fail() { echo "${out:-}"; echo "FAIL: $1"; exit 1; }

# A server that redirects every request to ftp on another loopback port, where a listener counts
# connections: the check ends as a connection error, nothing connects there, exit 1.
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/control"
"$server" 'ftp://127.0.0.1:{trap}/{target}' < "$work/control" > "$work/server" &
server_pid=$!
exec 3> "$work/control" # the server runs until this closes
for _ in $(seq 1 100); do [ "$(wc -l < "$work/server")" -ge 2 ] && break; sleep 0.1; done
port=$(sed -n 's/^server //p' "$work/server")
trap_port=$(sed -n 's/^trap //p' "$work/server")
[ -n "$port" ] && [ -n "$trap_port" ] || fail "the test server did not start"
set +e
out=$("$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.1 --firmware-update \
    --update-server "http://127.0.0.1:$port/" 2>&1)
rc=$?
set -e
exec 3>&-
wait "$server_pid"
counted=$(tail -n 1 "$work/server")
[ "$rc" -eq 1 ] || fail "redirect to ftp: exit $rc, expected 1"
grep -q '^status: Error while searching latest available firmware\\n\\nPlease check your Internet connexion$' <<< "$out" \
    || fail "redirect to ftp: the user was not told"
! grep -q '^> F0 00 20 63 0F .. 08 ' <<< "$out" || fail "redirect to ftp: the keyboard was restarted"
[ "$counted" = "trap connections: 0" ] || fail "redirect to ftp: $counted"

# An address a URL cannot hold is refused where it is read.
set +e
out=$(cd "$work" && "$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.1 --firmware-update \
    --update-server 'https://x$(touch${IFS}PWNED)/' 2>&1)
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "hostile address: exit $rc"
grep -q 'holds characters a web address cannot hold' <<< "$out" || fail "hostile address: no reason given"
[ ! -e PWNED ] && [ ! -e "$work/PWNED" ] || fail "hostile address: a command ran"

# Every kind of keyboard in its boot loader is programmed with the server's image and comes back.
# The 110 runs are independent: twice as many run side by side as there are cores (each waits on
# its keyboard's replies part of the time). With BOOT_LOADER_CASES=spread (the sanitizer build, where
# each run costs five times the CPU) every boot loader meets each port once, the models in turn:
# 22 runs, every version, port and model still among them.
loaders="$work/boot-loaders"
mkdir "$loaders"
models=("Dorva" "Dorva25 USB" "Dorva37 USB" "Dorva Sky 25" "Dorva Sky 37")
versions=(1.1 1.2 1.3 1.4 1.5 1.6 1.7 1.8 1.9 2.0 2.1)
cases=()
n=0
for port in "Brenna BL" "Lunde BL"; do
    for bl in "${versions[@]}"; do
        if [ "${BOOT_LOADER_CASES:-all}" = spread ]; then
            cases+=("$port|${models[$((n % ${#models[@]}))]}|$bl")
            n=$((n + 1))
        else
            for model in "${models[@]}"; do
                cases+=("$port|$model|$bl")
            done
        fi
    done
done
side_by_side=$((2 * $(nproc)))
for i in "${!cases[@]}"; do
    IFS='|' read -r port model bl <<< "${cases[$i]}"
    ("$tool" --port "$port" --model "$model" --firmware 1.2 --bootloader "$bl" --firmware-update \
        > "$loaders/$i" 2>&1; echo $? > "$loaders/$i.status") &
    while [ "$(jobs -rp | wc -l)" -ge "$side_by_side" ]; do wait -n || true; done
done
wait
for i in "${!cases[@]}"; do
    IFS='|' read -r port model bl <<< "${cases[$i]}"
    run="$loaders/$i"
    status=$(cat "$run.status")
    [ "$status" -eq 0 ] || { out=$(cat "$run"); fail "$port / $model / boot loader $bl: exit $status"; }
    grep -q '^box: Dorva Info | DORVA SUCCESSFULLY UPGRADED' "$run" \
        || { out=$(cat "$run"); fail "$port / $model / boot loader $bl: no success"; }
    grep -q '^< F0 00 20 63 0F .. 40 .* 32 2E 34 00 F7$' "$run" \
        || { out=$(cat "$run"); fail "$port / $model / boot loader $bl: the keyboard did not come back with 2.4"; }
done

# Over Bluetooth nothing is programmed: the user is told, the keyboard never hears a restart.
for kind in "--firmware-update" "--bluetooth-update"; do
    set +e
    out=$("$tool" --port "Dorva Sky 37 BLE" --firmware 2.1 --bootloader 2.1 $kind 2>&1)
    rc=$?
    set -e
    [ "$rc" -eq 1 ] || fail "Bluetooth $kind: exit $rc"
    grep -q "^box: Firmware update | The keyboard must be connected to USB to allow firmware update" <<< "$out" \
        || fail "Bluetooth $kind: not told"
    ! grep -q '^> F0 00 20 63 0F .. \(08\|10\) ' <<< "$out" || fail "Bluetooth $kind: programming was started"
done

# Runs side by side keep their backups apart: every one restores its own setting.
values=(10 20 30 40 50 70 80 90) # register 47 holds tens; 60 is its factory value
pids=()
dir="$work/side-by-side"
mkdir "$dir"
for i in $(seq 1 8); do
    "$tool" --port "Dorva37 USB" --firmware 2.1 --bootloader 2.1 --firmware-update --restore-after-update \
        --set "47=${values[$((i - 1))]}" > "$dir/run$i" 2>&1 &
    pids+=($!)
done
for i in $(seq 1 8); do
    wait "${pids[$((i - 1))]}" || { out=$(cat "$dir/run$i"); fail "side by side run $i: exit status"; }
    grep -q "^register 47: ${values[$((i - 1))]}$" "$dir/run$i" || { out=$(cat "$dir/run$i"); fail "side by side run $i: not restored"; }
done
echo "update path: all good"
