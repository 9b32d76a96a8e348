// Fuzz target: ClassifyLine on every line of arbitrary bytes, and the classification of the
// same bytes as an EPD file. The six output files must hold exactly the classified lines, byte
// for byte, each followed by CR LF.

#include "FuzzSupport.h"
#include "core/EngineTable.h"
#include "epd/EpdClassification.h"

#include <QDir>
#include <QFile>

using namespace vrk;

// Builds each output file's expected content in memory by passing the ModelLines lines to
// ClassifyLine, then runs EpdClassification on a scratch file of the same bytes and compares the
// two.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = vrk::fuzz::Bytes(data, size);
    std::array<QByteArray, EpdClassCount> expected;
    for (const QByteArray &line : vrk::fuzz::ModelLines(bytes)) {
        const std::optional<EpdLineClasses> classes = ClassifyLine(line);
        if (!line.contains(" bm ")) {
            FUZZ_CHECK(!classes);
            continue;
        }
        // Holding " bm " is not enough: ClassifyLine may still refuse the line, which then belongs
        // in no output file.
        if (!classes)
            continue;
        FUZZ_CHECK(classes->line == QByteArrayView(TrimBytes(line)));
        for (int k = 0; k < EpdClassCount; ++k) {
            // With times[EpdPawn] at 2, the loop below expects the line twice in a row in that
            // file; other classes take it at most once.
            FUZZ_CHECK(classes->times[k] >= 0 && classes->times[k] <= (k == EpdPawn ? 2 : 1));
            for (int t = 0; t < classes->times[k]; ++t) {
                expected[k] += classes->line;
                expected[k] += "\r\n";
            }
        }
    }

    const QString input = vrk::fuzz::ScratchPath("input.epd");
    const QString output = vrk::fuzz::ScratchPath("out");
    FUZZ_CHECK(QDir().mkpath(output));
    {
        // The inner scope closes the file, so buffered bytes are written out before the
        // classification reads it.
        QFile file(input);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    EpdClassification classification;
    classification.FixEpdOutputFolder(output);
    FUZZ_CHECK(classification.AddEpdFile(input));
    FUZZ_CHECK(!classification.AddEpdFile(input.toUpper()) || input.toUpper() == input);
    const EpdClassifyResult result = classification.ClassifyEpdFiles();
    FUZZ_CHECK(result.status == EpdClassifyResult::Finished);
    FUZZ_CHECK(classification.InputCount() == 0);
    for (int k = 0; k < EpdClassCount; ++k) {
        const QByteArray written = vrk::fuzz::ReadFile(QDir(output).filePath(EpdOutputFileName(k)));
        FUZZ_CHECK(written == expected[k]);
        // No classified line holds an LF itself, so counting LF counts lines, a doubled pawn line
        // as two.
        FUZZ_CHECK(result.linesWritten[k] == written.count('\n'));
    }
    return 0;
}
