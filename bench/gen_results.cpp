// gen_results: writes a tournament result file in the layout of the tournament GUI: section
// "MaxValues" and one section "Engine%04d.Epd%07d" per engine and EPD file, with the keys the
// import reads ("Engine", "EPD", "Score", "Pts", "TimeNeeded") among others it ignores, CR LF.
//
//   gen_results OUT_FILE ENGINES [SUITES (default 50)] [SEED]

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// Each random value is drawn in its own statement in a fixed order (positions, found, points,
// needed), so the same arguments give the same file. Adding or moving a draw changes every value
// after it.
int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_results OUT_FILE ENGINES [SUITES] [SEED]\n");
        return 2;
    }
    const long engines = std::strtol(argv[2], nullptr, 10);
    const int suites = argc > 3 ? std::atoi(argv[3]) : 50;
    const unsigned seed = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 1u;
    // Binary mode keeps the "\r\n" written below as it is; in text mode Windows would expand the
    // "\n" once more.
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::mt19937 random(seed);
    std::string text;
    text += "[MaxValues]\r\n";
    text += "nEngines=" + std::to_string(engines) + "\r\n";
    text += "nEpds=" + std::to_string(suites) + "\r\n";
    text += "TimePerPosition=60\r\n";
    text += "Hash=256\r\n\r\n";
    char section[64];
    char number[64];
    for (long j = 1; j <= engines; ++j) {
        // Every third engine gets a lower-case first letter, so the names mix case: "Engine 1
        // 64-bit", "Engine 2 64-bit", "engine 3 64-bit".
        const std::string name = (j % 3 ? "Engine " : "engine ") + std::to_string(j) + " 64-bit";
        for (int i = 1; i <= suites; ++i) {
            // The widths are minimums: j = 12 and i = 3 give "[Engine0012.Epd0000003]", while
            // engine 12345 takes five digits.
            std::snprintf(section, sizeof section, "[Engine%04ld.Epd%07d]\r\n", j, i);
            text += section;
            text += "Engine=" + name + "\r\n";
            text += "EngineFile=C:\\Engines\\engine" + std::to_string(j) + "\\engine.exe\r\n";
            std::snprintf(number, sizeof number, "VRK%02d.epd", i);
            text += std::string("EPD=") + number + "\r\n";
            text += std::string("EPDFile=C:\\VRK\\") + number + "\r\n";
            // 20 to 99 positions. The "+ 1" in each modulus below lets a result reach its maximum:
            // with 20 positions, found is 0 to 20, points 0 to 200 and needed 0 to 1200.
            const long positions = 20 + static_cast<long>(random() % 80);
            const long found =
                static_cast<long>(random() % static_cast<unsigned long>(positions + 1));
            const long maxScore = positions * 10;
            const long points =
                static_cast<long>(random() % static_cast<unsigned long>(maxScore + 1));
            const long time = positions * 60;
            const long needed = static_cast<long>(random() % static_cast<unsigned long>(time + 1));
            text += "Score=" + std::to_string(found) + "/" + std::to_string(positions) + "\r\n";
            text += "Pts=" + std::to_string(points) + "/" + std::to_string(maxScore) + "\r\n";
            text += "TimeNeeded=" + std::to_string(needed) + "/" + std::to_string(time) + "\r\n";
            text += "Positions=" + std::to_string(positions) + "\r\n";
            text += "Finished=1\r\n\r\n";
        }
        // Checked once per engine, so the buffer holds little more than 1 MiB plus one engine's
        // sections, however many engines are asked for.
        if (text.size() > (1u << 20)) {
            std::fwrite(text.data(), 1, text.size(), out);
            text.clear();
        }
    }
    // Writes what is left since the last flush, which is the whole file when it stays under the
    // limit.
    std::fwrite(text.data(), 1, text.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
