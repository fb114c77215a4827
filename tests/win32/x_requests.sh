#!/bin/sh
# The window manager's side of tst_primi's x-requests mode: with a window manager
# on the display, the minimised window is resized from the X side, then restored
# from there as a click on its task bar entry does; the window must come back at
# its designed size, on the Windows side and on the X side. Then the same with
# the refusal's message box open over the minimised window.
# usage: x_requests.sh TST_PRIMI.EXE PRIMI.EXE REFUSING_PRIMI.EXE
set -eu
meeting=$(mktemp -d)
openbox --sm-disable --config-file /dev/null 2>/dev/null &
manager=$!
trap 'kill $manager; rm -rf "$meeting"' EXIT

# Polls for a state, for at most 20 seconds.
wait_for() {
    tries=200
    until "$@"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}
windows() { xdotool search --name '^Trova numeri primi$'; }
sized() {
    for window in $(windows); do
        xwininfo -id "$window" | grep -q 'Width: 336$' && xwininfo -id "$window" | grep -q 'Height: 289$' || return 1
    done
}

wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
cd "$meeting"
wine "$1" "$2" "$3" 96 x-requests &
test=$!
if wait_for test -e minimised; then
    for window in $(windows); do
        xdotool windowsize "$window" 640 420
        wmctrl -i -a "$window"
    done
    if wait_for test -e restored && ! wait_for sized; then
        echo "FAIL the X window is not 336 x 289 after the restore"
        xwininfo -id "$(windows | head -n 1)" | grep -E 'Width|Height'
        touch failed
    fi
fi
touch checked

# Again with the message box open over the minimised window: restored, then a
# resize request, carried out by the window manager before the size is read.
settle() {
    wmctrl -i -r "$1" -b add,skip_pager
    wait_for sh -c "xprop -id $1 _NET_WM_STATE | grep -q SKIP_PAGER"
    wmctrl -i -r "$1" -b remove,skip_pager
    wait_for sh -c "! xprop -id $1 _NET_WM_STATE | grep -q SKIP_PAGER"
}
if wait_for test -e box-minimised; then
    for window in $(windows); do
        wmctrl -i -a "$window"
    done
    if wait_for test -e box-restored; then
        for window in $(windows); do
            xdotool windowsize "$window" 640 420
            settle "$window"
        done
        if ! wait_for sized; then
            echo "FAIL the X window is not 336 x 289 after a resize request under the message box"
            xwininfo -id "$(windows | head -n 1)" | grep -E 'Width|Height'
            touch failed
        fi
    fi
fi
touch box-checked
status=0
wait $test || status=$?
[ ! -e failed ] || status=1
exit $status
