// Fuzz target: what an engine may print. The bytes are read as engine output in chunks of
// every size the first byte chooses: no line may exceed the 64 KiB bound, the lines must be the
// same whatever the chunking, and each line goes through the info and bestmove parsers. The
// second byte may ask for the first line repeated past 64 KiB, so that short inputs reach the
// bound.
// Then the bytes as a journal record: a record that parses writes back as the same record.

#include "FuzzSupport.h"
#include "run/EngineProcess.h"
#include "run/RunJournal.h"
#include "run/UciInfo.h"

using namespace vrk::run;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = vrk::fuzz::Bytes(data, size);
    const qsizetype chunk = size > 0 ? 1 + data[0] % 97 : 1;
    QByteArray output = bytes;
    if (size > 1 && data[1] % 8 == 7) {
        const qsizetype end = bytes.contains('\n') ? bytes.indexOf('\n') : bytes.size();
        output = bytes.left(end).repeated(MaxEngineLine / std::max<qsizetype>(end, 1) + 1) +
                 bytes.mid(end);
    }

    std::vector<QByteArray> whole, pieces;
    LineReader once;
    once.Feed(output.constData(), output.size(), whole);
    once.Flush(whole);
    LineReader chunked;
    for (qsizetype at = 0; at < output.size(); at += chunk)
        chunked.Feed(output.constData() + at, std::min(chunk, output.size() - at), pieces);
    chunked.Flush(pieces);
    FUZZ_CHECK(whole == pieces);
    FUZZ_CHECK(once.CutLines() == chunked.CutLines());

    // The model: split at LF, each line cut to the bound, a CR before the LF dropped; a last
    // line without LF kept as it is, an empty one dropped.
    std::vector<QByteArray> model;
    int cut = 0;
    QList<QByteArray> segments = output.split('\n');
    const QByteArray last = segments.takeLast();
    for (const QByteArray &segment : segments) {
        QByteArray line = segment.left(MaxEngineLine);
        cut += segment.size() > MaxEngineLine;
        if (line.endsWith('\r'))
            line.chop(1);
        model.push_back(line);
    }
    if (!last.isEmpty())
        model.push_back(last.left(MaxEngineLine));
    cut += last.size() > MaxEngineLine;
    FUZZ_CHECK(whole == model);
    FUZZ_CHECK(once.CutLines() == cut);
    for (const QByteArray &line : whole) {
        FUZZ_CHECK(line.size() <= MaxEngineLine);
        FUZZ_CHECK(!line.contains('\n'));
        if (const std::optional<UciInfo> info = ParseInfoLine(line)) {
            FUZZ_CHECK(FirstWord(line) == "info");
            FUZZ_CHECK(info->multipv >= 1);
            FUZZ_CHECK(!info->timeMs || *info->timeMs >= 0);
            FUZZ_CHECK(!info->pvMove.contains(' '));
        }
        if (const std::optional<QByteArray> move = ParseBestMove(line))
            FUZZ_CHECK(FirstWord(line) == "bestmove" && !move->contains(' '));
    }

    QString key;
    PositionOutcome outcome;
    const QByteArray record = bytes.endsWith('\n') ? bytes.chopped(1) : bytes;
    if (RunJournal::ParseRecord(record, key, outcome)) {
        QString again;
        PositionOutcome back;
        const QByteArray written = RunJournal::RecordLine(key, outcome);
        FUZZ_CHECK(written.endsWith('\n') && written.count('\n') == 1);
        FUZZ_CHECK(RunJournal::ParseRecord(written.chopped(1), again, back));
        FUZZ_CHECK(again == key);
        FUZZ_CHECK(RunJournal::RecordLine(again, back) == written);
    }
    return 0;
}
