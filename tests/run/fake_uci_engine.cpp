// A scripted UCI engine for the tests of `vrk run`: it answers the protocol and plays, for each
// position, the steps its script gives; it can also hang, crash, flood or print garbage.
//
// fake_uci_engine [--name NAME] [--options A,B=DEFAULT] [--script FILE] [--pidfile FILE]
//                 [--transcript FILE] [--no-uciok] [--no-readyok] [--stderr TEXT]
//
// A script line is "FEN4 | step; step; ..." where FEN4 is the first four FEN fields of a
// position ("*" for any other). Steps: "info TEXT", "sleep MS", "bestmove MOVE", "hang",
// "crash", "exit", "flood N" (N info lines), "longline BYTES", "garbage", "stderr TEXT",
// "stderrflood N" (N lines on standard error).
// Without a matching line the engine answers "bestmove 0000".
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Strips spaces, tabs, CR and LF from both ends, so a command ended by "\r\n" still equals "uci"
// in the main loop. Blank text gives an empty string.
std::string Trim(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    // For blank text find_first_not_of gives npos, and substr would throw std::out_of_range on it.
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Cuts the text at each separator and trims the parts. Two separators in a row give an empty part,
// which matches no step or option in main; empty text gives no parts at all.
std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(Trim(part));
    return parts;
}

// Joins up to `count` fields with single spaces. With 4, "... w KQkq - 0 1" becomes "... w KQkq
// -", so move counters and a following "moves" list do not disturb the script lookup.
std::string FirstFields(const std::string &fen, int count)
{
    std::istringstream in(fen);
    std::string field, out;
    for (int i = 0; i < count && in >> field; ++i)
        out += (i ? " " : "") + field;
    return out;
}

// Writes one line and flushes it at once. On a pipe stdout is fully buffered, so without the flush
// the reader would wait for an answer that is still in this process. fwrite takes the length,
// which lets the NUL bytes of "garbage" through.
void Say(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Sleep(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Stops reading standard input for good, so even "quit" has no effect; a signal from outside has
// to end the process.
[[noreturn]] void Hang()
{
    for (;;)
        Sleep(1000);
}

} // namespace

int main(int argc, char **argv)
{
    std::string name = "Fake Engine";
    std::string options;
    std::string scriptPath, pidPath, transcriptPath, stderrText;
    bool uciok = true, readyok = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument as the value by moving `i` on. At the end of the list it
        // gives an empty string instead of reading past argv.
        const auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--name")
            name = next();
        else if (arg == "--options")
            options = next();
        else if (arg == "--script")
            scriptPath = next();
        else if (arg == "--pidfile")
            pidPath = next();
        else if (arg == "--transcript")
            transcriptPath = next();
        else if (arg == "--stderr")
            stderrText = next();
        else if (arg == "--no-uciok")
            uciok = false;
        else if (arg == "--no-readyok")
            readyok = false;
    }
    // Appends, so one line per started process collects in the file and a test can count restarts.
    // The stream closes at the end of this block, which puts the line on disk before any step can
    // crash or hang.
    if (!pidPath.empty()) {
        std::ofstream pid(pidPath, std::ios::app);
        pid << getpid() << "\n";
    }
    if (!stderrText.empty())
        std::cerr << stderrText << std::endl;

    std::map<std::string, std::vector<std::string>> script;
    if (!scriptPath.empty()) {
        std::ifstream in(scriptPath);
        std::string line;
        while (std::getline(in, line)) {
            const auto bar = line.find('|');
            if (bar == std::string::npos)
                continue;
            // Only the first bar separates key and steps. A later line with the same key replaces
            // the earlier one.
            script[Trim(line.substr(0, bar))] = Split(line.substr(bar + 1), ';');
        }
    }
    std::ofstream transcript;
    // Append mode keeps the lines of earlier processes that were given the same file.
    if (!transcriptPath.empty())
        transcript.open(transcriptPath, std::ios::app);

    std::string position;
    std::string line;
    // Steps are played on this same thread, so a command sent during a "sleep" is read only after
    // the remaining steps. Commands without a branch below, such as "setoption", are recorded in
    // the transcript and get no answer.
    while (std::getline(std::cin, line)) {
        line = Trim(line);
        if (transcript.is_open())
            transcript << line << std::endl;
        if (line == "uci") {
            if (!uciok)
                Hang();
            Say("id name " + name);
            Say("id author VRK Tool tests");
            // "Threads=4": an option whose default is 4.
            for (const std::string &option : Split(options, ',')) {
                // "Threads=4" is offered with default 4, plain "Hash" with default 1.
                const auto equals = option.find('=');
                if (!option.empty())
                    Say("option name " + option.substr(0, equals) + " type spin default " +
                        (equals == std::string::npos ? "1" : option.substr(equals + 1)) +
                        " min 1 max 512");
            }
            Say("uciok");
        } else if (line == "isready") {
            if (!readyok)
                Hang();
            Say("readyok");
        } else if (line.rfind("position fen ", 0) == 0) {
            // 13 is the length of "position fen ". The position stays set until the next such
            // command.
            position = FirstFields(line.substr(13), 4);
        } else if (line.rfind("go", 0) == 0) {
            // An exact position goes before the "*" line.
            auto found = script.find(position);
            if (found == script.end())
                found = script.find("*");
            if (found == script.end()) {
                Say("bestmove 0000");
                continue;
            }
            for (const std::string &step : found->second) {
                const auto space = step.find(' ');
                const std::string word = step.substr(0, space);
                // A step without an argument leaves this empty, and atol then gives 0: a bare
                // "flood" prints nothing.
                const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
                if (word == "info" || word == "bestmove")
                    Say(step);
                else if (word == "sleep")
                    Sleep(std::atol(rest.c_str()));
                else if (word == "hang")
                    Hang();
                else if (word == "crash")
                    std::abort();
                else if (word == "exit")
                    std::exit(0);
                else if (word == "flood")
                    for (long n = std::atol(rest.c_str()); n > 0; --n)
                        Say("info depth 1 nodes " + std::to_string(n) + " string flooding");
                else if (word == "longline")
                    Say(std::string(std::size_t(std::atol(rest.c_str())), 'x'));
                else if (word == "garbage")
                    Say(std::string("\x01\x02 bestmovex info pv \xff\xfe readyok? uciok!") +
                        std::string(5, '\0') + " bestmove");
                else if (word == "stderr")
                    std::cerr << rest << std::endl;
                else if (word == "stderrflood")
                    for (long n = std::atol(rest.c_str()); n > 0; --n)
                        std::cerr << "noise " << n << "\n";
            }
        } else if (line == "quit") {
            return 0;
        }
    }
    // Reached when the other side closes the pipe, so the engine also ends without a "quit".
    return 0;
}
