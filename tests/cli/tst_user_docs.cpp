// Every command `vrk --help` lists has its entry in the man page vrk(1) and a row in the
// README's command table, so that users of an installed copy find what the program offers.

#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QRegularExpression>
#include <QTest>

using vrk::test::ReadFileBytes;
using vrk::test::RunVrk;

namespace {

QString SourceFile(const char *relative)
{
    return QStringLiteral(VRK_TEST_DATA_DIR "/../../") + QLatin1String(relative);
}

// The names under "Commands:" of `vrk --help`.
QStringList ListedCommands()
{
    const QStringList lines = RunVrk(QString(), {QStringLiteral("--help")}).out.split(u'\n');
    QStringList names;
    const qsizetype start = lines.indexOf(QStringLiteral("Commands:"));
    for (qsizetype i = start + 1; start >= 0 && i < lines.size() && !lines[i].isEmpty(); ++i)
        names << lines[i].trimmed().section(u' ', 0, 0);
    return names;
}

} // namespace

class TestUserDocs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCommand_isDocumented_data();
    void everyCommand_isDocumented();
};

void TestUserDocs::everyCommand_isDocumented_data()
{
    QTest::addColumn<QString>("command");
    const QStringList commands = ListedCommands();
    QVERIFY2(commands.contains(QStringLiteral("import")), qPrintable(commands.join(u' ')));
    for (const QString &command : commands)
        QTest::newRow(qPrintable(command)) << command;
}

void TestUserDocs::everyCommand_isDocumented()
{
    QFETCH(QString, command);
    // A man page entry starts with ".B name", ".BI name", ".BR name" or "\fBname".
    const QString man = QString::fromUtf8(ReadFileBytes(SourceFile("dist/man/vrk.1")));
    const QRegularExpression entry(
        QStringLiteral("^(\\.B[IR]? \"?|\\\\fB)%1\\b").arg(QRegularExpression::escape(command)),
        QRegularExpression::MultilineOption);
    QVERIFY2(entry.match(man).hasMatch(), "no entry in dist/man/vrk.1");
    const QString readme = QString::fromUtf8(ReadFileBytes(SourceFile("README.md")));
    QVERIFY2(readme.contains(QStringLiteral("| `vrk ") + command), "no row in README.md");
}

QTEST_GUILESS_MAIN(TestUserDocs)
#include "tst_user_docs.moc"
