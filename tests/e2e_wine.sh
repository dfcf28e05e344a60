#!/usr/bin/env bash
# End-to-end run of the Windows launcher under Wine on a real X server (Xvfb)
# with real input: the window's size and frame, OK on a model that cannot be
# deployed (the modal error box, in the language of the Windows user locale),
# choosing a model in the selector's list, OK (deployment into the Windows
# user's Documents folder and the start of the model program, with the
# command line and working directory Windows gives it) and Close (the launcher
# ends with status 0, the model program runs on).
#
# usage: e2e_wine.sh <launcher> <prefix> <home> <locale> <model> <model program>
#   <launcher>       the built Tolma.exe
#   <prefix>         a Wine prefix made by `wine.sh create <prefix> <home>`
#   <home>           the home that prefix was made with: its Documents folder
#   <locale>         the Unix locale Wine takes the Windows user locale from,
#                    e.g. zh_CN.UTF-8
#   <model>          the selector entry to choose: VKT-C6K or VKT-C12K (the
#                    first entry, ZQM-T4K, is the one whose start fails)
#   <model program>  the program the launcher carries for <model>; the deployed
#                    copy must be byte for byte the same
#
# The launcher must carry the stand-in model programs, which write a report of
# how they were started to %TOLMA_MODEL_REPORT%\<pid>.json. The run uses the
# prefix's Documents\Tolma_APP and removes it before and after; it ends every
# Wine process it started and waits for the prefix's Wine server to end.
#
# Exit status: 0 passed, 1 failed, 77 no X server could be started.

set -u

readonly models=(ZQM-T4K VKT-C6K VKT-C12K)

# Window coordinates of the launcher's widgets.
readonly selector_x=72 selector_y=210 selector_w=276 selector_h=40
readonly ok_x=357 ok_y=210 ok_w=84 ok_h=40
readonly close_x=480 close_y=15
readonly list_row_height=40

# Bounds for hangs only: Wine may take long to come up on a busy machine.
readonly start_seconds=120 event_seconds=30

tmp=
xvfb_pid=
launcher_pid=
prefix=
deploy_dir=

# Processes that take long to end on TERM: Wine's.
stop_seconds=10
. "$(dirname -- "${BASH_SOURCE[0]}")/e2e_lib.sh"
. "$(dirname -- "${BASH_SOURCE[0]}")/wine_lib.sh"

# The Windows processes of this run: every process whose environment carries
# this run's report folder. Wine passes a program's environment on to the
# programs it starts; the launcher has no child of its own to wait for, as
# Wine starts each Windows program as a Unix process apart.
run_pids()
{
    local entry pid
    for entry in /proc/[0-9]*; do
        pid=${entry#/proc/}
        [[ $pid != "$$" ]] || continue
        { tr '\0' '\n' <"$entry/environ"; } 2>/dev/null |
            grep -qxF "TOLMA_MODEL_REPORT=$tmp/reports" && echo "$pid"
    done
}

argv0() { { tr '\0' '\n' <"/proc/$1/cmdline"; } 2>/dev/null | head -n 1; }

# The Unix pids of the running Windows processes of this run started as $1:
# Wine gives such a process the Windows command line, split, as its argv.
pids_started_as()
{
    local pid
    for pid in $(run_pids); do
        [[ $(argv0 "$pid") == "$1" ]] && running "$pid" && echo "$pid"
    done
}

# The programs of this run other than Wine's own: its server and the
# services it starts end by themselves once these have ended.
program_pids()
{
    local pid name
    for pid in $(run_pids); do
        name=$(argv0 "$pid")
        [[ $name == [Cc]:\\[Ww]indows\\* || $name == */wineserver* ]] || echo "$pid"
    done
}

cleanup()
{
    local status=$? pid
    [[ -n $launcher_pid ]] && stop_process "$launcher_pid"
    if [[ -n $tmp ]]; then
        for pid in $(program_pids); do
            stop_process "$pid"
        done
    fi
    # The prefix's Wine server and its services end once the last program has
    # ended; they must not outlive this X server, which Wine's desktop process
    # is connected to, nor hold the prefix for the next test.
    if [[ -n $prefix ]]; then
        WINEPREFIX=$prefix timeout 60 wineserver -w >/dev/null 2>&1 ||
            WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
    fi
    [[ -n $xvfb_pid ]] && stop_process "$xvfb_pid"
    [[ -n $launcher_pid ]] && wait "$launcher_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && wait "$xvfb_pid" 2>/dev/null
    [[ -n $deploy_dir ]] && rm -rf -- "$deploy_dir"
    [[ -n $tmp ]] && rm -rf -- "$tmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Sets found to a visible window of process $1 titled $2. Polled with
# wait_for rather than waited for with xdotool's --sync, which gives up at the
# first X error, as when Wine destroys a window while xdotool looks at it.
find_window()
{
    found=$(xdotool search --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1)
    [[ -n $found ]]
}

# The Windows path Wine gives a Unix path: the drive whose root is the
# deepest folder above it, then the rest with backslashes.
windows_path()
{
    local path=$1 link root best= best_root=
    for link in "$prefix"/dosdevices/[a-z]:; do
        root=$(readlink -f -- "$link") || continue
        [[ $root == / || $path == "$root" || $path == "$root"/* ]] || continue
        ((${#root} > ${#best_root})) || [[ -z $best ]] || continue
        best=$link best_root=$root
    done
    [[ -n $best ]] || return 1
    local rest=${path#"$best_root"}
    rest=${rest#/}
    local letter=${best##*/}
    echo "${letter^^}\\${rest//\//\\}"
}

# The JSON strings on the report's line for key $1 (a string or an array of
# strings), one a line, unescaped as the stand-in escapes them: \" \\ \u00XX.
json_strings()
{
    awk -v key="$1" '
        function unescape(s,    out, i, c) {
            out = ""
            for (i = 1; i <= length(s); i++) {
                c = substr(s, i, 1)
                if (c == "\\") {
                    c = substr(s, ++i, 1)
                    if (c == "u") {
                        c = sprintf("%c", hexvalue(substr(s, i + 1, 4)))
                        i += 4
                    }
                }
                out = out c
            }
            return out
        }
        function hexvalue(h,    v, i) {
            v = 0
            for (i = 1; i <= length(h); i++)
                v = v * 16 + index("0123456789abcdef", tolower(substr(h, i, 1))) - 1
            return v
        }
        index($0, "\"" key "\":") {
            line = substr($0, index($0, "\"" key "\":") + length(key) + 3)
            while (match(line, /"([^"\\]|\\.)*"/)) {
                print unescape(substr(line, RSTART + 1, RLENGTH - 2))
                line = substr(line, RSTART + RLENGTH)
            }
            exit
        }' "$report"
}

# Windows quotes a command line's part that holds a blank.
quoted_if_blank()
{
    if [[ $1 == *' '* ]]; then
        printf '"%s"' "$1"
    else
        printf '%s' "$1"
    fi
}

# --- arguments and tools ----------------------------------------------------

(($# == 6)) || fail "usage: $0 <launcher> <prefix> <home> <locale> <model> <model program>"
launcher=$(readlink -f -- "$1")
prefix=$(readlink -f -- "$2")
home=$(readlink -f -- "$3")
locale=$4
model=$5
model_program=$(readlink -f -- "$6")

[[ -f $launcher ]] || fail "no launcher at $launcher"
[[ -d $prefix/drive_c ]] || fail "no Wine prefix at $prefix"
[[ -d $home ]] || fail "no home at $home"
[[ -f $model_program ]] || fail "no model program at $model_program"
choose_run "$model" "$locale"

for tool in xdotool xprop xwininfo wineserver; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (Debian packages xdotool, x11-utils, wine)"
done
wine=$(wine_command 2>&1) || fail "$wine"

# The Windows user's Documents folder is the prefix's link to <home>.
docs_link=
for link in "$prefix"/drive_c/users/*/Documents; do
    [[ -L $link && $(readlink -f -- "$link") == "$home" ]] && docs_link=$link
done
[[ -n $docs_link ]] || fail "no user folder in $prefix has a Documents link to $home"
docs_rel=${docs_link#"$prefix/drive_c/"}
docs_windows="C:\\${docs_rel//\//\\}"
deploy_dir="$docs_link/Tolma_APP"
# What an earlier run may have left; the launcher makes the folder itself.
rm -rf -- "$deploy_dir" || fail "cannot remove $deploy_dir"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tolma-e2e-wine.XXXXXX") || fail "cannot create a temporary folder"
# Canonical, as Wine will map it to a Windows path.
tmp=$(readlink -f -- "$tmp")
start_dir="$tmp/start dir"
mkdir -p "$start_dir" "$tmp/reports" || fail "cannot set up $tmp"
start_dir_windows=$(windows_path "$start_dir") || fail "no drive of $prefix holds $start_dir"

# A folder where the first model's program goes, with a file in it: it cannot
# be replaced, so starting that model fails, and it must stay as it is.
blocked="$deploy_dir/${models[0]}.exe"
mkdir -p "$blocked" && echo kept >"$blocked/kept.txt" || fail "cannot make $blocked"

# --- X server ---------------------------------------------------------------

start_xvfb
log "X server on $DISPLAY, locale $locale, model $model, Documents $docs_windows"

# --- launcher ---------------------------------------------------------------

# A Wine server still ending for an earlier test of this prefix would keep
# that test's display for Wine's desktop process.
WINEPREFIX=$prefix timeout 60 wineserver -w >/dev/null 2>&1

# Wine takes the Windows user locale from LC_ALL. LANG stays unset: Qt's
# Windows side reads LANG before it asks Windows, and on Windows it is not
# set, so the language must come from the user locale.
app_env=(env -u LANG -u LANGUAGE -u LC_MESSAGES -u LC_CTYPE
    -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR
    -u QT_ENABLE_HIGHDPI_SCALING -u QT_FONT_DPI -u QT_QPA_PLATFORM
    WINEPREFIX="$prefix" HOME="$home"
    LC_ALL="$locale" TOLMA_MODEL_REPORT="$tmp/reports")

# Started from a folder of its own, so that the model program's working
# directory can be told apart from the deployment folder. wine becomes the
# Windows program itself: this pid is the launcher, its status the
# launcher's exit code.
(
    cd "$start_dir" || exit 1
    exec "${app_env[@]}" "$wine" "$launcher"
) </dev/null >"$tmp/launcher.log" 2>&1 &
launcher_pid=$!

# A launcher that cannot start ends at once (a DLL it needs is missing), or
# shows Qt's own error box, also titled Tolma, when Qt has no platform
# plug-in to run on: either is told as what it is, in Wine's and Qt's words.
window_or_end() { find_window "$launcher_pid" Tolma || ! running "$launcher_pid"; }
wait_for "$start_seconds" window_or_end ||
    fail "no window titled \"Tolma\" appeared within $start_seconds s"
if ! running "$launcher_pid"; then
    wait "$launcher_pid"
    launcher_status=$?
    launcher_pid=
    trouble=$(wine_start_trouble "$tmp/launcher.log")
    fail "Tolma.exe ended with status $launcher_status before it showed a window${trouble:+:
$trouble}"
fi
! wine_qt_without_platform "$tmp/launcher.log" ||
    fail "Tolma.exe cannot start: Qt has no platform plug-in to run on:
$(wine_start_trouble "$tmp/launcher.log")"
win=$found

# --- window: size and frame ------------------------------------------------

check_window_frame "$win"

# --- OK on the first entry, which cannot be started --------------------------

# The first entry is selected at start; its start fails on the folder in its
# place, and a modal box of the launcher says so.
click_at "$win" $((ok_x + ok_w / 2)) $((ok_y + ok_h / 2))
wait_for "$event_seconds" find_other_window || fail "OK on ${models[0]}, which cannot start, showed no error box"
box=$other
box_title=$(xdotool getwindowname "$box" 2>/dev/null)
[[ $box_title == "$error_title" ]] || fail "error box titled \"$box_title\", expected \"$error_title\""

# Wine marks no modal state on the X window: the box shows that it is modal
# by keeping a click on Close from ending the launcher. A launcher that
# handled that click would be gone, with its box, when the box has closed.
geometry "$box" || fail "cannot read the error box's geometry"
box_x=$geom_x box_y=$geom_y box_w=$geom_w box_h=$geom_h
geometry "$win" || fail "the launcher's window is gone"
((geom_x + close_x < box_x || geom_x + close_x >= box_x + box_w ||
    geom_y + close_y < box_y || geom_y + close_y >= box_y + box_h)) ||
    fail "the error box at $box_x,$box_y (${box_w}x${box_h}) covers Close"
click_at "$win" "$close_x" "$close_y"

# Without a window manager, Wine gives a window the keyboard when it is
# clicked: a click on the box's top-left corner, clear of its button, then
# Return for its default button, OK.
click_at "$box" 3 3
xdotool key Return || fail "xdotool cannot press Return"
wait_for "$event_seconds" window_unmapped "$box" || fail "the error box stayed open after Return"
running "$launcher_pid" || fail "the launcher ended while its error box was open: Close was not blocked"
[[ -d $blocked && -f $blocked/kept.txt && $(cat "$blocked/kept.txt") == kept ]] ||
    fail "the folder at $blocked or the file in it has changed"
report_written() { compgen -G "$tmp/reports/*.json" >/dev/null; }
! report_written || fail "a model program started although ${models[0]} cannot be deployed"
log "modal error box \"$box_title\" for ${models[0]}"

# --- choosing the model in the selector's list ------------------------------

geometry "$win" || fail "the launcher's window is gone"
win_x=$geom_x
win_y=$geom_y

# A click on the selector's text opens its list: a window of its own, which
# Wine maps without the window manager (override-redirect).
click_at "$win" $((selector_x + selector_w / 2)) $((selector_y + selector_h / 2))
wait_for "$event_seconds" find_other_window || fail "a click on the selector's text opened no list"
popup=$other
choose_from_list "$popup" "$win_x" "$win_y" "$model_row" "$event_seconds"
log "chose row $model_row ($model)"

# --- OK: deployment and start -----------------------------------------------

click_at "$win" $((ok_x + ok_w / 2)) $((ok_y + ok_h / 2))
wait_for "$event_seconds" report_written || fail "no model program reported its start within $event_seconds s of OK"
reports=("$tmp"/reports/*.json)
report=${reports[0]}

reported_model=$(json_strings model)
reported_dir=$(json_strings workingDirectory)
reported_line=$(json_strings commandLine)
mapfile -t reported_args < <(json_strings arguments)

deployed="$deploy_dir/$model.exe"
deployed_windows="$docs_windows\\Tolma_APP\\$model.exe"
deployed_qt=${deployed_windows//\\//}
# Qt names the program with backslashes and adds each argument after a blank
# of its own: two blanks between them.
expected_line="$(quoted_if_blank "$deployed_windows")  $(quoted_if_blank "$deployed_qt")"

[[ $reported_model == "$model" ]] || fail "started model \"$reported_model\", expected \"$model\""
((${#reported_args[@]} == 2)) ||
    fail "model program got ${#reported_args[@]} arguments, expected its path twice: ${reported_args[*]}"
[[ ${reported_args[0]} == "$deployed_windows" ]] ||
    fail "program started as \"${reported_args[0]}\", expected \"$deployed_windows\""
[[ ${reported_args[1]} == "$deployed_qt" ]] || fail "argument \"${reported_args[1]}\", expected \"$deployed_qt\""
[[ $reported_line == "$expected_line" ]] ||
    fail "command line [$reported_line], expected [$expected_line]"
[[ $reported_dir == "$start_dir_windows" ]] ||
    fail "model program runs in \"$reported_dir\", expected the launcher's own \"$start_dir_windows\""

[[ -f $deployed ]] || fail "nothing deployed at $deployed"
cmp -s "$deployed" "$model_program" || fail "$deployed differs from the program the launcher carries"
# Windows' read-only attribute shows as a mode without write bits.
mode=$(stat -c %a -- "$deployed") || fail "cannot read the mode of $deployed"
(((8#$mode & 8#222) == 0)) || fail "$deployed is not read-only: mode $mode"
deployed_files=("$deploy_dir"/*)
((${#deployed_files[@]} == 2)) ||
    fail "deployment folder holds ${deployed_files[*]}, expected only $model.exe besides ${models[0]}.exe"

model_pids=$(pids_started_as "$deployed_windows")
[[ $model_pids =~ ^[0-9]+$ ]] ||
    fail "expected one running process started as $deployed_windows, found: ${model_pids:-none}"
model_pid=$model_pids
wait_for "$event_seconds" find_window "$model_pid" "$model" ||
    fail "the model program shows no window titled \"$model\""
log "model program started as [$reported_line] in \"$reported_dir\" (Unix pid $model_pid)"

# --- Close ------------------------------------------------------------------

running "$launcher_pid" || fail "the launcher ended before Close"
click_at "$win" "$close_x" "$close_y"
launcher_ended() { ! running "$launcher_pid"; }
wait_for "$event_seconds" launcher_ended || fail "the launcher still runs $event_seconds s after Close"
wait "$launcher_pid"
launcher_status=$?
launcher_pid=
((launcher_status == 0)) || fail "the launcher ended with status $launcher_status after Close, expected 0"

running "$model_pid" || fail "the model program ended with the launcher"
reports=("$tmp"/reports/*.json)
((${#reports[@]} == 1)) || fail "OK started ${#reports[@]} model programs, expected 1"
stop_process "$model_pid"
model_ended() { ! running "$model_pid"; }
wait_for "$event_seconds" model_ended || fail "the model program $model_pid does not end"

log "passed"
exit 0
