# Sourced by the benchmarks that run the real program: an Xvfb of their own.
#
# start_xvfb TOOL SIZE WORKDIR: starts Xvfb at SIZE (WxH) and sets xvfb_pid
# and display. It takes a display number from 100 up, beginning at one picked
# from the shell's PID, never the lowest free one (-displayfd alone takes
# that), which a user's own X session or a test starting at the same time
# is about to take. A number whose lock or socket exists is passed over; one
# taken by another server in the meantime ends that Xvfb at once, and the
# next number is tried.
start_xvfb() {
    local tool=$1 size=$2 work=$3
    local fifo=$work/displayfd
    local number=$((100 + $$ % 800)) tries ready
    for tries in $(seq 1 64); do
        number=$((number + 1))
        [ "$number" -gt 999 ] && number=100
        [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
        rm -f "$fifo"
        mkfifo "$fifo"
        # With a number given, -displayfd only says when the server is ready.
        Xvfb ":$number" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" 2>"$work/xvfb.log" &
        xvfb_pid=$!
        ready=
        read -r -t 20 ready <"$fifo"
        if [ "$ready" = "$number" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
            display=:$number
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    done
    echo "$tool: Xvfb did not start (last log: $(tail -n 1 "$work/xvfb.log" 2>/dev/null))" >&2
    exit 1
}
