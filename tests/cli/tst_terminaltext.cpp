#include "cli/TerminalText.h"

#include <QTest>

using vrk::cli::TerminalSafe;

class TestTerminalText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safe_data();
    void safe();
};

void TestTerminalText::safe_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepLineEnds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "Stockfish 16" << false << "Stockfish 16";
    QTest::newRow("Latin-1 and beyond") << QString::fromUtf8("Kö\u0141 \U0001F600") << false
                                        << QString::fromUtf8("Kö\u0141 \U0001F600");
    QTest::newRow("escape sequence") << "x\x1b[7mINVERTED" << false << "x\\x1b[7mINVERTED";
    QTest::newRow("bell and backspace") << "a\x07\x08z" << false << "a\\x07\\x08z";
    QTest::newRow("tab") << "a\tb" << false << "a\\x09b";
    QTest::newRow("delete") << "a\x7f" << false << "a\\x7f";
    // The control is built from its code point, since a lone byte 9b in a narrow literal is not
    // valid UTF-8.
    QTest::newRow("C1 control (CSI)") << QString(QChar(0x9b)) + "2J" << false << "\\x9b2J";
    QTest::newRow("bidirectional override")
        << QString::fromUtf8("abc\u202Edcba") << false << "abc\\u{202e}dcba";
    QTest::newRow("line separator") << QString::fromUtf8("a\u2028b") << false << "a\\u{2028}b";
    QTest::newRow("lone high surrogate") << QString(QChar(0xd800)) + "x" << false << "\\u{d800}x";
    QTest::newRow("lone low surrogate") << QString(QChar(0xdc00)) << false << "\\u{dc00}";
    // In UTF-16 this character is a surrogate pair, yet it must give one escape, not two.
    QTest::newRow("format character beyond the BMP")
        << QString::fromUcs4(U"a\U000E0001b") << false << "a\\u{e0001}b";
    QTest::newRow("line ends escaped") << "a\r\nb\nc" << false << "a\\x0d\\x0ab\\x0ac";
    QTest::newRow("line ends kept") << "a\r\nb\nc" << true << "a\r\nb\nc";
    // A kept CR needs an LF right after it: the first CR is followed by b and becomes \x0d, the
    // second stays.
    QTest::newRow("lone CR escaped when line ends kept") << "a\rb\r\n" << true << "a\\x0db\r\n";
}

void TestTerminalText::safe()
{
    QFETCH(QString, text);
    QFETCH(bool, keepLineEnds);
    QFETCH(QString, expected);
    QCOMPARE(TerminalSafe(text, keepLineEnds), expected);
}

QTEST_APPLESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
