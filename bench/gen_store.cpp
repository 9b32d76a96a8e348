// gen_store: writes a store file "VRK_Tool.INI" of N engines with all 50 suites filled, in the
// byte format the tool reads (309 ";"-ended fields a line, CR LF), lines in shuffled name order.
//
//   gen_store OUT_FILE ENGINES [SEED] [NAME]
// NAME (default "Engine") begins every engine name, so that two stores can hold different
// engines (a merge of new engines).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_store OUT_FILE ENGINES [SEED] [NAME]\n");
        return 2;
    }
    const long engines = std::strtol(argv[2], nullptr, 10);
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1u;
    std::string name = argc > 4 ? argv[4] : "Engine";
    std::string lowerName = name;
    if (!lowerName.empty() && lowerName[0] >= 'A' && lowerName[0] <= 'Z')
        lowerName[0] = static_cast<char>(lowerName[0] - 'A' + 'a');
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::mt19937 random(seed);
    std::vector<long> order(static_cast<size_t>(engines));
    for (long i = 0; i < engines; ++i)
        order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);

    std::string line;
    for (long n = 0; n < engines; ++n) {
        const long id = order[static_cast<size_t>(n)];
        line.clear();
        line += std::to_string(n + 1) + ";";
        line += (id % 3 ? name : lowerName) + " " + std::to_string(id) + " 64-bit;";
        // Every tenth engine has a known rating; estimates and differences start empty.
        line += (id % 10 == 0 ? std::to_string(1500 + random() % 2000) : std::string()) + ";";
        line += ";;";
        long best = 0, score = 0;
        std::string suites;
        for (int s = 0; s < 50; ++s) {
            const long positions = 20 + static_cast<long>(random() % 80);
            const long found =
                static_cast<long>(random() % static_cast<unsigned long>(positions + 1));
            const long maxScore = positions * 10;
            const long points =
                static_cast<long>(random() % static_cast<unsigned long>(maxScore + 1));
            const long time = 60 + static_cast<long>(random() % 3600);
            const long rated = static_cast<long>(random() % static_cast<unsigned long>(time + 1));
            best += found;
            score += points;
            for (long v : {found, positions, points, maxScore, rated, time})
                suites += std::to_string(v) + ";";
        }
        line += std::to_string(best) + ";" + std::to_string(score) + ";;;" + suites + "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
