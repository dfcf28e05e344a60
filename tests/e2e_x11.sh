#!/usr/bin/env bash
# End-to-end run of the launcher on a real X server (Xvfb) with real input:
# the window's size and frame, dragging by the top strip, OK on a model that
# cannot be deployed (the error box, in the locale's language), choosing a
# model in the selector's list, OK (deployment and start of the model program)
# and Close (the launcher ends, the model program runs on). As soon as the
# waiting label shows after the first OK, the window's look is compared pixel
# for pixel with what it must show in the locale's language: that language's
# artwork and waiting label.
#
# usage: e2e_x11.sh <launcher> <locale> <model> <model program> <look check>
#   <launcher>       the built launcher
#   <locale>         given to the launcher as LANG and LC_ALL, e.g. zh_CN.UTF-8
#   <model>          the selector entry to choose: VKT-C6K or VKT-C12K (the
#                    first entry, ZQM-T4K, is the one whose start fails)
#   <model program>  the program the launcher carries for <model>; the deployed
#                    copy must be byte for byte the same
#   <look check>     tests/look_check.cpp built: grabs the window on the
#                    screen once its waiting label shows and compares it with
#                    windows it builds in either language
#
# The launcher must carry the stand-in model programs, which write a report of
# how they were started to $TOLMA_MODEL_REPORT/<pid>.json.
#
# Exit status: 0 passed, 1 failed, 77 no X server could be started.

set -u

readonly models=(ZQM-T4K VKT-C6K VKT-C12K)

# Window coordinates of the launcher's widgets.
readonly selector_x=72 selector_y=210 selector_w=276 selector_h=40
readonly ok_x=357 ok_y=210 ok_w=84 ok_h=40
readonly close_x=470 close_y=5 close_w=20 close_h=20
readonly strip_last_row=34
readonly list_row_height=40

# Where the drag grabs the top strip: clear of the version label (x 78..188)
# and of the Close button (x 470..489).
readonly grab_x=300
# The drag: 12 steps of (20, 15), so that the window ends well away from the
# screen's top-left corner, where the model program's window will appear.
readonly drag_steps=12 drag_step_x=20 drag_step_y=15

tmp=
xvfb_pid=
launcher_pid=
look_pid=

. "$(dirname -- "${BASH_SOURCE[0]}")/e2e_lib.sh"

report_pids()
{
    local file
    for file in "$tmp"/reports/*.json; do
        [[ -f $file ]] || continue
        sed -n 's/^ *"pid": *\([0-9][0-9]*\),\{0,1\}$/\1/p' "$file"
    done
}

cleanup()
{
    local status=$? pid
    [[ -n $look_pid ]] && stop_process "$look_pid"
    [[ -n $launcher_pid ]] && stop_process "$launcher_pid"
    if [[ -n $tmp ]]; then
        for pid in $(report_pids); do
            stop_process "$pid"
        done
    fi
    # A model program that wrote no report ends with the X server, whose
    # connection it loses.
    [[ -n $xvfb_pid ]] && stop_process "$xvfb_pid"
    [[ -n $launcher_pid ]] && wait "$launcher_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && wait "$xvfb_pid" 2>/dev/null
    [[ -n $tmp ]] && rm -rf "$tmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

window_at()
{
    geometry "$1" && [[ $geom_x -eq $2 && $geom_y -eq $3 ]]
}

# Presses the left button at window point ($2, $3) of window $1 and moves the
# pointer in $drag_steps steps, then releases it.
drag()
{
    local win=$1 x=$2 y=$3 i
    geometry "$win" || fail "the launcher's window is gone"
    xdotool mousemove --sync $((geom_x + x)) $((geom_y + y)) || fail "xdotool mousemove failed"
    xdotool mousedown 1 || fail "xdotool mousedown failed"
    for ((i = 0; i < drag_steps; i++)); do
        xdotool mousemove_relative --sync "$drag_step_x" "$drag_step_y" || fail "xdotool mousemove failed"
    done
    xdotool mouseup 1 || fail "xdotool mouseup failed"
}

# --- arguments and tools ----------------------------------------------------

(($# == 5)) || fail "usage: $0 <launcher> <locale> <model> <model program> <look check>"
# Absolute: the launcher is started from a folder of its own.
launcher=$(readlink -f -- "$1")
locale=$2
model=$3
model_program=$(readlink -f -- "$4")
look_check=$(readlink -f -- "$5")

[[ -x $launcher ]] || fail "no launcher at $launcher"
[[ -f $model_program ]] || fail "no model program at $model_program"
[[ -x $look_check ]] || fail "no look check at $look_check"
choose_run "$model" "$locale"
if [[ $locale == zh* ]]; then
    language=chinese
else
    language=english
fi

for tool in xdotool xprop xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (Debian packages xdotool, x11-utils)"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolma-e2e.XXXXXX") || fail "cannot create a temporary folder"
# Canonical, as the launcher and the model program will spell its paths.
tmp=$(readlink -f -- "$tmp")
home="$tmp/user home"
start_dir="$tmp/start dir"
deploy_dir="$home/Documents/Tolma_APP"
# A folder where the first model's program goes: it cannot be replaced, so
# starting that model fails.
blocked="$deploy_dir/${models[0]}.exe"
mkdir -p "$home" "$start_dir" "$tmp/reports" "$tmp/runtime" "$blocked" || fail "cannot set up $tmp"
chmod 700 "$tmp/runtime"

# --- X server ---------------------------------------------------------------

start_xvfb
log "X server on $DISPLAY, locale $locale, model $model"

# --- launcher ---------------------------------------------------------------

# The launcher's environment, which the look check shares so that it renders
# with the same fonts. The scale factors are cleared: the positions below are
# in screen pixels.
app_env=(env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR
    -u QT_ENABLE_HIGHDPI_SCALING -u QT_FONT_DPI
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    XDG_RUNTIME_DIR="$tmp/runtime" LANG="$locale" LC_ALL="$locale" LANGUAGE=
    QT_QPA_PLATFORM=xcb TOLMA_MODEL_REPORT="$tmp/reports")

# Started from a folder of its own, so that the model program's working
# directory can be told apart from the deployment folder.
(
    cd "$start_dir" || exit 1
    exec "${app_env[@]}" "$launcher"
) >"$tmp/launcher.log" 2>&1 &
launcher_pid=$!

win=$(timeout 15 xdotool search --sync --onlyvisible --pid "$launcher_pid" --name '^Tolma$' 2>/dev/null | head -n 1)
[[ -n $win ]] || fail "no window titled \"Tolma\" appeared within 15 s"

# --- window: size and frame ------------------------------------------------

check_window_frame "$win"

# --- dragging ---------------------------------------------------------------

start_x=$geom_x
start_y=$geom_y

# The strip ends at row 34: a drag from the row below it leaves the window.
drag "$win" "$grab_x" $((strip_last_row + 1))
# Nothing to wait for when the window rightly stays: give a wrong move time
# to show.
sleep 0.5
geometry "$win" || fail "the launcher's window is gone"
[[ $geom_x -eq $start_x && $geom_y -eq $start_y ]] ||
    fail "a drag from row $((strip_last_row + 1)) moved the window from $start_x,$start_y to $geom_x,$geom_y"

drag "$win" "$grab_x" "$strip_last_row"
want_x=$((start_x + drag_steps * drag_step_x))
want_y=$((start_y + drag_steps * drag_step_y))
wait_for 5 window_at "$win" "$want_x" "$want_y" ||
    fail "a drag from row $strip_last_row by $((want_x - start_x)),$((want_y - start_y)) left the window at $geom_x,$geom_y, expected $want_x,$want_y"
log "dragged to $want_x,$want_y"

# --- OK on the first entry, which cannot be started --------------------------

# The waiting label is up from OK until the box is answered or the waiting
# time (3 s from the start attempt) ends, whichever comes first; the window's
# look is checked while it is. Two things make that check independent of the
# machine's speed. The look check builds its reference windows before OK is
# pressed and grabs the window as soon as the label shows. And the box, which
# Qt centres over its parent and so over the label, is kept off the window
# from the start: Qt places a dialog inside the screen's available geometry,
# which it reads from the root window's _NET_WORKAREA, so the work area is
# cut down to the part of the screen right of the window until the box has
# been checked. It is given back before the selector's list opens, which
# Qt places inside the same area.
geometry "$win" || fail "the launcher's window is gone"
win_x=$geom_x win_y=$geom_y win_w=$geom_w win_h=$geom_h
root=$(xwininfo -root 2>/dev/null | sed -n 's/^.*Window id: *\(0x[0-9a-f]*\).*$/\1/p')
[[ -n $root ]] && geometry "$root" || fail "cannot read the screen's geometry"
screen_w=$geom_w screen_h=$geom_h
work_x=$((win_x + win_w + 20))
((win_x >= 0 && screen_w - work_x >= 300)) ||
    fail "the window at $win_x,$win_y leaves no room for the error box right of it on the ${screen_w}x${screen_h} screen"
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$work_x,0,$((screen_w - work_x)),$screen_h" ||
    fail "xprop cannot set the work area"

"${app_env[@]}" "$look_check" "$win" "$language" >"$tmp/look.out" 2>"$tmp/look.err" &
look_pid=$!
look_ready() { grep -qx ready "$tmp/look.out" 2>/dev/null || ! running "$look_pid"; }
look_ended() { ! running "$look_pid"; }
# Fails with what the look check said; $1 tells when, $2 is its exit status.
look_failed()
{
    look_pid=
    fail "$1 (look check status $2): $(cat "$tmp/look.err")"
}
# Only bounds a hang: building the references takes moments.
wait_for 30 look_ready || fail "the look check was not ready within 30 s"
if ! grep -qx ready "$tmp/look.out"; then
    wait "$look_pid"
    look_failed "the look check ended before OK" $?
fi

# The first entry is selected at start; its start fails on the folder in its
# place, and a modal box of the launcher says so.
click_at "$win" $((ok_x + ok_w / 2)) $((ok_y + ok_h / 2))
wait_for 10 find_other_window || fail "OK on ${models[0]}, which cannot start, showed no error box"
box=$other
box_title=$(xdotool getwindowname "$box" 2>/dev/null)
[[ $box_title == "$error_title" ]] || fail "error box titled \"$box_title\", expected \"$error_title\""
geometry "$box" || fail "cannot read the error box's geometry"
((geom_x >= win_x + win_w || geom_x + geom_w <= win_x || geom_y >= win_y + win_h || geom_y + geom_h <= win_y)) ||
    fail "the error box at $geom_x,$geom_y (${geom_w}x${geom_h}) covers the window at $win_x,$win_y: the work area was not followed"

# Only bounds a hang: the look check takes its grab within moments of OK.
wait_for 30 look_ended || fail "the look check did not end within 30 s of OK"
wait "$look_pid" ||
    look_failed "with the waiting label up, the window does not look as it must in $language" $?
look_pid=
sed -n 's/^  ok  */e2e: /p' "$tmp/look.out"
log "the window shows the $language artwork and waiting label"

box_state=$(xprop -id "$box" _NET_WM_STATE 2>/dev/null)
[[ $box_state == *_NET_WM_STATE_MODAL* ]] || fail "error box is not modal: $box_state"
report_written() { compgen -G "$tmp/reports/*.json" >/dev/null; }
! report_written || fail "a model program started although ${models[0]} cannot be deployed"
[[ -d $blocked ]] || fail "the folder at $blocked is gone"

xprop -root -remove _NET_WORKAREA || fail "xprop cannot give the work area back"

# The box's OK button is its default button.
timeout 5 xdotool windowfocus --sync "$box" && xdotool key Return || fail "xdotool cannot close the error box"
wait_for 5 window_unmapped "$box" || fail "the error box stayed open after Return"
running "$launcher_pid" || fail "the launcher ended after the error box"
log "error box \"$box_title\" for ${models[0]}"

# --- choosing the model in the selector's list ------------------------------

geometry "$win" || fail "the launcher's window is gone"
win_x=$geom_x
win_y=$geom_y

# A click on the selector's text opens its list: a new top-level window of
# the launcher, found as the launcher's visible window other than the main one.
click_at "$win" $((selector_x + selector_w / 2)) $((selector_y + selector_h / 2))
wait_for 5 find_other_window || fail "a click on the selector's text opened no list"
popup=$other
choose_from_list "$popup" "$win_x" "$win_y" "$model_row" 5
log "chose row $model_row ($model)"

# --- OK: deployment and start -----------------------------------------------

click_at "$win" $((ok_x + ok_w / 2)) $((ok_y + ok_h / 2))

wait_for 10 report_written || fail "no model program reported its start within 10 s of OK"
# Another start, if one were made, would report within the same delay.
sleep 0.5
reports=("$tmp"/reports/*.json)
((${#reports[@]} == 1)) || fail "OK started ${#reports[@]} model programs, expected 1"
report=${reports[0]}

json_string() { sed -n "s/^ *\"$1\": *\"\(.*\)\",\{0,1\}\$/\1/p" "$report"; }
reported_model=$(json_string model)
reported_dir=$(json_string workingDirectory)
model_pid=$(sed -n 's/^ *"pid": *\([0-9][0-9]*\),\{0,1\}$/\1/p' "$report")
mapfile -t reported_args < <(awk '
    /^ *"arguments": *\[/ { inside = 1; next }
    inside && /^ *\]/ { exit }
    inside { sub(/^ *"/, ""); sub(/",?$/, ""); print }' "$report")

deployed="$deploy_dir/$model.exe"
[[ $reported_model == "$model" ]] || fail "started model \"$reported_model\", expected \"$model\""
[[ $model_pid =~ ^[0-9]+$ ]] || fail "report without a pid: $(cat "$report")"
((${#reported_args[@]} == 2)) ||
    fail "model program got ${#reported_args[@]} arguments, expected its path twice: ${reported_args[*]}"
[[ ${reported_args[0]} == "$deployed" ]] || fail "program started as \"${reported_args[0]}\", expected \"$deployed\""
[[ ${reported_args[1]} == "$deployed" ]] || fail "argument \"${reported_args[1]}\", expected \"$deployed\""
[[ $reported_dir == "$start_dir" ]] ||
    fail "model program runs in \"$reported_dir\", expected the launcher's own \"$start_dir\""

[[ -f $deployed && -x $deployed ]] || fail "no executable deployed at $deployed"
cmp -s "$deployed" "$model_program" || fail "$deployed differs from the program the launcher carries"
deployed_files=("$deploy_dir"/*)
((${#deployed_files[@]} == 2)) ||
    fail "deployment folder holds ${deployed_files[*]}, expected only $model.exe besides ${models[0]}.exe"
log "model program $model_pid started as $deployed"

# --- Close ------------------------------------------------------------------

running "$launcher_pid" || fail "the launcher ended before Close"
click_at "$win" $((close_x + close_w / 2)) $((close_y + close_h / 2))
launcher_ended() { ! running "$launcher_pid"; }
wait_for 10 launcher_ended || fail "the launcher still runs 10 s after Close"
wait "$launcher_pid"
launcher_status=$?
launcher_pid=
((launcher_status == 0)) || fail "the launcher ended with status $launcher_status after Close, expected 0"

running "$model_pid" || fail "the model program $model_pid ended with the launcher"
stop_process "$model_pid"
model_ended() { ! running "$model_pid"; }
wait_for 5 model_ended || fail "the model program $model_pid does not end"

log "passed"
exit 0
