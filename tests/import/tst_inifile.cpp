/*
 * Checks how INI text is split into sections, keys and lines, and that the ways of reading it
 * agree. The table tests parse bytes, look a value up through a plain scan of the headers, then
 * again by name, which goes through an index. That order matters, because the first lookup by name
 * builds the index. A further test takes a parse in one piece as the reference and compares parses
 * cut for several threads with it. The last tests cover the first lookup under concurrency and
 * loading from disk.
 */
#include "import/IniFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <thread>
#include <vector>

using namespace vrk;

// Every test parses into IniFile objects of its own, so an index built in one test cannot hide a
// failure in another.
class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void value_data();
    void value();
    void encoding_data();
    void encoding();
    void lines_data();
    void lines();
    void pieces_sameAsWhole_data();
    void pieces_sameAsWhole();
    void firstLookups_onSeveralThreads();
    void load_missingFile_fails();
    void load_readsFileOnce();
};

void TestIniFile::value_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // An absent key, an absent section and an empty value are all expected as an empty string;
    // these rows cannot tell them apart.
    QTest::addColumn<QString>("value");

    const QByteArray basic = "[MaxValues]\r\nnEngines=3\r\n[Engine0001.Epd0000001]\r\n"
                             "Engine=Stockfish 16\r\nEPD=VRK01.epd\r\n";
    QTest::newRow("plain") << basic << "MaxValues"
                           << "nEngines"
                           << "3";
    QTest::newRow("section case ignored") << basic << "maxvalues"
                                          << "nEngines"
                                          << "3";
    QTest::newRow("key case ignored") << basic << "MaxValues"
                                      << "NENGINES"
                                      << "3";
    QTest::newRow("second section") << basic << "ENGINE0001.EPD0000001"
                                    << "engine"
                                    << "Stockfish 16";
    QTest::newRow("missing key") << basic << "MaxValues"
                                 << "nEpds"
                                 << "";
    QTest::newRow("missing section") << basic << "Engine0002.Epd0000001"
                                     << "Engine"
                                     << "";
    QTest::newRow("key of another section") << basic << "MaxValues"
                                            << "Engine"
                                            << "";
    // Sections of the same name are not merged: b stands only in the second one, so looking it up
    // in S finds nothing.
    QTest::newRow("first section of a name counts")
        << QByteArray("[S]\na=1\n[s]\na=2\nb=3\n") << "S"
        << "b"
        << "";
    QTest::newRow("first section keeps its value") << QByteArray("[S]\na=1\n[s]\na=2\n") << "s"
                                                   << "a"
                                                   << "1";
    // A and a are the same key once case is ignored, so the later line is a duplicate and loses.
    QTest::newRow("first key of a name counts") << QByteArray("[S]\nA=1\na=2\n") << "S"
                                                << "a"
                                                << "1";
    // The search ends at the first a even though its value is empty; it does not go on to the 2.
    QTest::newRow("first key empty counts as absent") << QByteArray("[S]\na=\na=2\n") << "S"
                                                      << "a"
                                                      << "";
    // Blanks go from around the key and from both ends of the value, while the one between x and y
    // stays.
    QTest::newRow("value trimmed") << QByteArray("[S]\n  a  =  x y \t\n") << "S"
                                   << "a"
                                   << "x y";
    QTest::newRow("section name trimmed") << QByteArray("  [ S ]  \na=1\n") << "S"
                                          << "a"
                                          << "1";
    // Quotes protect the blanks inside them: trimming must not run again after the quotes are
    // taken off.
    QTest::newRow("double quotes unwrapped") << QByteArray("[S]\na=\" x \"\n") << "S"
                                             << "a"
                                             << " x ";
    QTest::newRow("single quotes unwrapped") << QByteArray("[S]\na='x'\n") << "S"
                                             << "a"
                                             << "x";
    // Quotes come off only as a matching pair; a double quote closed by a single one is part of
    // the value.
    QTest::newRow("mixed quotes kept") << QByteArray("[S]\na=\"x'\n") << "S"
                                       << "a"
                                       << "\"x'";
    // The single character is both first and last in the value, so a check of the two ends alone
    // would take it for a pair. Unwrapping needs at least two characters.
    QTest::newRow("lone quote kept") << QByteArray("[S]\na=\"\n") << "S"
                                     << "a"
                                     << "\"";
    QTest::newRow("empty quotes are empty") << QByteArray("[S]\na=\"\"\n") << "S"
                                            << "a"
                                            << "";
    // A semicolon starts a comment when it is the first character after any blanks. Further along
    // the line it is ordinary text, as a later row shows.
    QTest::newRow("comment line") << QByteArray("[S]\n;a=1\n  ; b=2\na=3\n") << "S"
                                  << "a"
                                  << "3";
    QTest::newRow("commented key absent") << QByteArray("[S]\n ;b=2\n") << "S"
                                          << "b"
                                          << "";
    QTest::newRow("semicolon inside a value kept") << QByteArray("[S]\na=x;y\n") << "S"
                                                   << "a"
                                                   << "x;y";
    QTest::newRow("line without = ignored") << QByteArray("[S]\njunk\na=1\n") << "S"
                                            << "junk"
                                            << "";
    QTest::newRow("only the first = splits") << QByteArray("[S]\na=b=c\n") << "S"
                                             << "a"
                                             << "b=c";
    // The key is dropped, not handed on to the section that follows it.
    QTest::newRow("key before any section ignored") << QByteArray("a=1\n[S]\n") << "S"
                                                    << "a"
                                                    << "";
    // The last line also has no line end, and its key must still be found.
    QTest::newRow("LF line ends") << QByteArray("[S]\na=1\nb=2") << "S"
                                  << "b"
                                  << "2";
    QTest::newRow("value longer than 1022 characters")
        << QByteArray("[S]\na=" + QByteArray(5000, 'x') + "\n") << "S"
        << "a" << QString(5000, u'x');
}

void TestIniFile::value()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    IniFile file;
    file.Parse(text);
    // Found by a pass over the headers, before any lookup builds the index, and through it.
    QCOMPARE(file.Value(file.FindSectionByScan(section), key), value);
    QCOMPARE(file.Value(section, key), value);
}

void TestIniFile::encoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("expected");

    // The name mixes é, which ISO 8859-1 can hold, with Ł, which it cannot, so a wrong choice of
    // encoding changes the result.
    const QString text =
        QStringLiteral("[Engine0001.Epd0000001]\r\nEngine=Caf\u00e9 \u0141ucja\r\n");
    const QString name = QStringLiteral("Caf\u00e9 \u0141ucja");
    // These encoders write no byte-order mark by default, so the UTF-16 rows put it in front
    // themselves.
    QStringEncoder le(QStringConverter::Utf16LE);
    QStringEncoder be(QStringConverter::Utf16BE);
    QTest::newRow("UTF-8 without BOM") << text.toUtf8() << "Engine0001.Epd0000001" << name;
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF" + text.toUtf8())
                               << "Engine0001.Epd0000001" << name;
    QTest::newRow("UTF-16LE BOM") << QByteArray("\xFF\xFE" + QByteArray(le.encode(text)))
                                  << "engine0001.epd0000001" << name;
    QTest::newRow("UTF-16BE BOM") << QByteArray("\xFE\xFF" + QByteArray(be.encode(text)))
                                  << "Engine0001.Epd0000001" << name;
    // The byte E9 followed by a blank is not valid UTF-8, so the text is read as ISO 8859-1, where
    // E9 is é and C6 is Æ.
    QTest::newRow("ISO 8859-1 when not UTF-8") << QByteArray("[S]\r\nEngine=Caf\xE9 \xC6sir\r\n")
                                               << "S" << QStringLiteral("Caf\u00e9 \u00c6sir");
    // Ignoring case has to reach beyond ASCII: Ä in the file matches ä in the lookup. The next row
    // asks the same of a file in the other encoding.
    QTest::newRow("non-ASCII section, case ignored (UTF-8)")
        << QStringLiteral("[\u00c4RGER]\nEngine=x\n").toUtf8() << QStringLiteral("\u00e4rger")
        << "x";
    QTest::newRow("non-ASCII section, case ignored (ISO 8859-1)")
        << QByteArray("[\xC4RGER]\nEngine=x\n") << QStringLiteral("\u00e4rger") << "x";
}

void TestIniFile::encoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, expected);
    IniFile file;
    file.Parse(bytes);
    // The files spell the key Engine, so each row also checks that the key's case is ignored, by
    // both routes.
    QCOMPARE(file.Value(file.FindSectionByScan(section), u"ENGINE"), expected);
    QCOMPARE(file.Value(section, u"ENGINE"), expected);
}

void TestIniFile::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << QByteArray("[S]\r\na=1\r\n") << QStringList{"[S]", "a=1"};
    // A line end closes a line and does not open another: the row above gives two lines, not
    // three, and here b counts without one.
    QTest::newRow("last line without line end") << QByteArray("a\nb") << QStringList{"a", "b"};
    QTest::newRow("blank lines kept") << QByteArray("a\n\n ;c\n") << QStringList{"a", "", " ;c"};
    // No bytes give no lines, not one empty line.
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("UTF-8 BOM not shown")
        << QByteArray("\xEF\xBB\xBFx=\xC3\xA9\n") << QStringList{QStringLiteral("x=\u00e9")};
}

void TestIniFile::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    IniFile file;
    file.Parse(bytes, IniFile::KeepLines::Yes);
    QCOMPARE(file.Lines(), lines);
    // The same lines one at a time, from the starts kept while parsing.
    const TextLines kept = file.TakeLines();
    QStringList each;
    for (qsizetype i = 0; i < kept.Count(); ++i)
        each.append(kept.Line(i));
    QCOMPARE(each, lines);
}

void TestIniFile::pieces_sameAsWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Forty sections share thirteen names: Sec0 comes at 0, 13, 26 and 39, and only the one with
    // key=0 may answer. KEY=x repeats the key in another case and must never win.
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += "[Sec" + QByteArray::number(i % 13) + "]\r\nkey=" + QByteArray::number(i) +
                "\r\nKEY=x\r\n";
    QTest::newRow("repeated headers and keys across the cuts") << many;
    // Only the last byte breaks UTF-8, yet the earlier C3 A9 must then read as two characters.
    // Pieces that are valid on their own cannot choose the encoding for themselves.
    QTest::newRow("invalid UTF-8 only at the end: ISO 8859-1 throughout")
        << QByteArray("[S]\na=Caf\xC3\xA9\n[T]\nb=1\n[U]\nc=2\n[V]\nd=\xE9\n");
    // Ignoring case leaves two names among the five headers, Ä and B, and their repeats can fall
    // into different pieces.
    QTest::newRow("valid UTF-8 in every piece")
        << QStringLiteral("[\u00c4]\na=\u00e9\n[\u00e4]\na=2\n[B]\n\u00c4=3\n[b]\nx=4\n[\u00c4]\n")
               .toUtf8();
    QTest::newRow("non-ASCII headers, ISO 8859-1")
        << QByteArray("[\xC4RGER]\na=1\n[x]\nb=2\n[\xE4rger]\na=3\n[\xC4rger]\na=4\n");
    QTest::newRow("CR LF, lone CR, blanks, comments")
        << QByteArray("  [ S ]  \r\n ; c=1\r\n\r\n a = 1 \r\n[T]\rb=2\n\n\n[S]\na=3\n");
    // The first pieces may hold keys and no header at all. Such keys belong to the last header
    // before them, and here there is none.
    QTest::newRow("keys before the first header") << QByteArray("a=1\nb=2\nc=3\nd=4\n[S]\na=5\n");
    QTest::newRow("no line end at the end") << QByteArray("[S]\na=1\n[T]\nb=2\n[S]\na=3");
    // The mark stands at the very start, while the byte that is not UTF-8 comes later; all the
    // pieces have to agree on one reading.
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF[S]\na=1\n[T]\nb=\xE9\n[U]\nc=3\n");
    // With a single line there is no later line start at which to cut, however many threads are
    // asked for.
    QTest::newRow("one long line") << QByteArray("[S] a=1 b=2 c=3 d=4 e=5 f=6");
    // A "[" is a header only with nothing but blanks before it on its line.
    QTest::newRow("brackets inside lines")
        << QByteArray("[S]\na=[T]\nx [U]\n\t\r\x01 [V] y\n[[W]]\n;[X]\n  \n[\n[Y]\nb=[\n[Z]");
    // Whether a bracket opens a header depends on everything before it on its line, and forty
    // blanks can reach back past a cut. Here B is a header, while the x keeps C from being one.
    QTest::newRow("blanks before a header at a cut")
        << QByteArray("[A]\n" + QByteArray(40, ' ') + "[B]\n" + QByteArray(40, '\t') + "x[C]\n");
    QTest::newRow("empty") << QByteArray();
}

// However the text is cut for the threads, every name, value and line reads as from one piece.
void TestIniFile::pieces_sameAsWhole()
{
    QFETCH(QByteArray, bytes);
    // Flattens all that can be read from a file into one list of strings, so a single comparison
    // covers headers, section numbers, values and lines, and a failure shows the entry that
    // differs.
    const auto outcome = [](const IniFile &file) {
        QStringList seen;
        file.ForEachFoldedSectionName([&](QByteArrayView name) {
            seen.append(QStringLiteral("header ") + QString::fromUtf8(name));
        });
        file.ForEachFirstSection([&](QByteArrayView name, int section) {
            seen.append(QStringLiteral("first %1 at %2").arg(QString::fromUtf8(name)).arg(section));
        });
        // Every section and key name the text spells, looked up in every section.
        QStringList sections;
        QStringList keys;
        // Finds the names with its own simple reading of the lines, independent of the parser. It
        // may pick up names that are no real section or key; that does no harm, since both sides
        // look up the same ones.
        for (const QString &line : file.Lines()) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(u'['))
                sections.append(trimmed.mid(1).section(u']', 0, 0));
            else if (trimmed.contains(u'='))
                keys.append(trimmed.section(u'=', 0, 0));
        }
        // Looks up every pairing, including those that must give nothing. The first row has 40
        // headers and 80 key lines, which makes 3200 lookups.
        for (const QString &section : sections) {
            for (const QString &key : keys)
                seen.append(section + u'/' + key + u'=' + file.Value(section, key));
        }
        seen.append(file.Lines());
        return seen;
    };
    IniFile whole;
    // The reference: one thread, and a piece size far larger than any row, so the text stays
    // whole. The runs below pass a size of 1 so that even short texts can be cut.
    whole.ParseInPieces(bytes, IniFile::KeepLines::Yes, qsizetype(1) << 30, 1);
    const QStringList expected = outcome(whole);
    // Without the line starts only the headers are searched for: the same sections.
    for (int threads : {1, 2, 3, 7, 64}) {
        IniFile headersOnly;
        headersOnly.ParseInPieces(bytes, IniFile::KeepLines::No, 1, threads);
        // The list includes Lines(), so the lines must come out the same even when their starts
        // were not kept. One thread is tried here too, since the reference did keep them.
        QCOMPARE(outcome(headersOnly), expected);
    }
    for (int threads : {2, 3, 7, 64}) {
        IniFile pieces;
        pieces.ParseInPieces(bytes, IniFile::KeepLines::Yes, 1, threads);
        QCOMPARE(outcome(pieces), expected);
        // Comes after the comparison above because that still reads lines and values from the same
        // object.
        const TextLines kept = pieces.TakeLines();
        QStringList each;
        for (qsizetype i = 0; i < kept.Count(); ++i)
            each.append(kept.Line(i));
        QCOMPARE(each, whole.Lines());
    }
}

// The index of names is built by the first lookup; lookups that start on several threads at
// once wait for the one build and all find the first section of each name.
void TestIniFile::firstLookups_onSeveralThreads()
{
    QByteArray text;
    // Only 4000 names for 6000 sections: Section0 to Section1999 come twice, the second time 4000
    // sections later and with another value.
    for (int i = 0; i < 6000; ++i)
        text += "[Section" + QByteArray::number(i % 4000) + "]\nv=" + QByteArray::number(i) + "\n";
    IniFile file;
    file.ParseInPieces(text, IniFile::KeepLines::No, 4096, 4);
    std::vector<int> expected;
    // The expected numbers come from the scan, which leaves the index unbuilt; a lookup by name
    // here would build it before the threads start and leave nothing to test.
    for (int i = 0; i < 4000; ++i)
        expected.push_back(file.FindSectionByScan(QStringLiteral("SECTION%1").arg(i)));
    // One counter for each thread, so they need no lock. The threads only count, and the
    // comparison is left to the test's own thread.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4000; ++i) {
                // Each thread asks for all 4000 names but starts 500 further on than the one
                // before: thread 7 begins at 3500 and wraps to 0 after 500 lookups. The first
                // lookups thus ask for different names at about the same time.
                const int found =
                    file.FindSection(QStringLiteral("section%1").arg((i + t * 500) % 4000));
                wrong[std::size_t(t)] += found != expected[std::size_t((i + t * 500) % 4000)];
            }
        });
    }
    // The counters may be read only once every thread has ended.
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(wrong, std::vector<int>(8, 0));
    QCOMPARE(file.Value(u"Section3999", u"v"), QStringLiteral("3999"));
    // Section0 comes again with v=4000, so 0 shows that the first section won. Section3999 above
    // occurs once.
    QCOMPARE(file.Value(u"Section0", u"v"), QStringLiteral("0"));
}

void TestIniFile::load_missingFile_fails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.txt"));
    IniFile file;
    // Load returns a failure or nothing at all, so a filled result means that it did not work.
    std::optional<FileFailure> failure = file.Load(path);
    QVERIFY(failure);
    QCOMPARE(failure->path, path);
    // The same object is used again after the failed load, and the second failure must give a
    // reason of its own.
    failure = file.Load(dir.path()); // a folder
    QVERIFY(failure);
    QVERIFY2(failure->reason.contains(QStringLiteral("folder")), qPrintable(failure->reason));
}

void TestIniFile::load_readsFileOnce()
{
    // Lookups answer from the index: removing the file after Load changes nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("result.txt"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("[MaxValues]\r\nnEngines=7\r\n");
    // Closing writes out the buffered bytes; without it Load could find the file still empty.
    out.close();
    IniFile file;
    QVERIFY(!file.Load(path));
    QVERIFY(QFile::remove(path));
    QCOMPARE(file.Value(u"MaxValues", u"nEngines"), QStringLiteral("7"));
    // The section is also found in another case once the file is gone.
    QVERIFY(file.HasSection(u"maxvalues"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
