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

# Sets other to a visible window of the launcher (launcher_pid) other than
# its main window (win): its list or its box.
find_other_window()
{
    local id
    other=
    for id in $(xdotool search --onlyvisible --pid "$launcher_pid" 2>/dev/null); do
        [[ $id != "$win" ]] && other=$id && return 0
    done
    return 1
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

# Checks the selector's open list, window $1, against the selector of the
# launcher window at ($2, $3) on the screen and clicks its row $4; waits up
# to $5 seconds for the list to close. Uses the sourcing script's
# selector_x, selector_y, selector_w, selector_h, list_row_height and models.
choose_from_list()
{
    local popup=$1 win_x=$2 win_y=$3 row=$4 seconds=$5
    local pop_x pop_y pop_w pop_h sel_left sel_top sel_bottom rows_height border2 border
    geometry "$popup" || fail "cannot read the list's geometry"
    pop_x=$geom_x pop_y=$geom_y pop_w=$geom_w pop_h=$geom_h
    log "list $popup: ${pop_w}x${pop_h} at $pop_x,$pop_y (window at $win_x,$win_y)"

    # The list belongs to the selector: it starts at the selector's left
    # edge, is at least as wide, and opens over or below it.
    sel_left=$((win_x + selector_x))
    sel_top=$((win_y + selector_y))
    sel_bottom=$((sel_top + selector_h))
    [[ $pop_x -eq $sel_left && $pop_w -ge $selector_w ]] ||
        fail "list at x $pop_x width $pop_w, expected at the selector's x $sel_left, width >= $selector_w"
    [[ $pop_y -le $sel_bottom && $((pop_y + pop_h)) -ge $sel_top ]] ||
        fail "list at y $pop_y..$((pop_y + pop_h)) neither over nor next to the selector at y $sel_top..$sel_bottom"

    # One row of list_row_height px a model, inside a thin border.
    rows_height=$((${#models[@]} * list_row_height))
    border2=$((pop_h - rows_height))
    ((border2 >= 0 && border2 <= 4 && border2 % 2 == 0)) ||
        fail "list is $pop_h px high, expected ${#models[@]} rows of $list_row_height px and a thin border"
    border=$((border2 / 2))

    click_at "$popup" $((pop_w / 2)) $((border + row * list_row_height + list_row_height / 2))
    wait_for "$seconds" window_unmapped "$popup" || fail "the list stayed open after a click on row $row"
}

# Checks that the launcher's window $1 is 500 x 300, managed (not
# override-redirect) and frameless: the toolkit, and Wine alike, write a
# window without frame as Motif hints with the decorations bit (0x2) in
# their flags and decorations 0. Leaves the window's geometry in geom_*.
check_window_frame()
{
    local win=$1 hints flags decorations
    geometry "$win" || fail "cannot read the window's geometry"
    [[ $geom_w -eq 500 && $geom_h -eq 300 ]] || fail "window is ${geom_w}x${geom_h}, expected 500x300"
    [[ $geom_override == no ]] || fail "window bypasses the window manager (override-redirect)"
    hints=$(xprop -id "$win" _MOTIF_WM_HINTS 2>/dev/null)
    if [[ $hints =~ =\ *(0x[0-9a-f]+),\ *(0x[0-9a-f]+),\ *(0x[0-9a-f]+) ]]; then
        flags=${BASH_REMATCH[1]}
        decorations=${BASH_REMATCH[3]}
        ((flags & 0x2)) || fail "_MOTIF_WM_HINTS does not set decorations: $hints"
        ((decorations == 0)) || fail "window asks for decorations $decorations: $hints"
    else
        fail "window has no frameless Motif hints: ${hints:-no _MOTIF_WM_HINTS}"
    fi
    log "window $win: 500x300 at $geom_x,$geom_y, frameless"
}

# Sets model_row to the selector row of model $1, which must not be the first
# (the runs make the first model's start fail), and error_title to the title
# of the failure box in locale $2.
choose_run()
{
    local i
    model_row=-1
    for i in "${!models[@]}"; do
        [[ ${models[$i]} == "$1" ]] && model_row=$i
    done
    ((model_row > 0)) || fail "model must be one of ${models[*]:1}, not \"$1\""
    if [[ $2 == zh* ]]; then
        error_title="错误"
    else
        error_title="Error"
    fi
}
