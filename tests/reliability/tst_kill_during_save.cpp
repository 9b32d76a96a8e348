// `vrk set` killed (SIGKILL) at random moments while it loads and saves a large store: afterwards
// the store must always be the old file or the new one, whole, and its backup
// "VRK_Tool.INI.bak" absent or one of the earlier stores, whole. By default up to 100 kills, fewer
// when a slow (sanitizer) build would need more than two minutes for them, at least 20.
// VRK_KILL_ITERATIONS asks for an exact number (long runs also need QTEST_FUNCTION_TIMEOUT),
// VRK_KILL_SEED fixes the random seed.

#include "ReliabilitySupport.h"
#include "core/StoreLock.h"
#include "support/VrkProcess.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <random>

using namespace vrk;
using namespace vrk::test;

namespace {

constexpr int Engines = 3000;
const QString Target = QStringLiteral("Engine 01500");

} // namespace

class TestKillDuringSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSet_storeIsOldOrNewWhole();

private:
    static QByteArray Hash(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    }
    // The store bytes a completed `vrk set Target "Elo Rating" value` would leave.
    static QByteArray ExpectedAfterSet(const QByteArray &current, int value);
};

QByteArray TestKillDuringSave::ExpectedAfterSet(const QByteArray &current, int value)
{
    // The store is already sorted and renumbered, so the set changes one field of one line.
    const QByteArray key = ';' + Target.toLatin1() + ';';
    const qsizetype name = current.indexOf(key);
    if (name < 0)
        return {};
    const qsizetype rating = name + key.size();
    const qsizetype end = current.indexOf(';', rating);
    QByteArray next = current;
    next.replace(rating, end - rating, QByteArray::number(value));
    return next;
}

void TestKillDuringSave::killedSet_storeIsOldOrNewWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = StorePath(dir.path());
    {
        EngineTable table;
        FillTable(table, Engines);
        QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    }

    const auto args = [&](int value) {
        return QStringList{QStringLiteral("--dir"),      dir.path(),
                           QStringLiteral("set"),        Target,
                           QStringLiteral("Elo Rating"), QString::number(value)};
    };
    // Every store the folder has held: the backup must always be one of them, whole.
    QSet<QByteArray> earlier{Hash(ReadFileBytes(store))};
    // One uninterrupted run sets the time scale of the kills.
    QElapsedTimer clock;
    clock.start();
    QProcess first;
    first.start(VrkExecutable(), args(1));
    QVERIFY(first.waitForFinished(120000));
    QCOMPARE(first.exitCode(), 0);
    const qint64 runMicros = clock.nsecsElapsed() / 1000;
    QByteArray current = ReadFileBytes(store);
    QCOMPARE(current.count('\n'), Engines);
    QCOMPARE(ExpectedAfterSet(current, 1), current);
    const QString backup = store + QStringLiteral(".bak");
    QVERIFY(earlier.contains(Hash(ReadFileBytes(backup))));
    earlier.insert(Hash(current));

    // Started here, so the budget counts only the kills.
    const KillRounds rounds(100, 20, 120000);
    const unsigned seed = rounds.Seed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> delay(0, runMicros + runMicros / 5);
    int keptOld = 0, becameNew = 0, finishedBeforeKill = 0, damaged = 0, strayFiles = 0;
    int backupDamaged = 0, withBackup = 0;
    QString firstDamage, firstBackupDamage;
    int done = 0;
    for (int i = 0; rounds.More(i); ++i, ++done) {
        const int value = 2 + i;
        const QByteArray next = ExpectedAfterSet(current, value);
        QVERIFY(!next.isEmpty());
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(VrkExecutable(), args(value));
        QVERIFY(process.waitForStarted());
        QThread::usleep(static_cast<unsigned long>(delay(random)));
        if (process.state() == QProcess::NotRunning)
            ++finishedBeforeKill;
        process.kill();
        QVERIFY(process.waitForFinished(60000));

        const QByteArray bytes = ReadFileBytes(store);
        if (bytes == current) {
            ++keptOld;
        } else if (bytes == next) {
            ++becameNew;
            current = next;
        } else {
            ++damaged;
            if (firstDamage.isEmpty())
                firstDamage = QStringLiteral("iteration %1: %2 bytes, old %3, new %4")
                                  .arg(i)
                                  .arg(bytes.size())
                                  .arg(current.size())
                                  .arg(next.size());
            current = bytes; // go on from what is there, to count every damage
        }
        earlier.insert(Hash(current));
        // The backup stays from one kill to the next, so its replacement is killed too.
        if (QFileInfo::exists(backup)) {
            ++withBackup;
            const QByteArray kept = ReadFileBytes(backup);
            if (!earlier.contains(Hash(kept))) {
                ++backupDamaged;
                if (firstBackupDamage.isEmpty())
                    firstBackupDamage =
                        QStringLiteral("iteration %1: backup of %2 bytes").arg(i).arg(kept.size());
            }
        }
        // A kill between creating a temporary file and renaming it leaves that file behind;
        // the lock of a killed vrk is left too, and the next one takes it over.
        const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        const QStringList kept = {QLatin1String(StoreFileName), QFileInfo(backup).fileName(),
                                  QFileInfo(StoreLockPath(store)).fileName()};
        for (const QString &entry : entries) {
            if (!kept.contains(entry)) {
                ++strayFiles;
                QFile::remove(dir.filePath(entry));
            }
        }
    }
    qInfo("kill during save: %d kills (seed %u, run %lld ms, %d engines, %lld bytes): "
          "%d kept the old store, %d had the new one, %d ran to the end first, %d damaged, "
          "%d left a temporary file; a backup after %d, %d of them damaged",
          done, seed, runMicros / 1000, Engines, static_cast<long long>(current.size()), keptOld,
          becameNew, finishedBeforeKill, damaged, strayFiles, withBackup, backupDamaged);
    QVERIFY2(damaged == 0, qPrintable(firstDamage));
    QVERIFY2(backupDamaged == 0, qPrintable(firstBackupDamage));
    QVERIFY(withBackup > 0);
    QCOMPARE(keptOld + becameNew, done);
}

QTEST_GUILESS_MAIN(TestKillDuringSave)
#include "tst_kill_during_save.moc"
