#!/usr/bin/env bash
# Builds the whole test suite with clang's AddressSanitizer + UndefinedBehaviorSanitizer
# (LeakSanitizer on) in build-asan/ and with ThreadSanitizer in build-tsan/, and runs it under
# CTest in each (the window tests on a private X server, as in the normal suite). The ASan build
# also holds the fuzz targets (tools/run-fuzz.sh). See tools/configure-sanitized.sh.
# Usage: tools/run-sanitizers.sh [asan|tsan|all] [CTEST_ARGS...]   (default: all)
#   tools/run-sanitizers.sh asan -R 'Preset'     only the matching tests, ASan build only
# Environment: CORVANE_SANITIZER_JOBS (default: nproc) for the build and the test run.
# Findings in JUCE or the system libraries are suppressed in tools/sanitizers/*.supp; anything
# reported in our own code fails the run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="${1:-all}"
[[ $# -gt 0 ]] && shift
jobs="${CORVANE_SANITIZER_JOBS:-$(nproc)}"
supp="$root/tools/sanitizers"

case "$which" in
    asan | tsan | all) ;;
    *) echo "usage: $0 [asan|tsan|all] [CTEST_ARGS...]" >&2; exit 2 ;;
esac

"$root/tools/install-deps.sh" --fuzz

# The sanitizer run-time options, for the build (test discovery runs every test program) and
# for the tests. Each program stops at its first finding. ThreadSanitizer keeps a longer history
# so the earlier access of a race has its stack (tsan.supp matches either side's top frame).
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1:print_suppressions=0"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:history_size=7:print_suppressions=0"
export ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer-14)"
export TSAN_SYMBOLIZER_PATH="$ASAN_SYMBOLIZER_PATH"

build_and_test()
{
    local name="$1"
    shift
    local dir="$root/build-$name"
    local started=$SECONDS

    echo "== $name: building in $dir"
    "$root/tools/configure-sanitized.sh" "$name"
    cmake --build "$dir" -j"$jobs"
    echo "== $name: built in $((SECONDS - started)) s; running the tests"

    local tested=$SECONDS
    (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@")
    echo "== $name: tests passed in $((SECONDS - tested)) s"
}

if [[ "$which" == asan || "$which" == all ]]; then
    build_and_test asan "$@"
fi
if [[ "$which" == tsan || "$which" == all ]]; then
    build_and_test tsan "$@"
fi
