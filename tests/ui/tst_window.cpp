// The main window: layout and texts, scaling, owner-drawn tabs, start-up, the engine grid,
// column fitting, the handler guard and Exit.

#include "WindowFixture.h"
#include "core/DataFolder.h"
#include "core/EngineStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include <sys/stat.h>

using vrk::test::WindowFixture;
using vrk::ui::ScriptedDialogs;
using Kind = vrk::ui::ScriptedDialogs::Kind;

namespace {
// The name column is never fitted narrower than this text, whatever the engines are called;
// autoSizeColumns_widthsAndTrim measures it.
const QString FortyDigits = QStringLiteral("1234567890123456789012345678901234567890");

// Types the text into a widget key by key, each key carrying its text (QTest's key clicks
// carry Latin-1 only).
void TypeText(QWidget *widget, const QString &text)
{
    // One press and one release per UTF-16 unit, delivered at once by sendEvent. The key code is
    // unknown, so the widget has just the text to go by: "日本 X" arrives as four separate edits.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

QWidget *Control(TForm1 &form, const QString &name)
{
    // findChild searches below the form and would not find the form itself, so its own name is
    // tested first. An unknown name gives null, which the callers check before use.
    if (form.objectName() == name)
        return &form;
    return form.findChild<QWidget *>(name);
}
} // namespace

// Each test builds its own WindowFixture, so windows, stores and recorded dialogs are not shared
// between tests or data rows. Create gives a window that is not shown yet, for checks of the
// design or for work before start-up; Show also runs the start-up load and save.
class TestWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controls_namesAndTexts_data();
    void controls_namesAndTexts();
    void controls_designGeometry_data();
    void controls_designGeometry();
    void window_captionFontBorderAndPages();
    void memo_holdsTheEightHelpLinesAndTheDataFolder();

    void scaleToScreen_factorAndSizes_data();
    void scaleToScreen_factorAndSizes();

    void tabs_colourByIndexAndActiveState_data();
    void tabs_colourByIndexAndActiveState();

    void formShow_emptiesPlaceholdersLoadsAndSavesSorted();
    void formShow_storeAlreadySorted_isNotRewritten();
    void formShow_unreadableStore_showsErrorAndNeverSavesOverIt_data();
    void formShow_unreadableStore_showsErrorAndNeverSavesOverIt();
    void formShow_saveFails_showsError();

    void autoSizeColumns_widthsAndTrim_data();
    void autoSizeColumns_widthsAndTrim();

    void grid_headerRowAndNumberColumnAreFixed();
    void grid_typedTextReachesTableBeforeEditCloses_data();
    void grid_typedTextReachesTableBeforeEditCloses();
    void grid_rowsAndCellsWrittenByOperationsShowAtOnce();
    void grid_openEditorFollowsOperationWrites();
    void grid_engineName_data();
    void grid_engineName();

    void guard_errorShownAsPlainTextAndWindowStaysUsable_data();
    void guard_errorShownAsPlainTextAndWindowStaysUsable();
    void exit_whilePumping_abortsWithoutSavingAndCloses_data();
    void exit_whilePumping_abortsWithoutSavingAndCloses();
    void exit_duringStartUpLoad_leavesStoreAsItWas();
    void realDialogs_questionHasNoIconAndNoAsDefault_data();
    void realDialogs_questionHasNoIconAndNoAsDefault();
    void realDialogs_openFileTakesTheOptions_data();
    void realDialogs_openFileTakesTheOptions();
    void pump_processesEventsAtMostEvery20ms();
};

void TestWindow::controls_namesAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const std::pair<const char *, const char *> buttons[] = {
        {"Button1", "Exit"},
        {"Button2", "Browse ..."},
        {"Button3", "Browse ..."},
        {"Button4", "Generate Separate Htmls"},
        {"Button5", "Calculate Estimates"},
        {"Button6", "Browse for EPD files ..."},
        {"Button7", "Classify"},
        {"Button8", "Delete EPD file from List"},
        {"Button9", "Delete Engine Data"},
        {"Button10", "Generate Compound Html"},
        {"Label1",
         "If Testsuite tournament name is \"ab1\", VRK Result File may be \"ab1_t1e_Result.txt\"."},
        {"Label3", "VRK Result File"},
        {"Label14", "Extra VRK_Tool.ini"},
        {"Label5", "Click twice to edit table,  put in at least 2 known Elo Ratings (see CCRL) "},
        {"Label7", "Move Estimate = A * Moves + B"},
        {"Label6", "Score Estimate = C * Score + D"},
        {"Label8", "Classify FENs according to piece type of best move"},
        {"Label9", "Output to folder of first EPD file"},
    };
    // The control's name doubles as the row name, so a failure report says which control is wrong.
    for (const auto &[name, text] : buttons)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(text);
}

void TestWindow::controls_namesAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    WindowFixture fixture;
    TForm1 &form = fixture.Create();
    QWidget *control = Control(form, name);
    QVERIFY2(control, qPrintable(name));
    // A fixed caption is never cut off.
    const int textWidth = control->fontMetrics().horizontalAdvance(text);
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        // The caption as shown: "&" only marks the mnemonic's letter.
        QCOMPARE(QString(button->text()).remove(u'&'), text);
        // Strictly wider than the text, as a button also needs room for its frame. A label has
        // none and may be exactly as wide as its text.
        QVERIFY(control->width() > textWidth);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        QCOMPARE(label->text(), text);
        QVERIFY2(control->width() >= textWidth,
                 qPrintable(QStringLiteral("%1 < %2").arg(control->width()).arg(textWidth)));
    } else {
        QFAIL("neither button nor label");
    }
}

// The numbers are pixels of the unscaled design, which is why the test uses Create and does not
// call ScaleToScreen.
void TestWindow::controls_designGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Button4") << "Button4" << QRect(17, 4, 184, 25);
    QTest::newRow("Button10") << "Button10" << QRect(218, 4, 191, 25);
    QTest::newRow("Button1") << "Button1" << QRect(784, 4, 75, 25);
    QTest::newRow("Edit1") << "Edit1" << QRect(125, 32, 717, 24);
    QTest::newRow("Button2") << "Button2" << QRect(848, 32, 81, 25);
    QTest::newRow("Edit2") << "Edit2" << QRect(125, 62, 717, 24);
    QTest::newRow("Button3") << "Button3" << QRect(848, 63, 81, 25);
    QTest::newRow("Button5") << "Button5" << QRect(298, 49, 161, 25);
    QTest::newRow("Button9") << "Button9" << QRect(484, 49, 161, 25);
    QTest::newRow("Button6") << "Button6" << QRect(17, 45, 185, 25);
    QTest::newRow("Button7") << "Button7" << QRect(48, 88, 122, 25);
    QTest::newRow("Button8") << "Button8" << QRect(130, 6, 272, 25);
    // Docked panels: the extent is the height (top, bottom) or width (left).
    QTest::newRow("Panel3 bottom") << "Panel3" << QRect(0, 0, 0, 33);
    QTest::newRow("Panel4 top") << "Panel4" << QRect(0, 0, 0, 152);
    QTest::newRow("Panel7 top") << "Panel7" << QRect(0, 0, 0, 90);
    // The one row here with a width: the panel is docked left, so 227 is compared as its extent
    // and the height is ignored.
    QTest::newRow("Panel10 left") << "Panel10" << QRect(0, 0, 227, 0);
    QTest::newRow("Panel11 top") << "Panel11" << QRect(0, 0, 0, 116);
    QTest::newRow("Panel13 top") << "Panel13" << QRect(0, 0, 0, 120);
    QTest::newRow("Panel16 bottom") << "Panel16" << QRect(0, 0, 0, 41);
}

void TestWindow::controls_designGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    WindowFixture fixture;
    TForm1 &form = fixture.Create();
    QWidget *control = Control(form, name);
    QVERIFY2(control, qPrintable(name));
    // A docked control gets its position and length from its panel's layout, so only its extent is
    // fixed by the design. The cast gives null when the parent is another kind of widget, and the
    // full rectangle is compared then.
    if (auto *panel = qobject_cast<vrk::ui::Panel *>(control->parentWidget());
        panel && panel->DockOf(control) != vrk::ui::Dock::None) {
        const int extent = panel->ExtentOf(control);
        // A width of 0 in the row means that the height is the extent: Panel10 is checked against
        // 227, Panel3 against 33.
        QCOMPARE(extent, geometry.width() ? geometry.width() : geometry.height());
        return;
    }
    QCOMPARE(control->geometry(), geometry);
}

void TestWindow::window_captionFontBorderAndPages()
{
    WindowFixture fixture;
    TForm1 &form = fixture.Create();
    // The global Form1 must point to the newest window, here the one the fixture has just created.
    QCOMPARE(Form1, &form);
    QCOMPARE(form.windowTitle(), QStringLiteral("VRK Tool 1.1"));
    QCOMPARE(form.size(), QSize(992, 666));
    QCOMPARE(form.font().family(), QStringLiteral("Arial"));
    QCOMPARE(form.font().pixelSize(), 13);
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    // The user cannot maximise the window; its size comes from the design and from ScaleToScreen.
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.Label1->font().bold());
    QVERIFY(form.Label5->font().bold());
    QVERIFY(form.Label8->font().bold());
    QVERIFY(!form.Label7->font().bold());
    QCOMPARE(form.Label3->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QVERIFY(form.Edit1->isReadOnly());
    QVERIFY(form.Edit2->isReadOnly());
    QCOMPARE(form.Panel1->palette().color(QPalette::Window), QColor(0xE9, 0xDB, 0xCB));

    const QStringList pages1 = {QStringLiteral("Elo Estimate"),
                                QStringLiteral("EPD Classification"), QStringLiteral("Help")};
    QCOMPARE(form.PageControl1->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(form.PageControl1->tabText(i), pages1[i]);
    // Page order and sheet numbers differ: TabSheet3 is the second page and TabSheet2 the third.
    // Code that picks a page by index must follow this order.
    QCOMPARE(form.PageControl1->widget(0), form.TabSheet1);
    QCOMPARE(form.PageControl1->widget(1), form.TabSheet3);
    QCOMPARE(form.PageControl1->widget(2), form.TabSheet2);
    QCOMPARE(form.PageControl1->currentIndex(), 0);

    const QStringList pages2 = {QStringLiteral("Input EPD Files"),
                                QStringLiteral("1"),
                                QStringLiteral("2"),
                                QStringLiteral("3"),
                                QStringLiteral("4"),
                                QStringLiteral("5"),
                                QStringLiteral("6"),
                                QStringLiteral("Processed EPD Files")};
    // Listed in page order, so lists[i] belongs to page i: ListBox1 holds the input files,
    // ListBox2 to ListBox7 the pages "1" to "6", and ListBox8 the processed files.
    const vrk::ui::ListBox *lists[] = {form.ListBox1, form.ListBox2, form.ListBox3, form.ListBox4,
                                       form.ListBox5, form.ListBox6, form.ListBox7, form.ListBox8};
    QCOMPARE(form.PageControl2->count(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(form.PageControl2->tabText(i), pages2[i]);
        // isAncestorOf accepts a list nested in panels, so the layout inside a page may change
        // without breaking this check.
        QVERIFY(form.PageControl2->widget(i)->isAncestorOf(lists[i]));
    }
    QCOMPARE(form.PageControl2->currentIndex(), 0);

    // The report grid shows its whole table, 103 by 20, with row 0 and column 0 as ordinary cells.
    // The engine grid, in contrast, turns these into headers.
    QCOMPARE(form.StringGrid1->model()->columnCount(), 103);
    QCOMPARE(form.StringGrid1->model()->rowCount(), 20);
    QCOMPARE(form.StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestWindow::memo_holdsTheEightHelpLinesAndTheDataFolder()
{
    WindowFixture fixture;
    TForm1 &form = fixture.Create();
    QVERIFY(form.Memo1->isReadOnly());
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QStringList lines = form.Memo1->toPlainText().split(u'\n');
    // The last entry is an empty line that separates the help from the lines about saving and the
    // data folder.
    const QStringList expected = {
        QStringLiteral(
            "1. The VRK EPD files must be renamed to VRK01.epd, VRK02.epd, ... VRK49.epd"),
        QStringLiteral("2. Play a Testsuite tournament using PlyDesk."),
        QStringLiteral("3. Import Testsuite result file into VRK_Tool."),
        QStringLiteral("4. Supply known Elo Ratings of at least 2 engines (see CCRL)."),
        QStringLiteral("5. Calculate Elo estimates."),
        QStringLiteral("6. Generate Html."),
        QStringLiteral("7. If desired, delete all data by deleting VRK_Tool.ini"),
        QString(),
    };
    // The memo is compared in two parts, the help lines here and the rest below. The second
    // comparison runs to the end, so an extra line at the bottom fails too.
    QCOMPARE(lines.mid(0, expected.size()), expected);
    // Under them, how to undo a save, the data-folder rule and the folder this window uses.
    QStringList below{
        QStringLiteral("Every save that changes VRK_Tool.INI first keeps the previous store as "
                       "VRK_Tool.INI.bak: to undo a wrong import or merge, close VRK_Tool and copy "
                       "VRK_Tool.INI.bak over VRK_Tool.INI.")};
    // Taken from the same function as the program uses, so the wording of the rule is not repeated
    // here. This checks that the lines are present and in their place.
    below << vrk::DataFolderRuleLines();
    below << QStringLiteral("This copy uses: ") +
                 QDir::toNativeSeparators(QDir(fixture.dir.path()).absolutePath());
    QCOMPARE(lines.mid(expected.size()), below);
}

// Each row gives a screen and the fraction expected for it. The smaller of the width ratio to 1024
// and the height ratio to 768 is used, so the window fits in both directions. Sizes are rounded to
// the nearest pixel with halves going up: 666 * 1080 / 768 = 936.56 gives 937, and 666 * 1.25 =
// 832.5 gives 833.
void TestWindow::scaleToScreen_factorAndSizes_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("button1");
    QTest::addColumn<int>("fontPixels");
    QTest::addColumn<int>("bottomBar");
    QTest::newRow("1024x768: unchanged")
        << QSize(1024, 768) << 1024 << 1024 << QSize(992, 666) << QRect(784, 4, 75, 25) << 13 << 33;
    // 1920/1024 = 1.875 > 1080/768 = 1.40625: the height's ratio wins.
    QTest::newRow("1920x1080: height wins") << QSize(1920, 1080) << 1080 << 768 << QSize(1395, 937)
                                            << QRect(1103, 6, 105, 35) << 18 << 46;
    // 1280/1024 = 1.25 < 1024/768 = 1.333: the width's ratio wins.
    QTest::newRow("1280x1024: width wins") << QSize(1280, 1024) << 1280 << 1024 << QSize(1240, 833)
                                           << QRect(980, 5, 94, 31) << 16 << 41;
    // Equal ratios: the width's pair is taken.
    QTest::newRow("2048x1536: tie") << QSize(2048, 1536) << 2048 << 1024 << QSize(1984, 1332)
                                    << QRect(1568, 8, 150, 50) << 26 << 66;
}

void TestWindow::scaleToScreen_factorAndSizes()
{
    QFETCH(QSize, screen);
    QFETCH(int, num);
    QFETCH(int, den);
    QFETCH(QSize, window);
    QFETCH(QRect, button1);
    QFETCH(int, fontPixels);
    QFETCH(int, bottomBar);
    WindowFixture fixture;
    TForm1 &form = fixture.Create();
    // The size is passed in, so the result does not depend on the screen the tests run on.
    form.ScaleToScreen(screen);
    // The factor is kept as a whole-number pair, not as a rounded fraction, so the exact pair is
    // checked too. For equal ratios this is what shows which pair was taken.
    QCOMPARE(form.ScaleNumerator, num);
    QCOMPARE(form.ScaleDenominator, den);
    QCOMPARE(form.size(), window);
    QCOMPARE(form.Button1->geometry(), button1);
    QCOMPARE(form.font().pixelSize(), fontPixels);
    // Label1 has a bold font of its own, so it does not simply follow the form's font. It must be
    // scaled as well and stay bold.
    QCOMPARE(form.Label1->font().pixelSize(), fontPixels);
    QVERIFY(form.Label1->font().bold());
    // A docked bar scales through its extent: 33 * 1080 / 768 = 46.4 gives 46.
    QCOMPARE(form.Panel1->ExtentOf(form.Panel3), bottomBar);
    // Captions stay whole in the scaled font.
    for (QLabel *label : {form.Label1, form.Label5, form.Label7, form.Label8})
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
}

// The active tab is orange whatever its index. An inactive tab is green at an odd index and sand
// at an even one, so the rows cover both kinds in both page controls.
void TestWindow::tabs_colourByIndexAndActiveState_data()
{
    QTest::addColumn<int>("pageControl");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QColor>("colour");
    const QColor orange(0xFF, 0x80, 0x40);
    const QColor green(0xB9, 0xD0, 0xAE);
    const QColor sand(0xE9, 0xD5, 0x96);
    QTest::newRow("1: active 0") << 1 << 0 << 0 << orange;
    QTest::newRow("1: inactive 1 green") << 1 << 0 << 1 << green;
    QTest::newRow("1: inactive 2 sand") << 1 << 0 << 2 << sand;
    QTest::newRow("1: active odd 1") << 1 << 1 << 1 << orange;
    QTest::newRow("1: inactive 0 sand") << 1 << 2 << 0 << sand;
    QTest::newRow("1: active 2") << 1 << 2 << 2 << orange;
    QTest::newRow("2: active 0") << 2 << 0 << 0 << orange;
    QTest::newRow("2: inactive 3 green") << 2 << 0 << 3 << green;
    QTest::newRow("2: inactive 6 sand") << 2 << 0 << 6 << sand;
    QTest::newRow("2: inactive 7 green") << 2 << 0 << 7 << green;
    QTest::newRow("2: active 5") << 2 << 5 << 5 << orange;
    QTest::newRow("2: inactive 4 sand") << 2 << 5 << 4 << sand;
}

void TestWindow::tabs_colourByIndexAndActiveState()
{
    QFETCH(int, pageControl);
    QFETCH(int, current);
    QFETCH(int, tab);
    QFETCH(QColor, colour);
    WindowFixture fixture;
    TForm1 &form = fixture.Show();
    // PageControl2 lies on the second page of PageControl1, so that page has to be in front before
    // its tabs can be looked at.
    if (pageControl == 2)
        form.PageControl1->setCurrentIndex(1);
    vrk::ui::PageControl *pages = pageControl == 1 ? form.PageControl1 : form.PageControl2;
    pages->setCurrentIndex(current);
    QTabBar *bar = pages->tabBar();
    // Renders the tab bar into an image, so the colours are read as painted and not from a palette
    // that the owner-drawn tabs might ignore.
    const QImage image = bar->grab().toImage();
    const QRect rect = bar->tabRect(tab);
    QVERIFY(!rect.isEmpty());
    // The fill, away from the caption.
    QCOMPARE(QColor(image.pixel(rect.right() - 1, rect.bottom() - 1)), colour);
    // The caption starts 4 pixels in from the left edge: the first columns are all fill, and
    // the caption's ink lies inside the tab.
    bool ink = false;
    // Walks the whole tab once. The first four columns must be pure fill from top to bottom, and
    // from the fifth column on one differing pixel is enough to show that a caption was drawn.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x < rect.left() + 4; ++x)
            QCOMPARE(QColor(image.pixel(x, y)), colour);
        for (int x = rect.left() + 4; x <= rect.right(); ++x)
            ink = ink || QColor(image.pixel(x, y)) != colour;
    }
    QVERIFY(ink);
}

void TestWindow::formShow_emptiesPlaceholdersLoadsAndSavesSorted()
{
    WindowFixture fixture;
    // Neither the numbers 7, 3, 9 nor the names are in order. The small "alpha" must come before
    // "Beta", which holds only if the sort ignores letter case.
    fixture.WriteStore(WindowFixture::StoreLine(7, "Zeta", "2500") +
                       WindowFixture::StoreLine(3, "alpha") + WindowFixture::StoreLine(9, "Beta"));
    TForm1 &form = fixture.Create();
    // Puts a line into the list first; on a list that was empty already, the check after show
    // would prove nothing.
    form.ResultLines().SetLines(vrk::TextLines(QByteArray("old\n"), true, {0}));
    QCOMPARE(form.ListBox9->model()->rowCount(), 1);
    // Set before show in the tests that show the form themselves after Create, so it already
    // counts as scaled and keeps its design size.
    form.ScaledToScreen = true;
    form.show();
    // These labels carry placeholder texts in the design, and start-up must empty every one of
    // them.
    for (QLabel *label :
         {form.Label4, form.Label10, form.Label11, form.Label12, form.Label13, form.Label15})
        QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
    QVERIFY(form.Edit1->text().isEmpty());
    QVERIFY(form.Edit2->text().isEmpty());
    QCOMPARE(form.ListBox9->model()->rowCount(), 0);
    QCOMPARE(form.ListBox1->model()->rowCount(), 0);

    QCOMPARE(form.EngineTable.ColCount(), 309);
    QCOMPARE(form.EngineTable.Cell(1, 1), QStringLiteral("alpha"));
    QCOMPARE(form.EngineTable.Cell(1, 2), QStringLiteral("Beta"));
    QCOMPARE(form.EngineTable.Cell(1, 3), QStringLiteral("Zeta"));
    // Table row 0 and column 0 hold the headings, so the model has one row and one column fewer:
    // 309 columns give 308.
    QCOMPARE(form.EngineModel()->rowCount(), form.EngineTable.RowCount() - 1);
    QCOMPARE(form.EngineModel()->columnCount(), 308);
    // Saved straight back: sorted and renumbered.
    QCOMPARE(fixture.ReadStore(), WindowFixture::StoreLine(1, "alpha") +
                                      WindowFixture::StoreLine(2, "Beta") +
                                      WindowFixture::StoreLine(3, "Zeta", "2500"));
    QVERIFY(fixture.dialogs->calls.empty());
}

void TestWindow::formShow_storeAlreadySorted_isNotRewritten()
{
    WindowFixture fixture;
    const QByteArray stored =
        WindowFixture::StoreLine(1, "alpha") + WindowFixture::StoreLine(2, "Beta", "2500");
    fixture.WriteStore(stored);
    // Three days back, so that even a rewrite within the same second as WriteStore would show as a
    // changed time.
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    {
        // setFileTime needs an open file. The block closes it again before the window reads the
        // store.
        QFile file(fixture.StorePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    TForm1 &form = fixture.Show();
    QCOMPARE(fixture.ReadStore(), stored);
    // Not written at all: a rewrite would give the file a new time.
    QCOMPARE(QFileInfo(fixture.StorePath()).lastModified(), past);
    QCOMPARE(form.EngineTable.Cell(vrk::ColNumber, 2), QStringLiteral("2"));
    QVERIFY(fixture.dialogs->calls.empty());
}

void TestWindow::formShow_unreadableStore_showsErrorAndNeverSavesOverIt_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("a folder where the store should be") << false;
    // Opened the plain way, a FIFO without a writer would hang the start for ever.
    QTest::newRow("a FIFO where the store should be") << true;
}

// A store that exists but cannot be read must not be taken for an empty one, or the start-up save
// would replace the user's data. The load reports the error, and saving stays refused from then
// on.
void TestWindow::formShow_unreadableStore_showsErrorAndNeverSavesOverIt()
{
    QFETCH(bool, fifo);
    WindowFixture fixture;
    // The POSIX calls below take the path as bytes in the file system's encoding.
    const QByteArray native = QFile::encodeName(fixture.StorePath());
    const auto unchanged = [&] {
        struct stat status
        {
        };
        // Looks at the type alone and does not open anything, since opening a FIFO for reading
        // would wait for a writer. If the store had been replaced by a regular file, both type
        // tests would fail.
        return ::stat(native.constData(), &status) == 0 &&
               (fifo ? S_ISFIFO(status.st_mode) : S_ISDIR(status.st_mode));
    };
    if (fifo)
        QVERIFY(::mkfifo(native.constData(), 0600) == 0);
    else
        QVERIFY(QDir().mkpath(fixture.StorePath()));
    TForm1 &form = fixture.Show();
    const QStringList errors = fixture.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("VRK_Tool.INI")), qPrintable(errors[0]));
    QVERIFY(unchanged());
    // Later saves refuse as well, with an error box.
    QVERIFY(!form.SaveTable());
    // One error from the load and one from the refused save. Start-up itself does not add a second
    // box for its own save.
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Error).size(), 2);
    QVERIFY(unchanged());
    QCOMPARE(form.EngineTable.ColCount(), 309); // the headers are there all the same
}

void TestWindow::formShow_saveFails_showsError()
{
    WindowFixture fixture;
    // A data folder that does not exist: nothing to load, and the save cannot create the file.
    fixture.Show(fixture.dir.filePath(QStringLiteral("gone")));
    // A missing store is not an error, as a first start has none. The single box here therefore
    // comes from the save.
    const QStringList errors = fixture.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("VRK_Tool.INI")), qPrintable(errors[0]));
}

void TestWindow::autoSizeColumns_widthsAndTrim_data()
{
    QTest::addColumn<bool>("measureHeader");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("rating");
    QTest::newRow("empty table") << true << QString() << QString();
    // Blanks and tabs around the values must be gone from the table afterwards, and the width is
    // that of the trimmed text.
    QTest::newRow("short name, padded rating")
        << true << QStringLiteral(" Crafty ") << QStringLiteral("\t2800  ");
    QTest::newRow("name wider than forty digits")
        << true << QStringLiteral("  Stockfish 16 NNUE (the long build name of a dev version)  ")
        << QStringLiteral("3500");
    // Without headers an empty column shrinks to 2 pixels, while the name column keeps its minimum
    // of forty digits.
    QTest::newRow("headers not measured") << false << QStringLiteral("Crafty") << QString();
}

void TestWindow::autoSizeColumns_widthsAndTrim()
{
    QFETCH(bool, measureHeader);
    QFETCH(QString, name);
    QFETCH(QString, rating);
    WindowFixture fixture;
    TForm1 &form = fixture.Show();
    vrk::EngineTable &table = form.EngineTable;
    table.SetCell(1, 1, name);
    table.SetCell(2, 1, rating);
    // Column 10 gets a text that is too wide and has blanks at both ends, so either fitting or
    // trimming it would be noticed.
    table.SetCell(10, 1, QStringLiteral("  a suite cell far wider than its column  "));
    const int column10 = form.EngineColumnWidth(10);
    form.AutoSizeColumns(form.StringGrid2, measureHeader);

    const QFontMetrics metrics(form.font());
    // The fitted width is the text's advance in the form's font plus 4 pixels of margin.
    auto width = [&](const QString &text) { return metrics.horizontalAdvance(text) + 4; };
    const QString trimmedName = vrk::TrimText(name);
    const QString trimmedRating = vrk::TrimText(rating);
    QCOMPARE(table.Cell(1, 1), trimmedName);
    QCOMPARE(table.Cell(2, 1), trimmedRating);
    // Columns 10 and up are neither fitted nor trimmed.
    QCOMPARE(table.Cell(10, 1), QStringLiteral("  a suite cell far wider than its column  "));
    QCOMPARE(form.EngineColumnWidth(10), column10);

    QCOMPARE(form.EngineColumnWidth(1), std::max(width(FortyDigits), width(trimmedName)));
    // A column without text has a width of 2, not the 4 that an empty text plus margin would give.
    // With a header measured, the header's width wins over it.
    const int ratingWidth = trimmedRating.isEmpty() ? 2 : width(trimmedRating);
    QCOMPARE(form.EngineColumnWidth(2),
             measureHeader ? std::max(width(QStringLiteral("Elo Rating")), ratingWidth)
                           : ratingWidth);
    // Column 3 is empty in every row: only its header can widen it.
    QCOMPARE(form.EngineColumnWidth(3), measureHeader ? width(QStringLiteral("Move Estimate")) : 2);
    // The number column fits "Nr." and the row numbers the save wrote (1 to 4).
    QCOMPARE(form.EngineColumnWidth(0), measureHeader
                                            ? std::max(width(QStringLiteral("Nr.")), width("4"))
                                            : width(QStringLiteral("4")));
}

void TestWindow::grid_headerRowAndNumberColumnAreFixed()
{
    WindowFixture fixture;
    fixture.WriteStore(WindowFixture::StoreLine(1, "Crafty", "2800"));
    TForm1 &form = fixture.Show();
    QAbstractItemModel *model = form.StringGrid2->model();
    // Row 0 and column 0 of the table are the view's headers, not cells.
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Engine"));
    // Header section n is table column n + 1, so VRK01 in section 8 is column 9 of the table.
    QCOMPARE(model->headerData(8, Qt::Horizontal).toString(), QStringLiteral("VRK01"));
    QCOMPARE(model->headerData(307, Qt::Horizontal).toString(), QStringLiteral("VRK50"));
    QCOMPARE(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    // Rows without an engine are numbered as well: the store has one engine, yet the fourth row
    // shows 4.
    QCOMPARE(model->headerData(3, Qt::Vertical).toString(), QStringLiteral("4"));
    QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("Crafty"));
    QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("2800"));
    QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(form.StringGrid2->horizontalHeader()->isVisible());
    QVERIFY(form.StringGrid2->verticalHeader()->isVisible());
    QVERIFY(form.StringGrid2->showGrid());
    QCOMPARE(form.StringGrid2->selectionMode(), QAbstractItemView::ContiguousSelection);
    QCOMPARE(form.SelectedRow(), 1);
    // Takes table coordinates, column first: column 5, row 3. SelectedRow answers with a table row
    // too, so its smallest value for an engine is 1.
    form.SelectCell(5, 3);
    QCOMPARE(form.SelectedRow(), 3);
}

// Semicolons separate the fields in the store, so the editor must not accept them. Blanks are kept
// while typing; only AutoSizeColumns trims them.
void TestWindow::grid_typedTextReachesTableBeforeEditCloses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("rating") << QStringLiteral("2800") << QStringLiteral("2800");
    QTest::newRow("semicolon refused") << QStringLiteral("28;00;") << QStringLiteral("2800");
    QTest::newRow("text with blanks")
        << QStringLiteral(" Komodo 14 ") << QStringLiteral(" Komodo 14 ");
}

void TestWindow::grid_typedTextReachesTableBeforeEditCloses()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    WindowFixture fixture;
    fixture.WriteStore(WindowFixture::StoreLine(1, "Crafty"));
    TForm1 &form = fixture.Show();
    // Turns the table's column and row into the model's index, which lies one row up and one
    // column to the left.
    const QModelIndex cell = form.GridIndexOfCell(vrk::ColEloRating, 1);
    form.StringGrid2->setCurrentIndex(cell);
    form.StringGrid2->edit(cell);
    // The open editor is a child of the grid, and the grid has no other QLineEdit, so this finds
    // the cell's editor.
    auto *editor = form.StringGrid2->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClicks(editor, typed);
    QVERIFY(editor->isVisible()); // the edit is still open
    // The table must hold each key's result at once. An operation started while the edit is open
    // would otherwise work with the old cell.
    QCOMPARE(form.EngineTable.Cell(vrk::ColEloRating, 1), expected);
    QCOMPARE(editor->text(), expected);
    // Typing in the middle keeps the cursor where it is (the model's echo must not reset it).
    editor->setCursorPosition(0);
    // Setting a line edit's text moves its cursor to the end. Were the change written back into
    // the editor, the cursor would not be at 1 after a key typed at the front.
    QTest::keyClicks(editor, QStringLiteral("x"));
    QCOMPARE(editor->cursorPosition(), 1);
    // The key went in at the front: "2800" has become "x2800", again before the edit closes.
    QCOMPARE(form.EngineTable.Cell(vrk::ColEloRating, 1), u'x' + expected);
}

void TestWindow::grid_rowsAndCellsWrittenByOperationsShowAtOnce()
{
    WindowFixture fixture;
    TForm1 &form = fixture.Show();
    QAbstractItemModel *model = form.StringGrid2->model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // The guard runs the function at once and returns after it, so the checks inside see the grid
    // in the middle of an operation.
    form.RunGuarded([&] {
        form.EngineTable.SetRowCount(form.EngineTable.RowCount() + 20);
        // Rows are known to the view before the operation writes into them.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model->rowCount(), form.EngineTable.RowCount() - 1);
        // Created after the rows were added, so that only the cell written next can be counted.
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        // Table row 22 is model row 21, one of the rows just added.
        form.EngineTable.SetCell(1, 22, QStringLiteral("Late"));
        // Longer than the pump's 20 ms interval, so that the next call does its work and is not
        // skipped.
        QTest::qWait(25);
        form.ProcessPendingEvents(); // the pump brings the view up to date
        QVERIFY(!changed.isEmpty());
        QCOMPARE(model->data(model->index(21, 0)).toString(), QStringLiteral("Late"));
    });
    QVERIFY(fixture.dialogs->calls.empty());
}

// The opposite direction to typing: the operation changes the table under an open editor. The
// editor has to take over the new value, because it writes its own text into the cell when it
// closes.
void TestWindow::grid_openEditorFollowsOperationWrites()
{
    WindowFixture fixture;
    fixture.WriteStore(WindowFixture::StoreLine(1, "Crafty", "2800"));
    TForm1 &form = fixture.Show();
    const QModelIndex cell = form.GridIndexOfCell(vrk::ColEloRating, 1);
    form.StringGrid2->setCurrentIndex(cell);
    form.StringGrid2->edit(cell);
    auto *editor = form.StringGrid2->findChild<QLineEdit *>();
    QVERIFY(editor);
    // Empties the whole row, including the 2800 that the open editor is showing.
    form.RunGuarded([&] { form.EngineTable.ClearRow(1); });
    // Closing the editor must not write the old text back into the emptied row.
    QCOMPARE(editor->text(), QString());
    // Choosing another cell closes the editor and commits its text, which is the moment when an
    // outdated 2800 would come back.
    form.StringGrid2->setCurrentIndex(form.GridIndexOfCell(5, 2));
    QCOMPARE(form.EngineTable.Cell(vrk::ColEloRating, 1), QString());
}

void TestWindow::grid_engineName_data()
{
    // The store: "?? X" (a name the store made of one above U+00FF), "alpha", "Zeta"; the
    // name of "Zeta" (row 3) is typed over.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name"); // row 3's name once the edit closed
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("messages");
    // A refused name brings the old one back, here "Zeta", with one error that names both rows'
    // engines.
    QTest::newRow("another engine's name in other letter case: refused")
        << QStringLiteral("ALPHA") << QStringLiteral("Zeta")
        << QStringList{QStringLiteral(
               "Cannot name row 3 \"ALPHA\": another engine is already named \"alpha\" (row 2; "
               "names are compared ignoring letter case).")}
        << QStringList{};
    QTest::newRow("a name the store writes as another's: refused")
        << QStringLiteral("日本 X") << QStringLiteral("Zeta")
        << QStringList{QStringLiteral("Cannot name row 3 \"日本 X\": \"日本 X\" would be stored "
                                      "as \"?? X\", the name of \"?? X\" (row 1).")}
        << QStringList{};
    // Typing passes through "alpha", the name of row 2, before it reaches "alpha 2". Names must
    // therefore be judged when the edit closes, not at each key.
    QTest::newRow("another's name on the way to a new one")
        << QStringLiteral("alpha 2") << QStringLiteral("alpha 2") << QStringList{} << QStringList{};
    // A name is not compared with its own row; otherwise changing nothing but the letter case
    // would be refused.
    QTest::newRow("its own name in other letter case")
        << QStringLiteral("ZETA") << QStringLiteral("ZETA") << QStringList{} << QStringList{};
    // The letter a followed by the combining accent U+0301 is kept as the single character U+00E1,
    // which the store can hold. Left apart, the accent would lie above U+00FF and be lost.
    QTest::newRow("decomposed accent kept composed")
        << QStringLiteral("Zeta\u0301") << QStringLiteral("Zet\u00e1") << QStringList{}
        << QStringList{};
    // Not a conflict, so the name is accepted and the table keeps it in full. The user is told
    // what the store will hold instead.
    QTest::newRow("a character above U+00FF: told")
        << QStringLiteral("Zeta 日") << QStringLiteral("Zeta 日") << QStringList{}
        << QStringList{QStringLiteral(
               "\"Zeta 日\" is stored as \"Zeta ?\" (the store holds no character above U+00FF).")};
}

void TestWindow::grid_engineName()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, messages);
    WindowFixture fixture;
    fixture.WriteStore(WindowFixture::StoreLine(1, "?? X") + WindowFixture::StoreLine(2, "alpha") +
                       WindowFixture::StoreLine(3, "Zeta"));
    TForm1 &form = fixture.Show();
    const QModelIndex cell = form.GridIndexOfCell(vrk::ColEngine, 3);
    form.StringGrid2->setCurrentIndex(cell);
    form.StringGrid2->edit(cell);
    auto *editor = form.StringGrid2->findChild<QLineEdit *>();
    QVERIFY(editor);
    // The first key then replaces the old name; without this the text would be added to "Zeta".
    editor->selectAll();
    TypeText(editor, typed);
    // Closing the edit (another cell chosen) is when the user hears of the name.
    form.StringGrid2->setCurrentIndex(form.GridIndexOfCell(vrk::ColEloRating, 1));
    // Delivers what closing the edit may have queued, so that the boxes are recorded before they
    // are compared.
    QCoreApplication::processEvents();
    QCOMPARE(form.EngineTable.Cell(vrk::ColEngine, 3), name);
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Error), errors);
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Message), messages);
    // The grid must show the same name as the table, also after a refusal has put the old one
    // back.
    QCOMPARE(form.StringGrid2->model()->data(form.GridIndexOfCell(vrk::ColEngine, 3)).toString(),
             name);
}

void TestWindow::guard_errorShownAsPlainTextAndWindowStaysUsable_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("message");
    QTest::newRow("std::exception with markup")
        << true << QStringLiteral("<b>cannot open</b> \"x & y.txt\"");
    // An exception that is no std::exception carries no text. It must still be caught and lead to
    // one box, with an empty message.
    QTest::newRow("error without message") << false << QString();
}

void TestWindow::guard_errorShownAsPlainTextAndWindowStaysUsable()
{
    QFETCH(bool, standard);
    QFETCH(QString, message);
    WindowFixture fixture;
    TForm1 &form = fixture.Show();
    form.RunGuarded([&] {
        if (standard)
            throw std::runtime_error(message.toStdString());
        throw 42;
    });
    // The message reaches the dialogs unchanged, with its angle brackets and ampersand. For the
    // thrown int the list holds one empty text, which is not the same as an empty list.
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Error), QStringList{message});
    QVERIFY(form.isVisible());
    bool ran = false;
    // The guard must work again after an error. If it had stayed locked, this second function
    // would not run.
    form.RunGuarded([&] { ran = true; });
    QVERIFY(ran);
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Error).size(), 1);
}

void TestWindow::exit_whilePumping_abortsWithoutSavingAndCloses_data()
{
    QTest::addColumn<bool>("exitButton");
    QTest::newRow("Exit button") << true;
    QTest::newRow("close button") << false;
}

// Leaving during a long operation must end it at its next pump call, close the window and keep the
// half-changed table out of the store. The function can only be left early by an exception thrown
// from ProcessPendingEvents, which RunGuarded takes without showing an error.
void TestWindow::exit_whilePumping_abortsWithoutSavingAndCloses()
{
    QFETCH(bool, exitButton);
    WindowFixture fixture;
    fixture.WriteStore(WindowFixture::StoreLine(1, "Crafty"));
    TForm1 &form = fixture.Show();
    const QByteArray before = fixture.ReadStore();
    bool finished = false;
    int rounds = 0;
    form.RunGuarded([&] {
        form.Busy = true;
        // A change that exists in memory only. If anything saved on the way out, 9999 would turn
        // up in the store.
        form.EngineTable.SetCell(2, 1, QStringLiteral("9999"));
        // Queued, so the click or close is delivered by the pump in the middle of the loop and not
        // before the loop begins.
        if (exitButton)
            QMetaObject::invokeMethod(form.Button1, &QPushButton::click, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        // The 5 seconds are only a limit for the failing case. When the exit works, the loop ends
        // at the pump call that delivers the event.
        while (clock.elapsed() < 5000) {
            ++rounds;
            form.ProcessPendingEvents();
        }
        // Reached only if the exit did not stop the loop; the save after it would then also change
        // the store.
        finished = true;
        form.SaveTable();
    });
    QVERIFY(!finished);
    QVERIFY(form.ExitRequested());
    QVERIFY(rounds > 0);
    // The window may close a little after the guard has returned, so the check is repeated for a
    // while before it fails.
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(fixture.ReadStore(), before);
    QVERIFY(fixture.dialogs->calls.empty());
}

void TestWindow::exit_duringStartUpLoad_leavesStoreAsItWas()
{
    WindowFixture fixture;
    // Unsorted: the start-up save would rewrite it.
    const QByteArray stored =
        WindowFixture::StoreLine(4, "Zeta") + WindowFixture::StoreLine(9, "alpha");
    fixture.WriteStore(stored);
    TForm1 &form = fixture.Create();
    form.ScaledToScreen = true;
    // The close arrives while the load pumps.
    QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
    // The load runs inside show and pumps events, so the queued close arrives there. By the time
    // show returns, the exit has been requested and the start-up save must not have happened.
    form.show();
    QVERIFY(form.ExitRequested());
    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(fixture.ReadStore(), stored);
    QVERIFY(fixture.dialogs->calls.empty());
}

void TestWindow::pump_processesEventsAtMostEvery20ms()
{
    WindowFixture fixture;
    TForm1 &form = fixture.Show();
    int delivered = 0;
    int calls = 0;
    bool posted = false;
    QElapsedTimer clock;
    form.RunGuarded([&] {
        clock.start();
        while (clock.elapsed() < 200) {
            // At most one callback is waiting at a time, and it is posted again only after
            // delivery. Each pump that handles events therefore adds 1 to delivered, however often
            // the loop turns.
            if (!posted) {
                posted = true;
                QMetaObject::invokeMethod(
                    &form,
                    [&] {
                        posted = false;
                        ++delivered;
                    },
                    Qt::QueuedConnection);
            }
            // Called without a pause, so most calls fall inside the 20 ms interval and have to
            // return without handling events.
            form.WindowPump();
            ++calls;
        }
    });
    // Pending events are handled during the loop, but not on every call: at most once per
    // 20 ms, so at most 11 times in 200 ms.
    QVERIFY2(delivered >= 2, qPrintable(QString::number(delivered)));
    // 200 ms hold ten intervals of 20 ms, and one more delivery is possible at the very start,
    // which gives 11.
    QVERIFY2(delivered <= 11, qPrintable(QString::number(delivered)));
    QVERIFY(calls > delivered);
}

void TestWindow::realDialogs_questionHasNoIconAndNoAsDefault_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter takes the default") << QStringLiteral("enter") << false;
    QTest::newRow("Escape") << QStringLiteral("escape") << false;
    QTest::newRow("Yes clicked") << QStringLiteral("yes") << true;
}

void TestWindow::realDialogs_questionHasNoIconAndNoAsDefault()
{
    QFETCH(QString, action);
    QFETCH(bool, answer);
    QString title;
    QString text;
    // Starts with a value other than the expected NoIcon, so the check fails if the box was not
    // looked at.
    QMessageBox::Icon icon = QMessageBox::Critical;
    bool noIsDefault = false;
    // AskYesNo blocks until it is answered, so the timer is set first and fires inside the box's
    // event loop. The local variables taken by reference are still alive then.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Everything is copied before the key or click below, because the box may be gone once it
        // has been answered.
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        // No is the default, so pressing Enter without reading cannot confirm a deletion.
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        if (action == QStringLiteral("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (action == QStringLiteral("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(QMessageBox::Yes)->click();
    });
    vrk::ui::QtDialogs dialogs;
    QCOMPARE(dialogs.AskYesNo(nullptr, QStringLiteral("Confirmation"),
                              QStringLiteral("Delete <b>x</b> ?")),
             answer);
    QCOMPARE(title, QStringLiteral("Confirmation"));
    // The text comes back with its tags in place, so nothing was removed or escaped on the way to
    // the box.
    QCOMPARE(text, QStringLiteral("Delete <b>x</b> ?"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QVERIFY(noIsDefault);
}

void TestWindow::realDialogs_openFileTakesTheOptions_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("shown");
    QTest::newRow("result files") << QStringLiteral("VRK Result Files (*.txt)")
                                  << QStringLiteral("VRK Result Files (*.txt)");
    // Every file, also one without a dot in its name.
    QTest::newRow("any file") << QStringLiteral("Extra VRK_Tool.ini (*.*)")
                              << QStringLiteral("Extra VRK_Tool.ini (*)");
}

void TestWindow::realDialogs_openFileTakesTheOptions()
{
    QFETCH(QString, filter);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    QStringList filters;
    QString folder;
    // Differs from the expected ExistingFile, which shows that the value was really read from the
    // dialog.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Read while the dialog is still open; the reject at the end lets OpenFile return an empty
        // name.
        filters = dialog->nameFilters();
        folder = dialog->directory().absolutePath();
        mode = dialog->fileMode();
        dialog->reject();
    });
    vrk::ui::OpenFileOptions options;
    options.filter = filter;
    options.defaultSuffix = QStringLiteral("txt");
    options.initialFolder = dir.path();
    // This option is what turns into the ExistingFile mode checked below, where the user cannot
    // enter the name of a new file.
    options.mustExist = true;
    vrk::ui::QtDialogs dialogs;
    QCOMPARE(dialogs.OpenFile(nullptr, options), QString()); // cancelled
    // The pattern *.* would leave out names without a dot, so it is shown as * alone. A pattern
    // such as *.txt goes through unchanged.
    QCOMPARE(filters, QStringList{shown});
    QCOMPARE(folder, QDir(dir.path()).absolutePath());
    QCOMPARE(mode, QFileDialog::ExistingFile);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
