#!/usr/bin/env bash
# Installs the Debian package on a machine that has never seen the build tree, a minimal
# Debian 12 made with debootstrap, and checks it as a user would:
#  - "apt install ./corvane-reverb_<version>_amd64.deb" pulls in its dependencies;
#  - a user's "corvane-render --list" finds the installed bundle by itself and lists its 24
#    parameters and 12 factory presets; it renders a file with a factory preset and with a
#    preset the user saved;
#  - "apt remove corvane-reverb" leaves none of the package's files (dpkg -L, saved before the
#    removal) and no other new file outside the user's home and apt's and dpkg's records;
#    the user's preset stays.
# A manual check (needs root, mount and apt's Debian mirror). The base system is made once
# into BASE_DIR (about 2 minutes, 200 MB) and copied afresh for every run.
# Usage: tools/package/check-clean-install.sh [DEB] [BASE_DIR]
#   (default: the .deb in dist/, /var/tmp/corvane-bookworm-base)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
deb="${1:-$(ls "$root"/dist/corvane-reverb_*_amd64.deb 2>/dev/null | tail -n 1)}"
[[ -f "$deb" ]] || { echo "no package: run tools/package.sh --deb" >&2; exit 1; }
base="${2:-/var/tmp/corvane-bookworm-base}"
mirror="http://deb.debian.org/debian"
[[ $(id -u) -eq 0 ]] || { echo "run as root (debootstrap, chroot, mount)" >&2; exit 1; }

if [[ ! -x "$base/usr/bin/apt-get" ]]; then
    command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
    echo "== making a minimal Debian 12 in $base"
    rm -rf "$base"
    debootstrap --variant=minbase bookworm "$base" "$mirror" >"$base.log" 2>&1 || { tail -n 20 "$base.log"; exit 1; }
fi

work="$(mktemp -d)"
machine="$work/machine"
cleanup() {
    for mount in "$machine/dev" "$machine/proc"; do
        mountpoint -q "$mount" && umount -l "$mount"
    done
    rm -rf "$work"
}
trap cleanup EXIT
cp -a "$base" "$machine"
mount -t proc proc "$machine/proc"
mount --bind /dev "$machine/dev"
cp /etc/resolv.conf "$machine/etc/resolv.conf"
printf 'Types: deb\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" >"$machine/etc/apt/sources.list.d/debian.sources"
rm -f "$machine/etc/apt/sources.list"
in_machine() { chroot "$machine" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
as_user() { chroot --userspec=musician:musician "$machine" env -i PATH=/usr/bin:/bin HOME=/home/musician LANG=C.UTF-8 "$@"; }
# Every file of the machine, outside the kernel's file systems and the scratch folders.
file_list() {
    (cd "$machine" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./tmp \) -prune -o \
        \( -type f -o -type l \) -print | sed 's|^\.||' | LC_ALL=C sort)
}

echo "== $(in_machine cat /etc/debian_version), without the build tree; a user \"musician\""
in_machine useradd --create-home musician
in_machine apt-get update -qq
file_list >"$work/before.txt"

echo "== apt install ./$(basename "$deb")"
cp "$deb" "$machine/tmp/"
in_machine sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y ./tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log"; exit 1; }
echo "  Depends: $(dpkg-deb -f "$deb" Depends)"
awk '/^The following NEW packages/ { on = 1; print; next } on && /^  / { print; next } { on = 0 }' "$work/install.log"
in_machine dpkg -L corvane-reverb >"$work/package-files.txt"
file_list >"$work/installed.txt"
in_machine dpkg-query -W -f='${Package} ${Version}\n' corvane-reverb

echo "== the user's corvane-render --list"
as_user sh -c 'cd && corvane-render --list' >"$work/list.txt" 2>&1 || fail "corvane-render --list failed: $(head -c 400 "$work/list.txt")"
check_listing "$work/list.txt" "/usr/lib/vst3/Corvane Reverb.vst3"

echo "== a preset the user saved, where the plug-in keeps them"
preset_dir="/home/musician/.config/Corvane DSP/Presets/Reverb"
as_user mkdir -p "$preset_dir"
cp "$root/tools/package/My Room.corvane-preset" "$machine$preset_dir/"
in_machine chown musician:musician "$preset_dir/My Room.corvane-preset"
cp "$machine$preset_dir/My Room.corvane-preset" "$work/preset.saved"
echo "  ${preset_dir}/My Room.corvane-preset"

echo "== renders"
write_click "$machine/home/musician/click.wav"
in_machine chown musician:musician /home/musician/click.wav
for preset in "Vocal Plate" "$preset_dir/My Room.corvane-preset"; do
    output="$(basename "$preset" .corvane-preset | tr ' ' '-').wav"
    as_user sh -c 'cd && corvane-render --preset "$1" click.wav "$2"' sh "$preset" "$output" 2>&1 | sed 's/^/  /' ||
        fail "rendering with $preset failed"
    [[ -s "$machine/home/musician/$output" ]] || fail "no $output"
done

echo "== apt remove corvane-reverb"
in_machine sh -c 'DEBIAN_FRONTEND=noninteractive apt-get remove -y corvane-reverb' >"$work/remove.log" 2>&1 ||
    { tail -n 30 "$work/remove.log"; exit 1; }
grep -E '^Removing' "$work/remove.log" || true
file_list >"$work/after.txt"
(cd "$machine" && cat var/lib/dpkg/info/*.list) | LC_ALL=C sort -u >"$work/owned.txt"
left=""
while read -r path; do
    [[ -e "$machine$path" && ! -d "$machine$path" ]] && left+="$path"$'\n'
    # The package's own folders go too; the shared ones (/usr/bin, /usr/lib/vst3...) belong to
    # other packages or were there before.
    if [[ -d "$machine$path" ]] && ! grep -qxF "$path" "$work/owned.txt" &&
        ! grep -qF "${path}/" "$work/before.txt"; then
        left+="$path/"$'\n'
    fi
done <"$work/package-files.txt"
[[ -z "$left" ]] && echo "  none of the $(wc -l <"$work/package-files.txt") paths of dpkg -L corvane-reverb is left" ||
    fail "left behind: $left"
# The removal took exactly the package's files: the machine holds what it held after the
# installation less those (apt's and dpkg's records and logs and the user's home aside), and
# no new file that no package owns (made by a maintainer script, say) names the product.
skip='^\s*/(var/lib/(dpkg|apt)/|var/cache/(apt|debconf|ldconfig)/|var/log/|etc/ld\.so\.cache$|home/musician/)'
changed="$(LC_ALL=C comm -3 <(LC_ALL=C comm -23 "$work/installed.txt" <(LC_ALL=C sort "$work/package-files.txt")) \
    "$work/after.txt" | grep -vE "$skip" || true)"
[[ -z "$changed" ]] && echo "  after the removal the machine holds what it held after the installation less the package's files" ||
    fail "the removal changed other files: $changed"
stray="$(LC_ALL=C comm -13 "$work/before.txt" "$work/after.txt" | LC_ALL=C comm -23 - "$work/owned.txt" |
    grep -vE "$skip" | grep -i corvane || true)"
[[ -z "$stray" ]] || fail "files of the product that no package owns: $stray"
echo "  the dependencies stay installed: $(LC_ALL=C comm -13 "$work/before.txt" "$work/after.txt" | grep -vcE "$skip") new files, none naming the product (apt remove keeps dependencies)"
if cmp -s "$work/preset.saved" "$machine$preset_dir/My Room.corvane-preset"; then
    echo "  kept, unchanged: $preset_dir/My Room.corvane-preset"
else
    fail "the user's preset is gone or changed"
fi

finish "The package installed and removed cleanly on a fresh Debian 12"
