# Sourced by the package checks.

failures=0
# fail MESSAGE counts a failed check; the script goes on with the next.
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# finish SUMMARY ends the script: SUMMARY when every check passed, else the count and status 1.
finish() {
    if ((failures > 0)); then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "$1"
}

# check_listing FILE BUNDLE judges the output of "corvane-render --list" in FILE: the renderer
# loaded BUNDLE (named as the listing names it, any case) and shows the 24 parameters and the
# 12 factory presets.
check_listing() {
    local list="$1" bundle="$2" parameters presets
    head -n 3 "$list"
    grep -qiF "$bundle" "$list" || fail "the renderer did not load $bundle"
    # The parameter table has a heading line; the preset list has none.
    parameters=$(($(sed -n '/^Parameters:/,/^$/p' "$list" | grep -cE '^  [a-zA-Z]+ ' || true) - 1))
    presets=$(sed -n '/^Factory presets/,/^$/p' "$list" | grep -cE '^ +[0-9]+' || true)
    echo "$parameters parameters, $presets factory presets"
    ((parameters == 24)) || fail "the listing shows $parameters parameters, not 24"
    ((presets == 12)) || fail "the listing shows $presets factory presets, not 12"
}

# write_click FILE writes a stereo click (0.1 s, 48 kHz, 16 bits) to render.
write_click() {
    python3 - "$1" <<'PYTHON'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as f:
    f.setnchannels(2); f.setsampwidth(2); f.setframerate(48000)
    f.writeframes(struct.pack("<2h", 16000, 16000) + b"\0" * 4 * 4799)
PYTHON
}
