# Shared steps of the end-to-end runs on Xvfb (e2e_x11.sh, e2e_wine.sh),
# sourced by them. The sourcing script sets tmp (its temporary folder, whose
# launcher.log is shown on failure) and may set stop_seconds (how long
# stop_process waits for TERM before it kills; 3 s unless set).

log() { echo "e2e: $*"; }

fail()
{
    echo "FAIL: $*" >&2
    if [[ -n ${tmp:-} && -s $tmp/launcher.log ]]; then
        echo "--- launcher output ---" >&2
        cat "$tmp/launcher.log" >&2
    fi
    exit 1
}

skip()
{
    echo "SKIP: $*" >&2
    exit 77
}

# True while the process exists and has not ended; a process that has ended
# but was not reaped yet (a zombie) counts as ended.
running()
{
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [[ -n $state && $state != Z ]]
}

# Ends a process by its pid: TERM, then KILL after stop_seconds.
stop_process()
{
    local pid=$1 i
    running "$pid" || return 0
    kill -TERM "$pid" 2>/dev/null
    for ((i = 0; i < ${stop_seconds:-3} * 10; i++)); do
        running "$pid" || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
}

# Polls a command for up to $1 seconds; true as soon as it succeeds.
wait_for()
{
    local seconds=$1 i
    shift
    for ((i = 0; i < seconds * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# Sets geom_x, geom_y (on the screen), geom_w, geom_h, geom_map and
# geom_override of a window.
geometry()
{
    local info
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    geom_x=$(sed -n 's/^ *Absolute upper-left X: *\(-\{0,1\}[0-9]*\)$/\1/p' <<<"$info")
    geom_y=$(sed -n 's/^ *Absolute upper-left Y: *\(-\{0,1\}[0-9]*\)$/\1/p' <<<"$info")
    geom_w=$(sed -n 's/^ *Width: *\([0-9]*\)$/\1/p' <<<"$info")
    geom_h=$(sed -n 's/^ *Height: *\([0-9]*\)$/\1/p' <<<"$info")
    geom_map=$(sed -n 's/^ *Map State: *\([A-Za-z]*\)$/\1/p' <<<"$info")
    geom_override=$(sed -n 's/^ *Override Redirect State: *\([a-z]*\)$/\1/p' <<<"$info")
    [[ -n $geom_x && -n $geom_y && -n $geom_w && -n $geom_h ]]
}

window_unmapped()
{
    ! geometry "$1" || [[ $geom_map != IsViewable ]]
}

# Left click at window point ($2, $3) of window $1.
click_at()
{
    local win=$1 x=$2 y=$3
    geometry "$win" || fail "window $win is gone"
    xdotool mousemove --sync $((geom_x + x)) $((geom_y + y)) click 1 || fail "xdotool click failed"
}

# Starts an X server of its own (xvfb_pid) and points DISPLAY at it; skips
# the run when none can be started. -displayfd: the server takes the first
# free display number and writes it once it accepts connections, so parallel
# runs never share a display.
start_xvfb()
{
    local display_number
    command -v Xvfb >/dev/null || skip "Xvfb is not installed (Debian package xvfb)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    display_ready() { [[ $(head -n 1 "$tmp/display" 2>/dev/null) =~ ^[0-9]+$ ]] || ! running "$xvfb_pid"; }
    wait_for 15 display_ready
    display_number=$(head -n 1 "$tmp/display" 2>/dev/null)
    if ! running "$xvfb_pid" || [[ ! $display_number =~ ^[0-9]+$ ]]; then
        cat "$tmp/xvfb.log" >&2
        skip "Xvfb could not be started"
    fi
    export DISPLAY=":$display_number"
}
