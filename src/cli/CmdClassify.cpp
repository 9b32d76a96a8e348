/*
 * Runs the classify command in three stages: settle the output folder, check every input, then let
 * EpdClassification do the work and report its result. The folder comes first because the paths of
 * the six outputs follow from it, and inputs are compared with those paths. Mistakes in the
 * command line or in an input end the run before classification starts. Later failures are
 * reported after the summary and show in the exit status.
 */
#include "Commands.h"
#include "TerminalProgress.h"
#include "core/WholeFile.h"
#include "epd/EpdClassification.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace vrk::cli {

int RunClassify(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Split the lines of EPD files by the piece that makes the best move (\"bm\") into\n"
        "VRK_King.epd, VRK_Queen.epd, VRK_Rook.epd, VRK_Bishop.epd, VRK_Knight.epd and\n"
        "VRK_Pawn.epd, written into the folder of the first EPD file. The files are read in the\n"
        "order given; a file named twice (letter case ignored) is read once."));
    const QCommandLineOption outOption(QStringList{QStringLiteral("o"), QStringLiteral("out")},
                                       QStringLiteral("Write the six files into DIR instead."),
                                       QStringLiteral("DIR"));
    parser.addOption(outOption);
    parser.addPositionalArgument(QStringLiteral("EPD_FILE"),
                                 QStringLiteral("EPD files to classify."),
                                 QStringLiteral("EPD_FILE..."));
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode))
        return exitCode;
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return context.UsageError(args.first(), QStringLiteral("no EPD file given"));

    EpdClassification classification(EpdLineStorage::Streamed);
    QString outputFolder;
    if (parser.isSet(outOption)) {
        const QString dir = parser.value(outOption);
        const QFileInfo info(dir);
        // isDir() is false for a missing path as well as for a plain file, so exists() chooses the
        // wording. The folder is not created.
        if (!info.isDir())
            return context.UsageError(
                args.first(), QStringLiteral("--out %1: %2")
                                  .arg(dir, info.exists() ? QStringLiteral("not a folder")
                                                          : QStringLiteral("no such folder")));
        outputFolder = QDir::fromNativeSeparators(dir);
    } else {
        // The folder of the first file given, even when that file is skipped below.
        const QString first = QDir::fromNativeSeparators(files.first());
        // The slash is kept: "suites/a.epd" gives "suites/". For a bare "a.epd" lastIndexOf is -1,
        // so zero characters are taken and the text is empty.
        outputFolder = first.left(first.lastIndexOf(u'/') + 1);
    }
    // Must come before the loop below, which reads the folder back to build the output paths.
    classification.FixEpdOutputFolder(outputFolder);

    // The six files this run replaces: read as input, they would be read while being
    // rewritten, and a second run over *.epd would classify its own outputs again.
    QSet<QString> outputs;
    for (int c = 0; c < EpdClassCount; ++c) {
        // The file name is appended directly, so the folder text has to bring its own separator.
        const QString output =
            QFileInfo(classification.EpdOutputFolder() + EpdOutputFileName(c)).canonicalFilePath();
        // canonicalFilePath() is empty for a file that does not exist, so only outputs left by an
        // earlier run enter the set.
        if (!output.isEmpty())
            outputs.insert(output);
    }
    // Every input must be readable before anything is written: a misspelt name must not cost
    // the six files of an earlier run.
    int distinct = 0;
    for (const QString &file : files) {
        const QString canonical = QFileInfo(file).canonicalFilePath();
        // Canonical paths resolve links and relative parts, so "./VRK_King.epd" is recognised too.
        // A missing input has an empty path, passes this test and is reported by the open below.
        if (!canonical.isEmpty() && outputs.contains(canonical)) {
            context.Err() << "vrk: skipped " << QDir::toNativeSeparators(file)
                          << ": it is one of the six files this run writes\n";
            continue;
        }
        if (!classification.AddEpdFile(file))
            continue; // named before (letter case ignored): read once
        ++distinct;
        // Opened only to prove it can be read; the QFile closes it at the end of each pass.
        QFile input;
        if (const std::optional<FileFailure> failure = OpenRegularFile(file, input))
            return context.Failure(
                QStringLiteral("cannot read %1: nothing written").arg(failure->Text()));
    }
    // Err() is buffered, so the skip notices are pushed out before the progress display starts on
    // the same stream.
    context.Err().flush();
    // Reached when every name given was one of the outputs, for example on a second run over a
    // folder that holds nothing else.
    if (distinct == 0)
        return context.Failure(QStringLiteral("no EPD file left to classify: nothing written"));

    TerminalProgress progress(context.Err(), context.ShowsProgress(), context.ProgressClock());
    const EpdClassifyResult result = classification.ClassifyEpdFiles(progress.AsPump());
    // Ends the progress display before the summary is written, so the two do not mix on a
    // terminal.
    progress.Finish();
    QTextStream &out = context.Out();
    // The order must match the class index that EpdOutputFileName and linesWritten use, or counts
    // would appear under the wrong piece.
    static const char *const classNames[EpdClassCount] = {"King",   "Queen",  "Rook",
                                                          "Bishop", "Knight", "Pawn"};
    // The second number leaves out skipped and repeated names: three arguments with one repeat
    // give "of 2".
    out << QStringLiteral("Read %1 of %2 EPD file(s): %3 line(s) with a best move.\n")
               .arg(result.filesRead)
               .arg(distinct)
               .arg(result.linesCounted);
    for (int c = 0; c < EpdClassCount; ++c) {
        // A negative count ends the list, so neither this class nor the ones after it are shown.
        if (result.linesWritten[c] < 0)
            break;
        const QString path = classification.EpdOutputFolder() + EpdOutputFileName(c);
        // Names are padded on the right to six characters, the length of "Bishop" and "Knight",
        // and counts on the left to nine, which keeps the columns aligned.
        out << QStringLiteral("%1 %2 line(s)  %3\n")
                   .arg(QString::fromLatin1(classNames[c]), -6)
                   .arg(result.linesWritten[c], 9)
                   .arg(QDir::toNativeSeparators(path));
    }
    // Standard output is flushed before anything goes to stderr, so on a terminal the summary
    // stands above the warnings.
    out.flush();
    if (result.linesWithoutOperandEnd > 0) {
        context.Err() << "vrk: " << OperandWithoutEndText(result) << "\n";
        context.Err().flush();
    }
    // An empty path means there was no such failure. Input and output are tested separately so
    // that both can be reported, and Failure's return value is dropped because the status below
    // decides the exit code.
    if (!result.input.path.isEmpty())
        context.Failure(QStringLiteral("cannot read %1").arg(result.input.Text()));
    if (!result.output.path.isEmpty())
        context.Failure(QStringLiteral("cannot write %1").arg(result.output.Text()));
    return result.status == EpdClassifyResult::Finished ? ExitOk : ExitFailure;
}

} // namespace vrk::cli
