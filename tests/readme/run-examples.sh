#!/usr/bin/env bash
# Runs the command-line examples of a README as written: every line of its ```sh blocks that
# starts with build/tools/render/corvane-render, build/tools/decay/corvane-decay or
# tools/render-demo.sh, in order, from a scratch folder where build/ is the build and tools/
# the source tree's tools/ (so the committed demo material is where the examples name it).
# An example passes when it exits with status 0.
# Usage: run-examples.sh README BUILD_DIR SOURCE_DIR
set -uo pipefail

if (($# != 3)); then
    echo "Usage: $0 README BUILD_DIR SOURCE_DIR" >&2
    exit 2
fi
readme="$1"
build_dir="$(cd "$2" && pwd)"
source_dir="$(cd "$3" && pwd)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
ln -s "$build_dir" "$scratch/build"
ln -s "$source_dir/tools" "$scratch/tools"
mkdir "$scratch/home"

mapfile -t examples < <(awk '/^```/ { inside = !inside && /^```sh/; next } inside' "$readme" |
    grep -E '^(build/tools/render/corvane-render|build/tools/decay/corvane-decay|tools/render-demo\.sh)( |$)')
if ((${#examples[@]} == 0)); then
    echo "no command-line examples found in $readme"
    exit 1
fi

failed=0
for example in "${examples[@]}"; do
    # A throwaway home, so no example reads or writes the user's own settings.
    if (cd "$scratch" && HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" bash -c "$example") \
        >"$scratch/output.txt" 2>&1; then
        echo "ok: $example"
    else
        echo "FAILED (status $?): $example"
        sed 's/^/    /' "$scratch/output.txt" | tail -n 20
        failed=$((failed + 1))
    fi
done
echo "$failed of ${#examples[@]} examples failed"
((failed == 0))
