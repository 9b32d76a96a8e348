#pragma once

// A folder with suites and scripts for the scripted fake engine, and the settings of a run
// over them.

#include "run/RunSettings.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

namespace vrk::test {

/// Positions whose first four FEN fields key the fake engine's script.
inline const QByteArray P1 = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
inline const QByteArray P2 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -";
inline const QByteArray P3 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -";
inline const QByteArray P4 = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";

/// A suite of the four: bm e4, bm Nf3, am Qh4, and bm Bb5 with c0 points.
inline QByteArray FourPositions()
{
    return P1 + " bm e4; id \"p1\";\n" + P2 + " bm Nf3; id \"p2\";\n" + P3 +
           " am Qh4; id \"p3\";\n" + P4 + " bm Bb5; c0 \"Bb5=10, Bc4=8, d4=6\"; id \"p4\";\n";
}

/// Answers that solve the four at once (info time 0).
inline QMap<QByteArray, QByteArray> SolvingScript()
{
    return {{P1, "info depth 1 time 0 pv e2e4; bestmove e2e4"},
            {P2, "info depth 1 time 0 pv g1f3; bestmove g1f3"},
            {P3, "info depth 1 time 0 pv b8c6; bestmove b8c6"},
            {P4, "info depth 1 time 0 pv f1b5; bestmove f1b5"}};
}

inline QString FakeEngine()
{
    return QStringLiteral(VRK_BIN_DIR "/fake_uci_engine");
}

class RunFixture
{
public:
    QString Path(const QString &name) const { return dir_.filePath(name); }

    QString Write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = Path(name);
        QDir().mkpath(QFileInfo(path).path());
        WriteFileBytes(path, bytes);
        return path;
    }

    /// A fake engine playing `script` (FEN4 -> steps), with more of its arguments.
    run::EngineSpec Engine(const QMap<QByteArray, QByteArray> &script, const QString &tag,
                           const QStringList &more = {}) const
    {
        QByteArray text;
        for (auto it = script.begin(); it != script.end(); ++it)
            text += it.key() + " | " + it.value() + "\n";
        const QString scriptPath = Write(tag + QStringLiteral(".script"), text);
        QStringList words = {FakeEngine(),   QStringLiteral("--script"),
                             scriptPath,     QStringLiteral("--pidfile"),
                             PidFile(tag),   QStringLiteral("--transcript"),
                             Transcript(tag)};
        words << more;
        run::EngineSpec config;
        for (const QString &word : words)
            config.command += QStringLiteral("\"%1\" ").arg(word);
        return config;
    }

    QString PidFile(const QString &tag) const { return Path(tag + QStringLiteral(".pids")); }
    QString Transcript(const QString &tag) const { return Path(tag + QStringLiteral(".in")); }
    /// The processes an engine was started as.
    QStringList Pids(const QString &tag) const
    {
        return QString::fromLatin1(ReadFileBytes(PidFile(tag))).split(u'\n', Qt::SkipEmptyParts);
    }
    /// The lines the engine was sent that start with `prefix`.
    QStringList Sent(const QString &tag, const QString &prefix) const
    {
        QStringList lines;
        for (const QString &line : QString::fromUtf8(ReadFileBytes(Transcript(tag))).split(u'\n')) {
            if (line.startsWith(prefix))
                lines << line;
        }
        return lines;
    }

    /// Movetime 1000 ms (the fake answers at once; its info times make the numbers), short
    /// timeouts so that a hanging engine costs little.
    run::RunSettings Settings(const QList<run::EngineSpec> &engines,
                              const QStringList &suites) const
    {
        run::RunSettings settings;
        settings.engines = engines;
        settings.suites = suites;
        settings.limit = {run::SearchLimit::MoveTime, 1000};
        settings.jobs = 1;
        settings.timeoutMs = 400;
        settings.handshakeMs = 400;
        settings.resultPath = Path(QStringLiteral("run.txt"));
        return settings;
    }

private:
    QTemporaryDir dir_;
};

/// The CSV log's lines (without the header), split into fields (no quoted commas in tests).
inline QList<QStringList> CsvRows(const QString &path)
{
    QList<QStringList> rows;
    const QStringList lines =
        QString::fromUtf8(ReadFileBytes(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        rows << lines[i].split(u',');
    return rows;
}

} // namespace vrk::test
