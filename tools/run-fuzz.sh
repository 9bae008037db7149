#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in
# build-asan/, the sanitizer build tools/run-sanitizers.sh also uses (only the product library
# and the fuzz programs are built here), and runs each for SECONDS, then prints executions and
# time per target.
# Usage: tools/run-fuzz.sh SECONDS [TARGET...]
#   targets: state_chunk preset_file update_reply update_cache parameter_text (default: all)
# Seeds are the files the product writes (made by corvane-fuzz-seeds into build-asan/seeds/);
# what a run finds new is kept in build-asan/corpus/ for the next run. Inputs that once broke
# the product are read from fuzz/regressions/<target>/; a new crash lands in
# build-asan/artifacts/<target>/ and fails the run: fix it, then copy the input into
# fuzz/regressions/<target>/ so the test suite replays it.
# Environment: CORVANE_FUZZ_JOBS (default: nproc) for the build.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ $# -lt 1 || ! "$1" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
seconds="$1"
shift
all_targets=(state_chunk preset_file update_reply update_cache parameter_text)
targets=("${@:-${all_targets[@]}}")
build_dir="$root/build-asan"
jobs="${CORVANE_FUZZ_JOBS:-$(nproc)}"

"$root/tools/install-deps.sh" --fuzz

started=$SECONDS
"$root/tools/configure-sanitized.sh" asan
build_targets=(corvane-fuzz-seeds)
for target in "${targets[@]}"; do
    build_targets+=("corvane_fuzz_$target")
done
cmake --build "$build_dir" -j"$jobs" --target "${build_targets[@]}"
echo "built in $((SECONDS - started)) s"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="suppressions=$root/tools/sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1:print_suppressions=0"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
if command -v llvm-symbolizer-14 >/dev/null; then
    export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer-14)"
fi

rm -rf "$build_dir/seeds"
"$build_dir/fuzz/corvane-fuzz-seeds" "$build_dir/seeds" >/dev/null

# Per target: the longest input tried (state chunks and preset files may grow large), and the
# dictionary of XML words for the XML inputs.
options_for()
{
    case "$1" in
        state_chunk | preset_file) echo "-max_len=32768 -dict=$root/fuzz/xml.dict" ;;
        update_cache) echo "-max_len=10000" ;;
        *) echo "-max_len=4096" ;;
    esac
}

failed=()
summary=()
for target in "${targets[@]}"; do
    corpus="$build_dir/corpus/$target"
    artifacts="$build_dir/artifacts/$target"
    regressions="$root/fuzz/regressions/$target"
    log="$build_dir/logs/$target.log"
    mkdir -p "$corpus" "$artifacts" "$regressions" "$(dirname "$log")"

    echo "== $target: fuzzing for $seconds s"
    begin=$(date +%s.%N)
    status=0
    # shellcheck disable=SC2046
    "$build_dir/fuzz/corvane_fuzz_$target" $(options_for "$target") -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$build_dir/seeds/$target" "$regressions" >"$log" 2>&1 || status=$?
    end=$(date +%s.%N)

    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    line=$(printf '%-15s %10s executions in %6.1f s (%s exec/s), corpus %s files' "$target" "${runs:-?}" \
        "$(awk -v a="$begin" -v b="$end" 'BEGIN { print b - a }')" "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)" \
        "$(find "$corpus" -type f | wc -l)")
    if [[ $status -ne 0 ]]; then
        line+="  FAILED (exit $status): see $log and $artifacts/"
        failed+=("$target")
        grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz check failed|.*runtime error)' "$log" | head -5 || true
    fi
    summary+=("$line")
done

echo
echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
if ((${#failed[@]} > 0)); then
    echo "crashes in: ${failed[*]}"
    exit 1
fi
echo "no crashes"
