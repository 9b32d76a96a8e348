// gen_epd: writes an EPD file of N positions for the classification benchmark: random piece
// placements with a side to move, castling field and one or two best moves of every kind
// (piece moves, pawn moves on either half, castling, captures), an "id" operation, LF line
// ends; about one line in twenty has no "bm" operation.
//
//   gen_epd OUT_FILE LINES [SEED]

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string RandomBoard(std::mt19937 &random)
{
    static const char pieces[] = "pppppppPPPPPPPnbrqNBRQ";
    std::string board;
    for (int rank = 0; rank < 8; ++rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            if (random() % 8 < 5) {
                ++empty;
                continue;
            }
            if (empty > 0)
                board += static_cast<char>('0' + empty);
            empty = 0;
            board += pieces[random() % (sizeof pieces - 1)];
        }
        if (empty > 0)
            board += static_cast<char>('0' + empty);
        if (rank < 7)
            board += '/';
    }
    return board;
}

std::string RandomMove(std::mt19937 &random)
{
    static const char *const castles[] = {"O-O", "O-O-O", "0-0"};
    const char file = static_cast<char>('a' + random() % 8);
    const char rank = static_cast<char>('1' + random() % 8);
    std::string move;
    switch (random() % 8) {
    case 0:
        return castles[random() % 3];
    case 1:
    case 2:
    case 3: // pawn moves are the most common best moves
        move += file;
        if (random() % 3 == 0) {
            move += 'x';
            move += static_cast<char>('a' + random() % 8);
        }
        move += rank;
        return move;
    default:
        move += "KQRBN"[random() % 5];
        if (random() % 4 == 0)
            move += 'x';
        move += file;
        move += rank;
        if (random() % 6 == 0)
            move += '+';
        return move;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_epd OUT_FILE LINES [SEED]\n");
        return 2;
    }
    const long lines = std::strtol(argv[2], nullptr, 10);
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1u;
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::mt19937 random(seed);
    std::string line;
    for (long n = 0; n < lines; ++n) {
        line = RandomBoard(random);
        line += random() % 2 ? " w " : " b ";
        line += random() % 3 ? "KQkq" : "-";
        line += " -";
        if (random() % 20 != 0) {
            line += " bm ";
            line += RandomMove(random);
            if (random() % 4 == 0) {
                line += ' ';
                line += RandomMove(random);
            }
            line += ';';
        } else {
            line += " am ";
            line += RandomMove(random);
            line += ';';
        }
        line += " id \"GEN.";
        line += std::to_string(n + 1);
        line += "\";\n";
        std::fputs(line.c_str(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
