#!/usr/bin/env bash
# Checks the Windows build under Wine (headless, in a throwaway Wine prefix) against the Linux
# build of the same sources:
#  - the Windows corvane-render.exe loads the Windows bundle and lists the same 24 parameters
#    with the same texts and the same factory presets as the Linux renderer;
#  - renders of the demo phrase (as WAV) at each reverb type match the Linux renders to float
#    rounding (largest difference relative to the peak, at most 1e-5);
#  - the Windows module's VST3 factory (vendor, classes, categories, versions) read under Wine
#    is the Linux module's;
#  - the module and the programs import only system DLLs and carry a version resource.
# Usage: tools/check-windows.sh [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR]
#        (defaults build-windows/ and build/, made by tools/build-windows.sh and tools/build.sh;
#        the Linux targets it needs are brought up to date here)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
win_build="$(cd "${1:-$root/build-windows}" && pwd)"
linux_build="$(cd "${2:-$root/build}" && pwd)"
bundle_path="CorvaneReverb_artefacts/Release/VST3/Corvane Reverb.vst3"
win_bundle="$win_build/$bundle_path"
linux_bundle="$linux_build/$bundle_path"
win_module="$win_bundle/Contents/x86_64-win/Corvane Reverb.vst3"
win_render="$win_build/tools/render/corvane-render.exe"
win_info="$win_build/tools/vst3info/corvane-vst3info.exe"
linux_render="$linux_build/tools/render/corvane-render"
linux_info="$linux_build/tools/vst3info/corvane-vst3info"
types=(Spring Plate Hall Room)
tolerance=1e-5

started=$SECONDS
step_started=$SECONDS
step() {
    echo "  ($((SECONDS - step_started)) s)"
    step_started=$SECONDS
    echo "== $*"
}
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for file in "$win_module" "$win_render" "$win_info"; do
    [[ -f "$file" ]] || { echo "missing $file: run tools/build-windows.sh" >&2; exit 1; }
done
cmake --build "$linux_build" --target CorvaneReverb_VST3 corvane-render corvane-vst3info -j"$(nproc)" >/dev/null

source "$root/tools/windows/wine-prefix.sh"
winpath() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
win_bundle_arg="$(winpath "$win_bundle")"

step "Imported DLLs and size"
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|imm32|shlwapi|rpcrt4|winmm|version|wininet|ws2_32|wsock32|dxgi|d2d1|dwrite|msvcrt|crypt32|opengl32|setupapi|uxtheme|dwmapi|usp10|bcrypt|userenv)\.dll$'
for binary in "$win_module" "$win_render" "$win_info"; do
    dlls="$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | sort -fu | tr '\n' ' ')"
    echo "$(basename "$binary"): $(stat -c %s "$binary") bytes; imports: $dlls"
    for dll in $dlls; do
        grep -qiE "$allowed" <<<"$dll" || fail "$(basename "$binary") imports $dll, not a system DLL"
    done
done

step "Version resource of the module"
x86_64-w64-mingw32-windres --input-format=coff --output-format=rc -i "$win_module" -o "$work/module.rc" 2>/dev/null || true
for field in '"CompanyName", "Corvane DSP"' '"ProductName", "Corvane Reverb"' '"FileVersion", "1.2.0"' '"ProductVersion", "1.2.0"'; do
    if grep -qF "$field" "$work/module.rc" 2>/dev/null; then echo "  $field"; else fail "version resource lacks $field"; fi
done

step "VST3 factory: Windows module under Wine against the Linux module"
"$linux_info" "$linux_bundle" >"$work/factory-linux.txt"
wine_run "$win_info" "$win_bundle_arg" >"$work/factory-windows.txt" || true
cat "$work/factory-windows.txt"
if ! diff -u "$work/factory-linux.txt" "$work/factory-windows.txt"; then
    fail "the factories differ"
fi

step "Parameter listing: Windows renderer under Wine against the Linux renderer"
# The second line names the bundle's path, which differs by platform.
"$linux_render" --plugin "$linux_bundle" --list | sed 2d >"$work/list-linux.txt"
wine_run "$win_render" --plugin "$win_bundle_arg" --list | sed 2d >"$work/list-windows.txt" || true
cat "$work/list-windows.txt"
parameters=$(sed -n '/^Parameters:/,/^$/p' "$work/list-windows.txt" | grep -cE '^  [a-zA-Z]+ ' || true)
parameters=$((parameters - 1)) # the heading row
[[ $parameters -eq 24 ]] || fail "the Windows listing shows $parameters parameters, not 24"
diff -u "$work/list-linux.txt" "$work/list-windows.txt" || fail "the listings differ"

step "Renders of the demo phrase at each type: Windows under Wine against Linux"
flac -d -s -f -o "$work/phrase.wav" "$root/tools/demo/pluck-phrase.flac"
phrase_arg="$(winpath "$work/phrase.wav")"
for type in "${types[@]}"; do
    settings=(--set "reverbType=$type" --set reverbMix=50 --float --tail 3 --quiet)
    "$linux_render" --plugin "$linux_bundle" "${settings[@]}" "$work/phrase.wav" "$work/linux-$type.wav"
    type_started=$SECONDS
    : >"$work/wine-stderr.txt" # this render's messages only
    wine_run "$win_render" --plugin "$win_bundle_arg" "${settings[@]}" "$phrase_arg" \
        "$(winpath "$work/windows-$type.wav")" || true
    if [[ ! -f "$work/windows-$type.wav" ]]; then
        fail "$type: the Windows render wrote nothing ($(head -c 300 "$work/wine-stderr.txt"))"
        continue
    fi
    result="$(python3 "$root/tools/windows/wavdiff.py" "$work/linux-$type.wav" "$work/windows-$type.wav")" ||
        { fail "$type: $result"; continue; }
    echo "$type: $result (Windows render $((SECONDS - type_started)) s under Wine)"
    relative="$(sed -n 's/.*relative=\([^ ]*\).*/\1/p' <<<"$result")"
    python3 -c "import sys; sys.exit(0 if float('$relative') <= $tolerance else 1)" ||
        fail "$type: the Windows render differs by $relative of the peak (more than $tolerance)"
done

step "Done in $((SECONDS - started)) s"
if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "All Windows checks passed"
