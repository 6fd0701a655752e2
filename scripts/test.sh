#!/usr/bin/env bash
# Installs what is missing, then runs the whole test suite:
#   1. build-asan/: AddressSanitizer + UndefinedBehaviorSanitizer build of the unit tests,
#                   which are run
#   2. build-fuzz/: clang libFuzzer build, each fuzzer for about a minute, side by side
#   3. build/:      the normal build (benchmarks built, not run), the unit tests again as
#                   shipped (optimised, fortified), the Debian package, end-to-end tests
#                   (among them the package's checks)
# Exits non-zero when anything failed. The output ends with CTest's summary of the
# end-to-end tests; the results of the earlier steps are repeated just before it.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
# The end-to-end tests mostly wait for X servers and windows: twice as many as cores.
e2e_jobs=${QUILLO_E2E_JOBS:-$((jobs * 2))}
fuzz_seconds=${QUILLO_FUZZ_SECONDS:-60}

"$root/scripts/install-deps.sh" || {
    echo "test.sh: installing the dependencies failed" >&2
    exit 1
}

failed=0
results=()
note() { results+=("$1"); }
fail() {
    results+=("FAILED: $1")
    failed=1
}
section() { printf '\n==== %s\n' "$*"; }

# configure_and_build NAME DIR TARGET CMAKE-ARGS...: returns 1 when configuring failed. A
# failed build is recorded, but what did build is still tested (ninja keeps going).
configure_and_build() {
    local name=$1 dir=$2 target=$3
    shift 3
    if ! cmake -S "$root" -B "$dir" -G Ninja "$@"; then
        fail "$name: configuring failed"
        return 1
    fi
    if ! cmake --build "$dir" --target "$target" -j "$jobs" -- -k 0; then
        fail "$name: some targets failed to build (see above)"
    fi
    return 0
}

# run_ctest NAME LOG CTEST-ARGS...: runs ctest, keeps its output in LOG and records the
# summary line. A configuration without tests of that label is not a failure.
run_ctest() {
    local name=$1 log=$2
    shift 2
    ctest "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local summary
    summary=$(grep -E 'tests passed|No tests were found' "$log" | tail -1)
    if [[ $rc -ne 0 ]]; then
        fail "$name: ${summary:-ctest exited with $rc}"
    else
        note "$name: ${summary:-passed}"
    fi
}

# 1. Unit tests under the sanitizers. Only they run here, so only they are built. -O1, as
# the sanitizers advise: it checks every access that -O2 keeps, and compiles in three
# quarters of the time; -g1 is enough for reports with lines, inlined calls included. lld
# links the many test executables in a fraction of the time.
section "ASan + UBSan build (build-asan)"
if configure_and_build "ASan + UBSan build" "$root/build-asan" quillo_unit_tests \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DQUILLO_SANITIZE=ON -DQUILLO_WERROR=ON \
    -DQUILLO_BUILD_BENCHMARKS=OFF; then
    section "Unit tests (ASan + UBSan)"
    run_ctest "unit tests (ASan + UBSan)" "$root/build-asan/unit-tests.log" \
        --test-dir "$root/build-asan" -L unit -j "$jobs" --output-on-failure
fi

# 2. Fuzzers, each on its own core for a bounded time. New inputs go to a working corpus
# in the build tree; the seeds in fuzz/corpus are only read.
section "Fuzz build (build-fuzz)"
fuzzers=(fuzz_settings_decode fuzz_color_hex)
if CC=clang CXX=clang++ configure_and_build "fuzz build" "$root/build-fuzz" quillo_fuzz \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUILLO_FUZZ=ON -DQUILLO_BUILD_TESTS=OFF -DQUILLO_BUILD_BENCHMARKS=OFF -DQUILLO_WERROR=ON; then
    section "Fuzzing, ${fuzz_seconds} s per target"
    pids=()
    for name in "${fuzzers[@]}"; do
        rm -f "$root/build-fuzz/$name.log"
        seeds="$root/fuzz/corpus/${name#fuzz_}"
        work="$root/build-fuzz/corpus/${name#fuzz_}"
        artifacts="$root/build-fuzz/artifacts/$name/"
        mkdir -p "$work" "$artifacts"
        extra=()
        [[ $name == fuzz_settings_decode ]] && extra+=(-dict="$root/fuzz/settings.dict")
        timeout $((fuzz_seconds + 120)) "$root/build-fuzz/fuzz/$name" \
            -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
            -print_final_stats=1 -artifact_prefix="$artifacts" "${extra[@]}" "$work" "$seeds" \
            >"$root/build-fuzz/$name.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!fuzzers[@]}"; do
        name=${fuzzers[i]}
        log="$root/build-fuzz/$name.log"
        if wait "${pids[i]}"; then
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
            echo "$name: no crash, hang or sanitizer report in ${runs:-?} inputs"
            note "$name: passed (${runs:-?} inputs in ${fuzz_seconds} s)"
        else
            echo "$name: FAILED; the end of its log ($log):"
            tail -n 40 "$log"
            fail "$name: see $log and $artifacts"
        fi
    done
fi

# 3. The normal build, then the end-to-end tests, whose summary ends the output.
section "Normal build (build)"
e2e_ok=0
configure_and_build "normal build" "$root/build" all -DCMAKE_BUILD_TYPE=Release \
    -DQUILLO_WERROR=ON -DQUILLO_BUILD_BENCHMARKS=ON && e2e_ok=1

# The unit tests are built here anyway; run as shipped, they see what -O3 and the
# fortified library functions make of the code. A few seconds.
if [[ $e2e_ok -eq 1 ]]; then
    section "Unit tests (Release)"
    run_ctest "unit tests (Release)" "$root/build/unit-tests.log" \
        --test-dir "$root/build" -L unit -j "$jobs" --output-on-failure
fi

# The Debian package from that build: CPack only installs and packs, nothing is rebuilt.
# The end-to-end tests check a package of their own from outside; this one is the artefact.
if [[ $e2e_ok -eq 1 ]]; then
    section "Debian package (build)"
    rm -f "$root"/build/quillo_*.deb
    if cmake --build "$root/build" --target package; then
        deb=$(ls "$root"/build/quillo_*.deb)
        if lintian --fail-on error "$deb" >"$root/build/lintian.log" 2>&1; then
            note "package: $(basename "$deb"), lintian: no errors, $(grep -c '^W:' "$root/build/lintian.log") warnings"
        else
            cat "$root/build/lintian.log"
            fail "package: lintian reports errors (build/lintian.log)"
        fi
    else
        fail "package: CPack could not build it"
    fi
fi

section "Results so far"
printf '%s\n' "${results[@]}"

if [[ $e2e_ok -eq 1 ]]; then
    section "End-to-end tests"
    ctest --test-dir "$root/build" -L e2e -j "$e2e_jobs" --output-on-failure 2>&1 |
        tee "$root/build/e2e-tests.log"
    # ctest exits 0 when nothing carries the label ("No tests were found"): not a failure.
    [[ ${PIPESTATUS[0]} -eq 0 ]] || failed=1
fi
exit "$failed"
