#!/usr/bin/env bash
# Builds the Debian package from this build tree into a scratch folder, unpacks it into a temporary
# root with dpkg-deb -x and checks what a user gets: the program runs from there (--version, --help,
# no window), the desktop entry, icons, metainfo and manual page are in place and valid, the
# dependencies were found, and no developer program ships.
# Usage: package-check.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build="$1"
scratch="$2"

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }

shopt -s nullglob
debs=("$scratch"/dorva-studio_*_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: expected one dorva-studio_<version>_<arch>.deb, found ${#debs[@]}"; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "dorva-studio_${version}_${arch}.deb" ] || { echo "FAIL: file name $(basename "$deb")"; exit 1; }

status=0
fail() { echo "FAIL: $*"; status=1; }

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libasound2 libstdc++6 libwebkit2gtk-4.0-37 libx11-6; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
id=example.brenna.DorvaStudio
program="$root/usr/bin/DorvaStudio"

# The program, alone in usr/bin, runs from the unpacked root without a display.
[ -x "$program" ] || fail "usr/bin/DorvaStudio missing"
others=$(cd "$root" && find . -type f -o -type l | grep -v -E "^\./usr/(bin/DorvaStudio|share/(applications|metainfo|icons|man)/|lib/dorva-studio/)" || true)
[ -z "$others" ] || fail "unexpected files: $others"
for dev in DorvaStudioDemo dorva-link dorva-snapshots dorva-artwork dorva_tests dorva_bench send-close; do
    [ -z "$(find "$root" -name "$dev*")" ] || fail "developer program $dev ships"
done
out=$(env -u DISPLAY timeout 20 "$program" --version) || fail "--version exited $?"
[ "$out" = "Dorva Studio $version" ] || fail "--version printed '$out', the package is $version"
help=$(env -u DISPLAY timeout 20 "$program" --help) || fail "--help exited $?"
for option in --save-preset --load-preset --update-server --version --help; do
    grep -q -- "$option" <<<"$help" || fail "--help does not list $option"
done

# The web view's library links point at the run-time libraries, relative to where they are installed.
for link in "$root"/usr/lib/dorva-studio/*; do
    target=$(readlink "$link")
    [ -e "$(realpath -m "$(dirname "${link#"$root"}")/$target")" ] || fail "$(basename "$link") -> $target does not resolve on this machine"
done
readelf -d "$program" | grep -q 'RUNPATH.*\$ORIGIN/\.\./lib' || fail "the program's run path does not reach usr/lib/dorva-studio"

# Desktop entry: valid, starts the program, names an icon that is installed in every size.
desktop="$root/usr/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -q '^Exec=DorvaStudio' "$desktop" || fail "desktop entry does not start DorvaStudio"
grep -q '^Categories=.*Audio;.*Midi;' "$desktop" || fail "desktop entry is not in Audio;Midi"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 22 24 32 48 64 128 256 512; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    if [ ! -f "$png" ]; then
        fail "icon $size px missing"
    elif ! file "$png" | grep -q "PNG image data, $size x $size"; then
        fail "icon $size px is $(file -b "$png")"
    fi
done

# AppStream metainfo: valid, with captioned screenshots, its newest release the package's version.
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "metainfo missing"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 \
        || { cat "$scratch/appstream.log"; fail "appstreamcli validate"; }
fi
grep -q '<caption>' "$metainfo" || fail "metainfo screenshots have no captions"
release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
[ "$release" = "$version" ] || fail "metainfo's newest release is $release, the package is $version"

# Manual page: every option --help lists, and the files.
man="$root/usr/share/man/man1/DorvaStudio.1.gz"
if [ ! -f "$man" ]; then
    fail "manual page missing"
else
    page=$(zcat "$man" | sed 's/\\-/-/g')
    for option in $(grep -o -- '--[a-z-]*' <<<"$help" | sort -u); do
        grep -q -- "$option" <<<"$page" || fail "manual page lacks $option"
    done
    zcat "$man" | grep -q "^\.TH .*\"Dorva Studio $version\"" || fail "manual page is not for version $version"
    for file in DorvaStudio.settings DorvaStudio/backups; do
        grep -q "$file" <<<"$page" || fail "manual page lacks $file"
    done
    if command -v groff >/dev/null; then
        warnings=$(zcat "$man" | groff -man -Tutf8 -ww -z 2>&1 || true)
        [ -z "$warnings" ] || fail "groff: $warnings"
    fi
fi

[ $status -eq 0 ] && echo "ok: $(basename "$deb") installs and runs DorvaStudio $version"
exit $status
