// Counts perft of one position and prints nodes, seconds and nodes per second
// (bench/perft_bench.sh).
//   perft_speed FEN DEPTH [EXPECTED]   exits 1 when EXPECTED is given and the count differs

#include "chess/Board.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: perft_speed FEN DEPTH [EXPECTED]\n");
        return 2;
    }
    QString error;
    const std::optional<vrk::chess::Board> board =
        vrk::chess::Board::FromFen(QString::fromLocal8Bit(argv[1]), &error);
    if (!board) {
        std::fprintf(stderr, "perft_speed: %s\n", qPrintable(error));
        return 2;
    }
    const int depth = std::atoi(argv[2]);
    QElapsedTimer timer;
    timer.start();
    const quint64 nodes = vrk::chess::Perft(*board, depth);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%llu %.3f %.0f\n", static_cast<unsigned long long>(nodes), seconds,
                seconds > 0 ? double(nodes) / seconds : 0.0);
    if (argc > 3 && nodes != std::strtoull(argv[3], nullptr, 10)) {
        std::fprintf(stderr, "perft_speed: %llu nodes, expected %s\n",
                     static_cast<unsigned long long>(nodes), argv[3]);
        return 1;
    }
    return 0;
}
