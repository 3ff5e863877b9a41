#!/usr/bin/env bash
# Runs the README's test command on a new machine, as near as one machine can make it: a minimal
# Debian 12 (debootstrap --variant=minbase) in FOLDER, this checkout's HEAD cloned into it, then in
# a chroot of it scripts/setup and scripts/test, each timed. Needs root, debootstrap and the
# network to the Debian mirror. The folder is made afresh and left for a look afterwards
# (FOLDER/tmp/setup.log, FOLDER/tmp/test.log); unmount it with: umount FOLDER/{proc,dev/shm,dev}
#
#   tools/fresh-machine.sh [FOLDER]     # default /tmp/fresh-machine
set -euo pipefail
root=$(realpath -m "${1:-/tmp/fresh-machine}")
checkout=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)

for m in dev/shm dev proc; do umount "$root/$m" 2>/dev/null || true; done
rm -rf "$root"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian > "$root.debootstrap.log" 2>&1
cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null && rm -f "$root/etc/apt/sources.list"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/dev/shm"
mkdir -p "$root/work"
git clone -q "$checkout" "$root/work/checkout"

chroot "$root" /bin/bash -c '
    cd /work/checkout && export HOME=/root
    start=$(date +%s)
    ./scripts/setup > /tmp/setup.log 2>&1 && setup=0 || setup=$?
    echo "setup: exit $setup, $(( $(date +%s) - start )) s"
    [ "$setup" -eq 0 ] || exit 1
    tests=$(date +%s)
    ./scripts/test > /tmp/test.log 2>&1 && status=0 || status=$?
    echo "test: exit $status, $(( $(date +%s) - tests )) s; set-up and test: $(( $(date +%s) - start )) s"
    sed -n "/^phase  /,\$p" /tmp/test.log
    exit "$status"'
