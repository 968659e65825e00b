#!/bin/bash
# Start-up of the real game to its menu, as a new user sees it: a virtual X
# server, a fresh home each run, the built content pack. Prints each run's
# milliseconds from the start of the process to the log's line for the menu
# scene, and their median. Goal: within 1000 ms.
#
# bench/StartUpToMenu.sh [runs]     (default 5; KV_BUILD picks the build)
set -u
source "$(dirname "$0")/GameUnderXvfb.sh"
runs=${1:-5}
kv_require
trap kv_stop_all EXIT
kv_start_xvfb
times=()
for run in $(seq "$runs"); do
    kv_fresh_home
    kv_start_game
    ms=$(kv_wait_for_menu) || exit 1
    times+=("$ms")
    # The processor time it took, all threads: on a busy machine the wall
    # time above also holds the waits for a core.
    cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%d", ($12 + $13) * 1000 / hz }' "/proc/$KV_GAME_PID/stat")
    echo "run $run: menu after $ms ms ($cpu ms of processor time)"
    kv_stop_game
done
echo "StartUpToMenu median: $(printf '%s\n' "${times[@]}" | kv_median) ms over $runs runs"
