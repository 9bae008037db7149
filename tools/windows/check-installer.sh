#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a throwaway 64-bit Wine prefix, as a user's
# machine would meet it:
#  - "setup.exe /S" puts the VST3 bundle into %CommonProgramFiles%\VST3 and the tools into
#    %ProgramFiles%\Corvane DSP\Corvane Reverb, and registers the uninstaller in Add/Remove
#    Programs with name, publisher, version and size;
#  - the installed corvane-render.exe finds the installed bundle by itself (no --plugin),
#    lists 24 parameters and 12 factory presets and renders a file with a factory preset and
#    with a preset the user saved;
#  - "Uninstall.exe /S" removes the files, the folders it made and the Add/Remove entry, and
#    keeps what the user made in the application-data folder (a preset, the settings, the
#    update-check cache).
# Usage: tools/windows/check-installer.sh [SETUP_EXE]   (default: the one in dist/)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/tools/package/common.sh"
setup="${1:-$(ls "$root"/dist/Corvane-Reverb-*-win64-setup.exe 2>/dev/null | tail -n 1)}"
[[ -f "$setup" ]] || { echo "no installer: run tools/package.sh --windows" >&2; exit 1; }
setup="$(cd "$(dirname "$setup")" && pwd)/$(basename "$setup")"
version="$(basename "$setup" | sed 's/^Corvane-Reverb-\(.*\)-win64-setup\.exe$/\1/')"

source "$root/tools/windows/wine-prefix.sh"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane Reverb'
drive_c="$WINEPREFIX/drive_c"
bundle="$drive_c/Program Files/Common Files/VST3/Corvane Reverb.vst3"
tools="$drive_c/Program Files/Corvane DSP/Corvane Reverb"
appdata="$(readlink -f "$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)")"

echo "== What the user made before: a preset, the editor settings, the update-check cache"
user_preset="$appdata/Corvane DSP/Presets/Reverb/My Room.corvane-preset"
user_files=("$user_preset" "$appdata/Corvane DSP/Settings.xml" "$appdata/Corvane Audio/update-check.txt")
for file in "${user_files[@]}"; do
    mkdir -p "$(dirname "$file")"
    echo "made by the user" >"$file"
    echo "  ${file#"$drive_c"/}"
done
cp "$root/tools/package/My Room.corvane-preset" "$user_preset"

echo "== Silent install: $(basename "$setup") /S"
(cd "$work" && wine "$setup" /S 2>>"$work/wine-stderr.txt")
wineserver -w
find "$bundle" "$tools" -type f 2>/dev/null | sed "s|^$drive_c/|  |" | sort | tee "$work/installed.txt"
[[ -f "$bundle/Contents/x86_64-win/Corvane Reverb.vst3" ]] || fail "the module is not in the common VST3 folder"
for program in corvane-render.exe corvane-decay.exe Uninstall.exe LICENSE.txt; do
    [[ -f "$tools/$program" ]] || fail "$program is not in Program Files\\Corvane DSP\\Corvane Reverb"
done

echo "== Add/Remove Programs entry"
wine_run reg query "$uninstall_key" | tee "$work/entry.txt"
for value in "DisplayName\s+REG_SZ\s+Corvane Reverb" "Publisher\s+REG_SZ\s+Corvane DSP" \
    "DisplayVersion\s+REG_SZ\s+$version" "EstimatedSize\s+REG_DWORD\s+0x[0-9a-f]+" \
    "UninstallString\s+REG_SZ" "QuietUninstallString\s+REG_SZ\s+.*/S"; do
    grep -qE "$value" "$work/entry.txt" || fail "the entry lacks $value"
done

echo "== The installed renderer, with no --plugin, run from outside the installation"
(cd "$work" && wine_run "C:\\Program Files\\Corvane DSP\\Corvane Reverb\\corvane-render.exe" --list) >"$work/list.txt" || true
check_listing "$work/list.txt" 'C:\Program Files\Common Files\VST3\Corvane Reverb.vst3'
write_click "$work/click.wav"
for preset in "Vocal Plate" "$(winepath -w "$user_preset" 2>/dev/null)"; do
    output="$(basename "${preset//\\//}" .corvane-preset | tr ' ' '-').wav"
    (cd "$work" && wine_run "C:\\Program Files\\Corvane DSP\\Corvane Reverb\\corvane-render.exe" --preset "$preset" --quiet \
        click.wav "$output") || true
    [[ -s "$work/$output" ]] && echo "$output: $(stat -c %s "$work/$output") bytes" || fail "the installed renderer wrote no $output"
done

echo "== Silent uninstall: Uninstall.exe /S"
(cd "$work" && wine "C:\\Program Files\\Corvane DSP\\Corvane Reverb\\Uninstall.exe" /S 2>>"$work/wine-stderr.txt")
wineserver -w # the uninstaller runs on from a temporary copy of itself
left="$(find "$bundle" "$tools" "$drive_c/Program Files/Corvane DSP" 2>/dev/null || true)"
[[ -z "$left" ]] && echo "  no file or folder of the installation is left" || fail "left behind: $left"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then fail "the Add/Remove entry is still there"; else echo "  the Add/Remove entry is gone"; fi
for file in "${user_files[@]}"; do
    [[ -f "$file" ]] && echo "  kept: ${file#"$drive_c"/}" || fail "the uninstaller deleted ${file#"$drive_c"/}"
done

finish "The Windows installer passed its checks"
