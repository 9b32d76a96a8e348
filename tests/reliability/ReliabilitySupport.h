#pragma once

// Helpers of the reliability tests: whole-file reads, folder snapshots and stores built in memory.

#include "core/EngineStore.h"
#include "core/EngineTable.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <random>

namespace vrk::test {

/// How many kills a kill test makes: VRK_KILL_ITERATIONS asks for an exact number (the
/// benchmarks' long runs); otherwise `usual`, cut short after `minimum` once `budgetMs` have
/// passed, which only bounds the test's run time and checks no speed. VRK_KILL_SEED fixes the
/// random seed, printed with the figures so a failing run can be repeated.
class KillRounds
{
public:
    KillRounds(int usual, int minimum, qint64 budgetMs)
        : exact_(qEnvironmentVariableIsSet("VRK_KILL_ITERATIONS")),
          iterations_(exact_ ? qEnvironmentVariableIntValue("VRK_KILL_ITERATIONS") : usual),
          minimum_(minimum), budgetMs_(budgetMs),
          seed_(qEnvironmentVariableIsSet("VRK_KILL_SEED")
                    ? static_cast<unsigned>(qEnvironmentVariableIntValue("VRK_KILL_SEED"))
                    : std::random_device{}())
    {
        budget_.start();
    }

    unsigned Seed() const { return seed_; }
    /// Whether kill number `done` (from 0) is to be made.
    bool More(int done) const
    {
        if (done >= iterations_)
            return false;
        return exact_ || done < minimum_ || budget_.elapsed() <= budgetMs_;
    }

private:
    bool exact_;
    int iterations_;
    int minimum_;
    qint64 budgetMs_;
    unsigned seed_;
    QElapsedTimer budget_;
};

/// Everything a folder holds, recursively: relative path -> kind, size, content hash and
/// modification time. Two equal snapshots mean no file was created, removed or changed.
inline QMap<QString, QString> FolderSnapshot(const QString &folder)
{
    QMap<QString, QString> snapshot;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString entry;
        if (info.isSymLink()) {
            entry = QStringLiteral("link -> ") + info.symLinkTarget();
        } else if (info.isDir()) {
            entry = QStringLiteral("folder");
        } else {
            entry = QStringLiteral("file %1 %2 %3")
                        .arg(info.size())
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(ReadFileBytes(path), QCryptographicHash::Sha1)
                                .toHex()))
                        .arg(info.lastModified().toMSecsSinceEpoch());
        }
        snapshot.insert(base.relativeFilePath(path), entry);
    }
    return snapshot;
}

/// Fills a table (headers set) with `engines` complete rows: a rating and all 50 suites.
inline void FillTable(EngineTable &table, int engines)
{
    SetEngineTableHeaders(table);
    table.SetRowCount(engines + 5);
    for (int e = 0; e < engines; ++e) {
        const int row = e + 1;
        table.SetCell(ColEngine, row, QStringLiteral("Engine %1").arg(e, 5, 10, QLatin1Char('0')));
        table.SetCell(ColEloRating, row, QString::number(2000 + e % 1000));
        for (int s = 1; s <= SuiteCount; ++s) {
            for (int sub = 0; sub < SuiteBlockWidth; ++sub)
                table.SetCell(SuiteColumn(s, sub), row,
                              QString::number((e * 7 + s * 13 + sub) % 997));
        }
    }
}

/// True when every cell of the two tables' data rows (columns 1 and up) agrees.
inline bool SameCells(const EngineTable &a, const EngineTable &b,
                      QString *firstDifference = nullptr)
{
    const int rows = std::max(a.RowCount(), b.RowCount());
    const int cols = std::max(a.ColCount(), b.ColCount());
    for (int r = 1; r < rows; ++r) {
        for (int c = 1; c < cols; ++c) {
            if (a.Cell(c, r) != b.Cell(c, r)) {
                if (firstDifference)
                    *firstDifference = QStringLiteral("cell (%1, %2): '%3' vs '%4'")
                                           .arg(c)
                                           .arg(r)
                                           .arg(a.Cell(c, r).left(40), b.Cell(c, r).left(40));
                return false;
            }
        }
    }
    return true;
}

} // namespace vrk::test
