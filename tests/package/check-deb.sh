#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it the way Debian and a user would:
#  - lintian reports no error and no warning (accepted tags are overridden in the package,
#    each with its reason, and printed here);
#  - the files sit where the filesystem standard and VST3 hosts expect them, and nowhere else;
#  - the control fields carry the project's version and dependencies found from the binaries;
#  - the packaged renderer, unpacked outside the build, finds the packaged bundle by itself
#    and lists its 24 parameters and 12 factory presets.
# Usage: check-deb.sh BUILD_DIR VERSION
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/package/common.sh"

build_dir="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$build_dir" && cpack -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb="$work/packages/corvane-reverb_${version}_amd64.deb"
[[ -f "$deb" ]] || { ls "$work/packages"; echo "FAIL: no $(basename "$deb")"; exit 1; }

echo "== lintian"
# Shown with the accepted tags and their reasons; judged without them.
lintian --show-overrides "$deb" || true
lintian --fail-on error,warning "$deb" >/dev/null || fail "lintian reports errors or warnings"

echo "== files"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | grep -v '/$' >"$work/files.txt"
cat "$work/files.txt"
for expected in /usr/bin/corvane-render /usr/bin/corvane-decay \
    "/usr/lib/vst3/Corvane Reverb.vst3/Contents/x86_64-linux/Corvane Reverb.so" \
    /usr/share/doc/corvane-reverb/copyright /usr/share/doc/corvane-reverb/changelog.gz; do
    grep -qxF "$expected" "$work/files.txt" || fail "missing $expected"
done
stray="$(grep -vE '^/usr/(bin/corvane-[a-z]+|lib/vst3/Corvane Reverb\.vst3/.*|lib/lv2/[^/]+\.lv2/.*|share/doc/corvane-reverb/.*|share/man/man1/corvane-[a-z]+\.1\.gz|share/lintian/overrides/corvane-reverb)$' "$work/files.txt" || true)"
[[ -z "$stray" ]] || fail "files outside the package's places: $stray"

echo "== control"
dpkg-deb -f "$deb" Package Version Architecture Depends
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "the package's version is not $version"
grep -q 'libc6 (>=' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "no dependencies found from the binaries"

echo "== the packaged renderer, unpacked outside the build"
dpkg-deb -x "$deb" "$work/root"
mkdir -p "$work/home"
(cd "$work" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$work/root/usr/bin/corvane-render" --list) >"$work/list.txt" 2>&1 ||
    fail "corvane-render --list failed: $(head -c 400 "$work/list.txt")"
check_listing "$work/list.txt" "$work/root/usr/lib/vst3/Corvane Reverb.vst3"

finish "The Debian package passed its checks"
