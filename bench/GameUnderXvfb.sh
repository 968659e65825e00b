# Runs the real game under a virtual X server from a home of its own.
# Sourced by the scripts beside it; every function cleans up after itself
# through kv_stop_all, which the callers trap on exit.
#
# KV_BUILD: the build folder holding kolvane and data/ (default build/bench).

KV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KV_BUILD=${KV_BUILD:-$KV_ROOT/build/bench}
KV_XVFB_PID=
KV_GAME_PID=
KV_HOME=

kv_require() {
    [ -x "$KV_BUILD/kolvane" ] && [ -d "$KV_BUILD/data" ] || {
        echo "no game in $KV_BUILD (build the kolvane and content targets)" >&2
        exit 2
    }
    command -v Xvfb >/dev/null || {
        echo "Xvfb is missing (apt-get install xvfb)" >&2
        exit 2
    }
}

# A display number nobody uses, with a server of 1024 x 768 on it.
kv_start_xvfb() {
    local n
    for n in $(seq 140 240); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        KV_XVFB_PID=$!
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.05
        done
        if kill -0 "$KV_XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            return 0
        fi
    done
    echo "no virtual X server could be started" >&2
    exit 2
}

# A fresh home: settings, log and profiles go there, as for a new user.
kv_fresh_home() {
    kv_stop_game
    [ -n "$KV_HOME" ] && rm -rf "$KV_HOME"
    KV_HOME=$(mktemp -d /tmp/kv_xvfb_home_XXXXXX)
    export HOME=$KV_HOME XDG_CONFIG_HOME=$KV_HOME/config XDG_DATA_HOME=$KV_HOME/data
    export KOLVANE_COMMON_DIR=$KV_HOME/common
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$KOLVANE_COMMON_DIR"
}

kv_log() { echo "$XDG_DATA_HOME/Moravest/Kolvane/log.txt"; }
kv_settings() { echo "$XDG_CONFIG_HOME/Moravest/Kolvane/settings.ini"; }

kv_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the game; KV_START_MS holds when.
kv_start_game() {
    KV_START_MS=$(kv_now_ms)
    (cd "$KV_BUILD/data" && SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} exec "$KV_BUILD/kolvane") >/dev/null 2>&1 &
    KV_GAME_PID=$!
}

# Waits (up to 30 s) for the log's line of the first real scene; prints the
# milliseconds from the start to when it was seen. Polled every 5 ms.
kv_wait_for_menu() {
    local log
    log=$(kv_log)
    for _ in $(seq 6000); do
        if grep -q "Scene: KLVMenuScene" "$log" 2>/dev/null; then
            echo $(($(kv_now_ms) - KV_START_MS))
            return 0
        fi
        kill -0 "$KV_GAME_PID" 2>/dev/null || break
        sleep 0.005
    done
    echo "the menu never came" >&2
    return 1
}

# Ends the game as a window close would, so that it saves its settings.
kv_stop_game() {
    [ -n "$KV_GAME_PID" ] || return 0
    kill -TERM "$KV_GAME_PID" 2>/dev/null
    for _ in $(seq 100); do
        kill -0 "$KV_GAME_PID" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$KV_GAME_PID" 2>/dev/null
    wait "$KV_GAME_PID" 2>/dev/null
    KV_GAME_PID=
}

kv_stop_all() {
    kv_stop_game
    [ -n "$KV_XVFB_PID" ] && kill "$KV_XVFB_PID" 2>/dev/null && wait "$KV_XVFB_PID" 2>/dev/null
    [ -n "$KV_HOME" ] && rm -rf "$KV_HOME"
    KV_XVFB_PID= KV_HOME=
}

# A picture of the whole display, when KV_SHOTS names a folder and
# ImageMagick's import is there: kv_screenshot NAME.
kv_screenshot() {
    [ -n "${KV_SHOTS:-}" ] && command -v import >/dev/null || return 0
    mkdir -p "$KV_SHOTS" && import -display "$DISPLAY" -window root "$KV_SHOTS/$1.png"
}

kv_median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
