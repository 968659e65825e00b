#!/usr/bin/env bash
# Kolvane's one door: installs what a fresh machine lacks, builds, and runs.
#   ./build.sh run     build the game and its content, then start it
#   ./build.sh test    build with sanitizers and run every test (ASan+UBSan, then TSan)
#   ./build.sh test-boards  play a computer round on every campaign board (CI plays a sample)
#   ./build.sh bench   build optimised and run the benchmarks
#   ./build.sh fuzz    build the fuzz targets with clang and run each for a short while
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD

packages=(g++ cmake ninja-build pkg-config libsdl2-dev libsodium-dev libpng-dev libfreetype-dev fonts-dejavu-core
          libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev
          libcurl4-openssl-dev libenet-dev xvfb xdotool imagemagick)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

jobs=$(nproc)

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}

# The benchmarks' optimised build fails on a warning, as the test builds do:
# the file that gave one keeps no object and fails again at every build
# until it is mended. `bench` builds the same folder with the same flags, so
# the two never rebuild each other's files.
bench_flags=(-DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_WERROR=ON)

# A fuzz crash is read from its stack, which line tables alone give: the
# full debug information only made the build a fifth slower.
configure_fuzz() {
  configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
}

cmd=${1:-run}
shift || true
case "$cmd" in
  run)
    install_missing
    configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF -DKV_BENCH=OFF
    cmake --build build -j "$jobs" --target kolvane content
    cd build/data
    exec ../kolvane "$@"
    ;;
  test)
    install_missing
    configure build/asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCH=OFF
    cmake --build build/asan -j "$jobs"
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    # The lobby's broadcasts stay on this machine.
    export KOLVANE_BROADCAST_ADDRESS=127.255.255.255
    # Races: every test again under ThreadSanitizer, which cannot share a
    # build with AddressSanitizer. Its build takes the content pack just
    # built, and runs beside the tests above at the lowest priority: it only
    # takes the time the tests leave, and they wait on the clock often (the
    # online roads, the lobby's port searches).
    configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DKV_TSAN=ON -DKV_BENCH=OFF -DKV_CONTENT_FROM="$top/build/asan"
    # (ninja itself, so that a failed test run can stop it with its compilers)
    nice -n 19 ninja -C build/tsan -j "$jobs" >build/tsan-build.log 2>&1 &
    tsan_build=$!
    # The benchmarks build beside it in the same way, as `bench` builds them,
    # with half the compilers (memory, beside two other builds' worth): each
    # runs once below, so that one that stops with an error fails the run.
    configure build/bench "${bench_flags[@]}"
    nice -n 19 ninja -C build/bench -j "$(( jobs > 1 ? jobs / 2 : 1 ))" kolvane_bench >build/bench-build.log 2>&1 &
    bench_build=$!
    background=("$tsan_build" "$bench_build")
    trap 'kill "${background[@]}" 2>/dev/null || true' EXIT
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
    wait "$tsan_build" || { cat build/tsan-build.log; exit 1; }
    wait "$bench_build" || { cat build/bench-build.log; exit 1; }
    # Every benchmark once, for a few iterations (no figure is judged here),
    # beside the tests below at the lowest priority. Google Benchmark reports
    # a benchmark that stopped with an error only in what it writes, never
    # in its exit status.
    rm -f build/bench-smoke.json
    nice -n 19 build/bench/kolvane_bench --benchmark_min_time=0.001 \
      --benchmark_out=build/bench-smoke.json --benchmark_out_format=json >build/bench-smoke.log 2>&1 &
    bench_smoke=$!
    background=("$bench_smoke")
    # CI fuzzes next: its build takes the time the tests below leave, as the
    # ThreadSanitizer build did above. A failed build here shows again when
    # the fuzz command builds.
    if [ -n "${KV_FUZZ_BESIDE_TESTS:-}" ]; then
      configure_fuzz
      nice -n 19 ninja -C build/fuzz -j "$jobs" >build/fuzz-build.log 2>&1 &
      fuzz_build=$!
      background+=("$fuzz_build")
    fi
    # g++ 12's ThreadSanitizer cannot place its shadow memory under the wider
    # address randomisation of newer kernels; the test run goes without it.
    # A race report fails its test.
    no_aslr=()
    setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
    TSAN_OPTIONS="second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
      "${no_aslr[@]}" ctest --test-dir build/tsan --output-on-failure -j "$jobs"
    smoke_status=0
    wait "$bench_smoke" || smoke_status=$?
    if [ "$smoke_status" -ne 0 ] || ! [ -s build/bench-smoke.json ] ||
       grep -q '"error_occurred": true' build/bench-smoke.json; then
      cat build/bench-smoke.log
      echo "The benchmarks ran with status $smoke_status; these stopped with an error:"
      awk '/"name":/ { name = $0 } /"error_occurred": true/ { print name } /"error_message":/ { print }' \
        build/bench-smoke.json 2>/dev/null || true
      exit 1
    fi
    echo "Every benchmark ran once without an error."
    if [ -n "${fuzz_build:-}" ]; then
      wait "$fuzz_build" || true
    fi
    trap - EXIT
    ;;
  test-boards)
    install_missing
    configure build/asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCH=OFF
    cmake --build build/asan -j "$jobs" --target test_tools_kvboardCampaign
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    KOLVANE_ALL_BOARDS=1 ctest --test-dir build/asan -R CampaignRounds --output-on-failure -j "$jobs"
    ;;
  bench)
    install_missing
    configure build/bench "${bench_flags[@]}"
    cmake --build build/bench -j "$jobs" --target kolvane_bench
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    build/bench/kolvane_bench "$@"
    ;;
  fuzz)
    install_missing
    seconds=${FUZZ_SECONDS:-20}
    configure_fuzz
    cmake --build build/fuzz -j "$jobs"
    # The largest input each format needs: images, sounds and archives get
    # room for real files, short texts and messages far less, so the time
    # goes into inputs of the sizes the readers meet.
    max_len_for() {
      case "$1" in
        archive|bmp|imagelist|wave) echo 1048576 ;;
        textinput) echo 64 ;;
        paths) echo 512 ;;
        bitreader|binaryreads|room_guard) echo 4096 ;;
        definition) echo 16384 ;;
        *) echo 65536 ;;
      esac
    }
    # Each target runs on one core, so they run side by side, a core each:
    # every target still gets its whole time. The reports come in order.
    fuzz_one() { # fuzzer binary; its log goes to build/fuzz/work/<name>.log, its status beside it
      local fuzzer=$1 name=${1##*/fuzz_}
      local corpus=fuzz/corpus/$name work=build/fuzz/work/$name max_len status=0
      max_len=$(max_len_for "$name")
      mkdir -p "$work"
      {
        echo "== $name: seeds, then ${seconds}s (inputs up to $max_len bytes)"
        # Work copy first so the seeds in the tree stay as written.
        if ! "$fuzzer" -runs=0 "$corpus" >"$work.seeds" 2>&1; then
          cat "$work.seeds"
          status=1
        elif ! "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
                 "$work" "$corpus" >"$work.run" 2>&1; then
          cat "$work.run"
          status=1
        else
          tail -n 3 "$work.run"
        fi
      } >"$work.log"
      echo "$status" >"$work.status"
    }
    shopt -s nullglob
    fuzzers=(build/fuzz/fuzzers/fuzz_*)
    for fuzzer in "${fuzzers[@]}"; do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
      fuzz_one "$fuzzer" &
    done
    wait
    failed=0
    for fuzzer in "${fuzzers[@]}"; do
      work=build/fuzz/work/${fuzzer##*/fuzz_}
      cat "$work.log"
      [ "$(cat "$work.status" 2>/dev/null)" = 0 ] || failed=1
    done
    exit "$failed"
    ;;
  *)
    echo "usage: $0 run|test|test-boards|bench|fuzz" >&2
    exit 2
    ;;
esac
