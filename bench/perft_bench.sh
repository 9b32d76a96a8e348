#!/usr/bin/env bash
# Move generation speed: perft of the standard positions deeper than the unit tests go, each
# checked against its published count, with nodes per second (single thread, Release build).
# Target: a few million nodes per second.
#   bash bench/perft_bench.sh          (BUILD=build by default)
. "$(dirname "$0")/lib.sh"
[ -x "$BIN/perft_speed" ] || { echo "build it first: cmake --build $BUILD --target perft_speed" >&2; exit 1; }

total_nodes=0 total_seconds=0
run() { # NAME FEN DEPTH EXPECTED
    local nodes seconds nps
    read -r nodes seconds nps < <("$BIN/perft_speed" "$2" "$3" "$4") || { echo "$1: wrong count" >&2; exit 1; }
    printf '%-22s depth %d  %11s nodes  %7.2f s  %6.2f M nodes/s\n' "$1" "$3" "$nodes" "$seconds" \
        "$(awk "BEGIN {print $nps / 1e6}")"
    total_nodes=$((total_nodes + nodes))
    total_seconds=$(awk "BEGIN {print $total_seconds + $seconds}")
}
run "start" "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 6 119060324
run "kiwipete" "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 5 193690690
run "position 3" "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1" 6 11030083
run "position 4" "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1" 5 15833292
run "position 5" "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8" 5 89941194
run "position 6" "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10" 5 164075551
printf 'all                                 %11s nodes  %7.2f s  %6.2f M nodes/s\n' "$total_nodes" \
    "$total_seconds" "$(awk "BEGIN {print $total_nodes / $total_seconds / 1e6}")"
