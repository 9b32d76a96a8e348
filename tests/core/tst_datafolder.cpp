/*
 * Checks which data folder ChooseDataFolder picks and what it reports when that folder cannot be
 * used. A given --dir comes first, then the executable's folder if an entry of the store's name
 * lies there, then the user's folder, which is created on demand. choose_followsTheRule() builds a
 * real folder tree for each row and compares folder, source and error; the other tests cover the
 * call that must not create anything, the user folder shared by two program names, and the printed
 * rules.
 */
#include "core/DataFolder.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using vrk::ChooseDataFolder;
using vrk::DataFolderChoice;
using vrk::DataFolderSource;

class TestDataFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests. Test mode makes QStandardPaths give locations of its own,
    // so UserDataFolder() is not looked up among the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void choose_followsTheRule_data();
    void choose_followsTheRule();
    void choose_withoutCreate_touchesNothing();
    void userDataFolder_isSharedByBothPrograms();
    void ruleLines_nameTheUserFolder();
};

// Folders of one case: $T is the temporary root; exe/ is the executable's folder.
void TestDataFolder::choose_followsTheRule_data()
{
    QTest::addColumn<QString>("option");     // "-" for no --dir
    QTest::addColumn<QString>("exeStore");   // none, file, folder, dangling
    QTest::addColumn<QString>("userFolder"); // the user's data folder, "" for none found
    QTest::addColumn<QString>("expected");   // the chosen folder
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("error"); // part of the error, "" for none

    const int option = int(DataFolderSource::Option);
    const int portable = int(DataFolderSource::Portable);
    const int user = int(DataFolderSource::UserData);
    QTest::newRow("--dir wins over a portable store") << "$T/given"
                                                      << "file"
                                                      << "$T/user/VRK_Tool"
                                                      << "$T/given" << option << "";
    // A wrong --dir is an error and does not fall back to the user folder, although one is given.
    // The choice still names the folder asked for and Option as its source.
    QTest::newRow("--dir missing is not created")
        << "$T/typo"
        << "none"
        << "$T/user/VRK_Tool"
        << "$T/typo" << option << "--dir $T/typo: no such folder";
    QTest::newRow("--dir names a file") << "$T/plain-file"
                                        << "none"
                                        << "$T/user/VRK_Tool"
                                        << "$T/plain-file" << option << "not a folder";
    // An empty text is a given option, unlike "-", so it fails here instead of moving on to the
    // next rule.
    QTest::newRow("--dir empty") << ""
                                 << "none"
                                 << "$T/user/VRK_Tool"
                                 << "" << option << "no such folder";
    QTest::newRow("empty store beside the executable: portable") << "-"
                                                                 << "file"
                                                                 << "$T/user/VRK_Tool"
                                                                 << "$T/exe" << portable << "";
    // The presence of an entry with the store's name decides, not whether it can be read as a
    // store: here a folder bears that name.
    QTest::newRow("unreadable store entry beside the executable stays portable")
        << "-"
        << "folder"
        << "$T/user/VRK_Tool"
        << "$T/exe" << portable << "";
    // QFileInfo::exists() follows links and would report this entry as missing. The link itself
    // has to be noticed, or the choice would move to the user's folder.
    QTest::newRow("dangling link of the store's name stays portable") << "-"
                                                                      << "dangling"
                                                                      << "$T/user/VRK_Tool"
                                                                      << "$T/exe" << portable << "";
    QTest::newRow("fresh build: user folder created with its parents")
        << "-"
        << "none"
        << "$T/user/deep/VRK_Tool"
        << "$T/user/deep/VRK_Tool" << user << "";
    QTest::newRow("user folder already there") << "-"
                                               << "none"
                                               << "$T/given"
                                               << "$T/given" << user << "";
    // A regular file cannot have a folder below it, so creation fails whatever rights the user
    // running the test has.
    QTest::newRow("user folder below a file cannot be created")
        << "-"
        << "none"
        << "$T/plain-file/VRK_Tool"
        << "$T/plain-file/VRK_Tool" << user
        << "cannot create the data folder $T/plain-file/VRK_Tool";
    QTest::newRow("user folder is a file") << "-"
                                           << "none"
                                           << "$T/plain-file"
                                           << "$T/plain-file" << user << "it is not a folder";
    QTest::newRow("no user folder found") << "-"
                                          << "none"
                                          << ""
                                          << "" << user << "cannot find the user's data folder";
}

void TestDataFolder::choose_followsTheRule()
{
    QFETCH(QString, option);
    QFETCH(QString, exeStore);
    QFETCH(QString, userFolder);
    QFETCH(QString, expected);
    QFETCH(int, source);
    QFETCH(QString, error);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Takes its text by value because replace() changes it in place. Options, expected folders and
    // error parts all pass through it, so they agree in root path and separators.
    const auto expand = [&](QString text) {
        return QDir::toNativeSeparators(text.replace(QStringLiteral("$T"), root.path()));
    };
    // These two folders and plain-file exist in every case. $T/user and $T/typo are left out on
    // purpose, as the rows about creating and about a missing folder depend on that.
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("exe")));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("given")));
    QVERIFY(vrk::test::WriteFileBytes(root.filePath(QStringLiteral("plain-file")), "x"));
    const QString exeStorePath = root.filePath(QStringLiteral("exe/VRK_Tool.INI"));
    if (exeStore == QLatin1String("file"))
        QVERIFY(vrk::test::WriteFileBytes(exeStorePath, QByteArray()));
    else if (exeStore == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(exeStorePath));
    else if (exeStore == QLatin1String("dangling"))
        QVERIFY(QFile::link(root.filePath(QStringLiteral("gone")), exeStorePath));

    const std::optional<QString> dir =
        option == QLatin1String("-") ? std::nullopt : std::optional(expand(option));
    const DataFolderChoice choice =
        ChooseDataFolder(dir, root.filePath(QStringLiteral("exe")), expand(userFolder));

    QCOMPARE(QDir::toNativeSeparators(choice.folder), expand(expected));
    QCOMPARE(int(choice.source), source);
    if (error.isEmpty()) {
        QVERIFY2(choice.ok(), qPrintable(choice.error));
        // For the "fresh build" row this proves that the folder was really created, since the
        // setup above does not make it.
        QVERIFY(QFileInfo(choice.folder).isDir() || exeStore == QLatin1String("folder"));
    } else {
        // Only a part is compared, so a message may say more around it than the row spells out.
        QVERIFY2(choice.error.contains(expand(error)), qPrintable(choice.error));
    }
}

// The last argument, false, forbids creating. The user folder is still chosen and ok() holds
// although it does not exist; exe is not made either, so no store can be found there.
void TestDataFolder::choose_withoutCreate_touchesNothing()
{
    QTemporaryDir root;
    const QString user = root.filePath(QStringLiteral("user/VRK_Tool"));
    const DataFolderChoice choice =
        ChooseDataFolder(std::nullopt, root.filePath(QStringLiteral("exe")), user, false);
    QCOMPARE(choice.folder, user);
    QVERIFY(choice.ok());
    // Looks at the parent, so that a path created only halfway is noticed too.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("user"))));
}

void TestDataFolder::userDataFolder_isSharedByBothPrograms()
{
    // The same folder whatever the program is called: vrk shares the window's store.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QCoreApplication::setApplicationName(QStringLiteral("vrk"));
    QCOMPARE(vrk::UserDataFolder(), QDir(base).filePath(QStringLiteral("VRK_Tool")));
    QCoreApplication::setApplicationName(QStringLiteral("VRK_Tool"));
    // AppDataLocation includes the application's name, so it matches the shared folder only once
    // that name is VRK_Tool. Under the name vrk, set above, it would end differently, while
    // UserDataFolder() must not.
    QCOMPARE(vrk::UserDataFolder(),
             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void TestDataFolder::ruleLines_nameTheUserFolder()
{
    const QString text = vrk::DataFolderRuleLines().join(u'\n');
    QVERIFY(text.contains(QStringLiteral("--dir DIR")));
    QVERIFY(text.contains(QStringLiteral("VRK_Tool.INI")));
    // The rules show the path with the platform's separators, so the expected text is converted
    // before the search.
    QVERIFY(text.contains(QDir::toNativeSeparators(vrk::UserDataFolder())));
}

QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
