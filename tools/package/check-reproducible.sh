#!/usr/bin/env bash
# Builds the Debian package twice from one commit, in two clones at different paths (of
# different lengths), without the compiler cache and with the commit's time as
# SOURCE_DATE_EPOCH, and compares what the two packages hold: every file's SHA-256, the file
# list with modes, owners and link targets, and the control data. Prints the files that
# differ, with the first differing strings of each. A manual check: two full builds take
# about 20 minutes on two cores.
# Usage: tools/package/check-reproducible.sh [COMMIT] [WORK_DIR]   (default: HEAD, a new
# temporary folder, removed afterwards unless given)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
commit="$(git -C "$root" rev-parse --verify "${1:-HEAD}^{commit}")"
if [[ -n "${2:-}" ]]; then
    work="$(mkdir -p "$2" && cd "$2" && pwd)"
else
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi
SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct "$commit")"
export SOURCE_DATE_EPOCH CCACHE_DISABLE=1
echo "== commit $commit, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"

# The second clone sits deeper, so that a path recorded anywhere changes the files' lengths too.
clones=("$work/a" "$work/second-folder/b-is-elsewhere")
for clone in "${clones[@]}"; do
    rm -rf "$clone"
    git clone -q --no-checkout "$root" "$clone"
    git -C "$clone" checkout -q --detach "$commit"
    started=$(date +%s)
    echo "== building in $clone"
    (cd "$clone" && bash tools/package.sh --deb) >"$clone.log" 2>&1 || { tail -n 30 "$clone.log"; exit 1; }
    echo "   $(($(date +%s) - started)) s"
done

unpack() {
    local deb="$1" into="$2"
    rm -rf "$into" && mkdir -p "$into/files" "$into/control"
    dpkg-deb -x "$deb" "$into/files"
    dpkg-deb -e "$deb" "$into/control"
    (cd "$into/files" && find . -printf '%M %u %g %s %p %l\n' | LC_ALL=C sort -k5) >"$into/list.txt"
    (cd "$into/files" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) >"$into/files.sha256"
    (cd "$into/control" && LC_ALL=C sha256sum -- *) >"$into/control.sha256"
}
debs=()
for clone in "${clones[@]}"; do
    deb="$(ls "$clone"/dist/corvane-reverb_*_amd64.deb)"
    debs+=("$deb")
    unpack "$deb" "$clone.unpacked"
done
a="${clones[0]}.unpacked"
b="${clones[1]}.unpacked"

echo "== the packages"
sha256sum "${debs[@]}" | sed "s|$work/||"
differences=0
if ! diff -u "$a/list.txt" "$b/list.txt"; then
    echo "the file lists differ (above)"
    differences=$((differences + 1))
fi
if ! diff -u "$a/control.sha256" "$b/control.sha256"; then
    diff -ru "$a/control" "$b/control" || true
    differences=$((differences + 1))
fi
echo "== $(wc -l <"$a/files.sha256") files inside"
while read -r file; do
    differences=$((differences + 1))
    echo "DIFFERS: $file ($(stat -c %s "$a/files/$file") and $(stat -c %s "$b/files/$file") bytes)"
    diff <(strings -n 8 "$a/files/$file") <(strings -n 8 "$b/files/$file") | head -n 8 | sed 's/^/    /' || true
done < <(awk 'NR == FNR { hash[substr($0, 67)] = $1; next }
                (substr($0, 67) in hash) && hash[substr($0, 67)] != $1 { print substr($0, 67) }' \
                "$a/files.sha256" "$b/files.sha256")

if ((differences > 0)); then
    echo "$differences difference(s) between the two builds"
    exit 1
fi
if cmp -s "${debs[@]}"; then
    echo "The two packages are identical, byte for byte"
else
    echo "Every file and the control data are identical; the .deb archives themselves differ"
fi
