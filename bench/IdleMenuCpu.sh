#!/bin/bash
# What the menu costs when nobody plays: the real game under a virtual X
# server from a fresh home (a new user, with the welcome box), left on the
# menu; the main thread's CPU time over a window of seconds, read from
# /proc/<pid>/task/<pid>/stat, as a share of one core. Runs full screen (a
# new user's start) and windowed.
#
# bench/IdleMenuCpu.sh [seconds]    (default 10; KV_BUILD picks the build,
#                                   KV_SHOTS a folder for pictures of both)
# Goals: windowed at most 8 %, full screen at most 12 %.
set -u
source "$(dirname "$0")/GameUnderXvfb.sh"
seconds=${1:-10}
kv_require
trap kv_stop_all EXIT
kv_start_xvfb

# utime + stime of one task, in clock ticks.
task_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/task/$2/stat"; }

# Measures the game already on its menu; prints the main thread's share.
measure() {
    local pid=$KV_GAME_PID before after hz
    hz=$(getconf CLK_TCK)
    # The page curl into the menu plays for a second first.
    sleep 2
    before=$(task_ticks "$pid" "$pid")
    sleep "$seconds"
    after=$(task_ticks "$pid" "$pid")
    awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

kv_fresh_home
kv_start_game
kv_wait_for_menu >/dev/null || exit 1
echo "IdleMenuCpu full screen: $(measure) % of a core (main thread, ${seconds} s)"
kv_screenshot menu-full-screen
kv_stop_game
# A fresh home again (the welcome box shows once), whose only setting asks
# for the window.
kv_fresh_home
mkdir -p "$(dirname "$(kv_settings)")"
printf '[HKCU\\Software\\Moravest\\Kolvane]\nFull Screen=dword:00000000\n' >"$(kv_settings)"
kv_start_game
kv_wait_for_menu >/dev/null || exit 1
echo "IdleMenuCpu windowed: $(measure) % of a core (main thread, ${seconds} s)"
kv_screenshot menu-windowed
