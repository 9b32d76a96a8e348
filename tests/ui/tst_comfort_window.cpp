// The window's comforts: sorting and finding in the engine grid, progress, status texts,
// drops, several EPD files per browse, export and copy.
#include "WindowFixture.h"
#include "core/EngineCsv.h"
#include "support/TestFiles.h"
#include "support/VrkProcess.h"
#include "ui/DropTarget.h"
#include "ui/StatusTexts.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <functional>
#include <vector>

using namespace vrk;
using namespace vrk::test;
using Kind = vrk::ui::ScriptedDialogs::Kind;

namespace {

// Alpha 900, Beta 2800, Delta (no rating), Gamma 10000: loaded in name order.
QByteArray FourEngines()
{
    // The numbers and the order in the file are jumbled on purpose of the load: after it the table
    // rows are Alpha 1, Beta 2, Delta 3 and Gamma 4, and the tests below address the engines by
    // these row numbers.
    return WindowFixture::StoreLine(1, "Gamma", "10000") +
           WindowFixture::StoreLine(2, "Alpha", "900") +
           WindowFixture::StoreLine(3, "Beta", "2800") + WindowFixture::StoreLine(4, "Delta");
}

// Twenty lines in all: two for the head and six for each of three sections. Beta is already in
// FourEngines and Omega is not, so an import has to fill a known row as well as add a new one.
const QByteArray ResultFile = "[MaxValues]\r\nnEngines=2\r\n"
                              "[Engine0001.Epd0000001]\r\nEngine=Beta\r\nEPD=VRK01.epd\r\n"
                              "Score=3/10\r\nPts=30/100\r\nTimeNeeded=5/60\r\n"
                              "[Engine0002.Epd0000001]\r\nEngine=Omega\r\nEPD=VRK01.epd\r\n"
                              "Score=4/10\r\nPts=40/100\r\nTimeNeeded=5/60\r\n"
                              "[Engine0002.Epd0000002]\r\nEngine=Omega\r\nEPD=VRK02.epd\r\n"
                              "Score=4/10\r\nPts=40/100\r\nTimeNeeded=5/60\r\n";

// The engine names in the order the grid shows its rows, up to the first row without one.
QStringList ShownNames(const TForm1 &form)
{
    // Model column 0 is table column 1, the name. Reading stops at the first blank name, so if a
    // sort moved blank rows above the engines the list would come out too short and the comparison
    // would fail.
    QStringList names;
    const QAbstractItemModel *model = form.StringGrid2->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString name = model->index(r, 0).data().toString();
        if (name.isEmpty())
            break;
        names << name;
    }
    return names;
}

// Takes a table column and clicks the matching header section, which is one lower because the
// model leaves out table column 0. ColEloRating is 2, so section 1 is clicked.
void ClickHeader(TForm1 &form, int tableColumn)
{
    QHeaderView *header = form.StringGrid2->horizontalHeader();
    const int section = tableColumn - 1;
    // The position is relative to the viewport and so includes any scrolling. The middle of the
    // section keeps clear of its edges, where a press would start resizing the column instead of
    // sorting: a section at 100 that is 60 wide is clicked at 130.
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Creates a file in the fixture's temporary folder and returns its full path, or an empty string
// when writing failed. QFile creates no folders, so a name such as "in/r.txt" needs its folder
// made first.
QString Write(const WindowFixture &w, const QString &name, const QByteArray &bytes)
{
    const QString path = w.dir.filePath(name);
    return WriteFileBytes(path, bytes) ? path : QString();
}

// Drags the files over `target` and drops them there; true when the target took the drop.
bool Drop(QWidget *target, const QStringList &paths)
{
    // Both events only point to this object, so it has to outlive them and the queued work that
    // processEvents() runs below.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A target that turns the drag away at the enter event gets no drop event, just as in a real
    // drag. The result is then false before any file is looked at.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QCoreApplication::processEvents(); // the drop's work runs once the drag has returned
    return drop.isAccepted();
}

// A minimal RFC 4180 reader: fields, quoted fields with doubled quotes, CR LF records.
QList<QStringList> ParseCsv(const QString &text)
{
    // Walks the text once with a single state, inside or outside quotes. A record is stored only
    // at its CR LF, so text after the last CR LF is not returned and an empty text gives no
    // records. A lone CR or LF outside quotes becomes part of the field.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one, or the first half of a
            // pair would end the field. The field "Komodo, ""14""" in its outer quotes keeps its
            // comma and comes out as Komodo, "14".
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

// A paint device that keeps the texts painted on it: what a widget shows, elided or not.
class PaintedTexts final : public QPaintDevice
{
public:
    // The engine below holds a reference to this list, so the texts collect here in the order they
    // are painted, and nothing clears them between two paintings.
    QStringList texts;
    QPaintEngine *paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // Describes a surface of 4000 by 4000 pixels at 96 dpi without pixel scaling, far larger
        // than the menu that is painted on it, so the edge of the device cuts nothing off.
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same scale to get the fractional pixel ratio, so
            // returning the scale itself means a ratio of exactly 1, in line with the case above.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine final : public QPaintEngine
    {
    public:
        explicit Engine(QStringList &texts) : texts_(texts) {}
        // QPainter becomes active only when this returns true; with false nothing would be painted
        // and the list of texts would stay empty.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        // Pixmaps and polygons are swallowed, so frames, icons and backgrounds leave no trace and
        // text items alone are recorded.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            texts_ << item.text();
        }
        Type type() const override { return User; }

    private:
        QStringList &texts_;
    };
    // Mutable because paintEngine() is const but has to hand out a pointer through which the
    // painter changes the engine.
    mutable Engine engine_{texts};
};

} // namespace

// Each test builds its own WindowFixture where it needs a window, so no store, form or queued
// dialog answer passes from one test to the next. Qt Test calls a slot ending in _data first and
// then runs the test of the same name once for each row it added. The slots run in the order they
// are declared.
class TestComfortWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sort_headerClicksCycleUpDownAndStoreOrder();
    void sortedAndFiltered_editsLandInTheTableCell();
    void sort_savesStoreOrderAndFollowsOperations();
    void filter_hidesRowsAndDeletesNothingUnseen();
    void headers_tooltipsNameSubColumns();
    void progress_reachesMaximumAndHides_data();
    void progress_reachesMaximumAndHides();
    void drop_importsMergesOrRefuses_data();
    void drop_importsMergesOrRefuses();
    void drop_epdFilesJoinInOrderAndWrongOnesAreNamed();
    void drop_refusedWhileBusy();
    void browseEpd_multipleSelectionInOrderWithoutDuplicates();
    void browse_reopensWhereItLastFoundAFile_data();
    void browse_reopensWhereItLastFoundAFile();
    void openFolder_opensTheDataFolderOrSaysWhy_data();
    void openFolder_opensTheDataFolderOrSaysWhy();
    void exportCsv_sameBytesAsVrkShowAndParses();
    void copy_selectedCellsAsTabSeparatedText();
    void epdTabs_tooltipsCountLines();
    void folderInWords_homeAsTilde();
    void highDpi_scrollBarsAndDialogsFollowTheScale();
    void keyboard_shortcutsAndMnemonics_data();
    void keyboard_shortcutsAndMnemonics();
    void mnemonics_oneLetterOfItsOwnPerButton();
};

// Three clicks on one header go through ascending, descending and back to the store order. The
// expected lists tell a sorted view from an unsorted one because no rating order equals the name
// order.
void TestComfortWindow::sort_headerClicksCycleUpDownAndStoreOrder()
{
    WindowFixture w;
    w.WriteStore(FourEngines());
    TForm1 &form = w.Show();
    const QStringList store = {"Alpha", "Beta", "Delta", "Gamma"};
    QCOMPARE(ShownNames(form), store);
    // Numbers as numbers (900 < 2800 < 10000); Delta without a rating stays below both ways.
    ClickHeader(form, ColEloRating);
    // Compared as text, "10000" would come before "2800" and "900" and Gamma would lead, so this
    // order also proves that the ratings are compared by value.
    QCOMPARE(ShownNames(form), (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
    ClickHeader(form, ColEloRating);
    QCOMPARE(ShownNames(form), (QStringList{"Gamma", "Beta", "Alpha", "Delta"}));
    ClickHeader(form, ColEloRating);
    QCOMPARE(ShownNames(form), store);
    // Names sort as a person reads them.
    ClickHeader(form, ColEngine);
    // The first click on the name column gives ascending names, which look just like the store
    // order. Only the second, descending click shows that the column is really sorted.
    ClickHeader(form, ColEngine);
    QCOMPARE(ShownNames(form), (QStringList{"Gamma", "Delta", "Beta", "Alpha"}));
    // The row numbers stay the table's own.
    QCOMPARE(form.StringGrid2->model()->headerData(0, Qt::Vertical).toString(),
             QStringLiteral("4"));
}

// View rows and table rows differ here because the grid is both sorted and filtered. Each step
// changes something through the view and then checks the table row it should have reached.
void TestComfortWindow::sortedAndFiltered_editsLandInTheTableCell()
{
    WindowFixture w;
    w.WriteStore(FourEngines());
    TForm1 &form = w.Show();
    ClickHeader(form, ColEloRating);
    ClickHeader(form, ColEloRating);             // Gamma, Beta, Alpha, Delta
    form.FindEdit->setText(QStringLiteral("a")); // Gamma, Beta, Alpha, Delta all hold an "a"
    // The name is stored as "Alpha", so finding it by "ALPH" also shows that the search ignores
    // case.
    form.FindEdit->setText(QStringLiteral("ALPH"));
    QCOMPARE(ShownNames(form), QStringList{"Alpha"});

    // Typed into the one row shown: the cell of Alpha's table row (1) changes.
    const QModelIndex cell = form.StringGrid2->model()->index(0, ColEloRating - 1);
    form.StringGrid2->setCurrentIndex(cell);
    form.StringGrid2->edit(cell);
    // The grid creates its cell editor only when edit() is called, so the search comes after it.
    // The check below makes sure that the line edit found is not the search box.
    auto *editor = form.StringGrid2->findChild<QLineEdit *>(QString(), Qt::FindChildrenRecursively);
    QVERIFY(editor && editor != form.FindEdit);
    // Selecting the old rating first makes the typed digits replace "900" instead of joining it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("2950"));
    // No Enter was sent and the editor is still open, so the table has to receive the text while
    // it is being typed.
    QCOMPARE(form.EngineTable.Cell(ColEloRating, 1), QStringLiteral("2950"));
    QCOMPARE(form.SelectedRow(), 1);

    form.FindEdit->clear();
    // The filter is cleared first because a hidden row has no place in the view. Gamma leads the
    // descending order with 10000 even after Alpha was raised to 2950, so table row 4 is view row
    // 0.
    form.StringGrid2->setCurrentIndex(form.GridIndexOfCell(ColEngine, 4)); // Gamma, shown first
    QCOMPARE(form.StringGrid2->currentIndex().row(), 0);
    QVERIFY(form.StringGrid2->model()->setData(form.StringGrid2->currentIndex(),
                                               QStringLiteral("Gamma 2")));
    QCOMPARE(form.EngineTable.Cell(ColEngine, 4), QStringLiteral("Gamma 2"));
    // Beta and Delta must keep their names: a write that mixed up view and table rows could have
    // landed on one of them.
    for (int row : {2, 3})
        QCOMPARE(form.EngineTable.Cell(ColEngine, row),
                 row == 2 ? QStringLiteral("Beta") : QStringLiteral("Delta"));
    // Delete Engine Data takes the table row of the selected cell, wherever it is shown.
    w.dialogs->answers.push_back(true);
    // The scripted answer has to be queued before this call, because the question is asked and
    // answered inside it.
    form.Button9Click();
    QCOMPARE(w.dialogs->CallsOf(Kind::Question).at(0).text,
             QStringLiteral("Do you really want to delete all data of Gamma 2 ?"));
    // Gamma is view row 0 and table row 4. If the view's first row were taken for the table's
    // first engine, Alpha in row 1 would be gone instead, which the next check rules out.
    QVERIFY(!form.EngineTable.IsEngineRow(4));
    QVERIFY(form.EngineTable.IsEngineRow(1));
}

void TestComfortWindow::sort_savesStoreOrderAndFollowsOperations()
{
    WindowFixture w;
    w.WriteStore(FourEngines());
    TForm1 &form = w.Show();
    // Read after the window has loaded the store, so the comparison below is between two states of
    // the same session and not with the bytes the test wrote itself.
    const QByteArray saved = w.ReadStore();
    ClickHeader(form, ColEloRating);
    // Saves while the view is sorted by rating. The order on screen must not reach the file.
    QVERIFY(form.SaveTable());
    QCOMPARE(w.ReadStore(), saved);
    // An operation's writes re-sort the view when it ends; typing alone moves no row.
    QVERIFY(form.StringGrid2->model()->setData(form.GridIndexOfCell(ColEloRating, 1),
                                               QStringLiteral("99999")));
    // Alpha now holds 99999 and would belong below Gamma in ascending order, but it stays on top:
    // a row that jumped away during typing would take the cursor with it.
    QCOMPARE(ShownNames(form), (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
    // RunGuarded stands for an operation. When it ends the view sorts again with both changes:
    // Beta 1, Gamma 10000, Alpha 99999, and Delta without a rating last.
    form.RunGuarded([&] { form.EngineTable.SetCell(ColEloRating, 2, QStringLiteral("1")); });
    QCOMPARE(ShownNames(form), (QStringList{"Beta", "Gamma", "Alpha", "Delta"}));
}

void TestComfortWindow::filter_hidesRowsAndDeletesNothingUnseen()
{
    WindowFixture w;
    w.WriteStore(FourEngines());
    TForm1 &form = w.Show();
    // Beta is selected before the filter is set, so the test covers a selection that disappears
    // from view and not merely a window without one.
    form.SelectCell(ColEloRating, 2);
    form.FindEdit->setText(QStringLiteral("  zzz "));
    QCOMPARE(form.StringGrid2->model()->rowCount(), 0);
    // Row 0 of the table is its heading, so 0 here means that no engine is selected.
    QCOMPARE(form.SelectedRow(), 0);
    // With a "yes" waiting, a question asked by mistake would be confirmed and Beta really
    // deleted, so both checks below would notice it.
    w.dialogs->answers.push_back(true);
    form.Button9Click();
    QVERIFY(w.dialogs->calls.empty());
    QCOMPARE(form.EngineTable.Cell(ColEngine, 2), QStringLiteral("Beta"));
    form.FindEdit->clear();
    // The model shows each table row except the heading row 0, hence one row less than the table
    // has.
    QCOMPARE(form.StringGrid2->model()->rowCount(), form.EngineTable.RowCount() - 1);
}

void TestComfortWindow::headers_tooltipsNameSubColumns()
{
    WindowFixture w;
    TForm1 &form = w.Show();
    const QAbstractItemModel *model = form.StringGrid2->model();
    const auto tip = [model](int tableColumn) {
        return model->headerData(tableColumn - 1, Qt::Horizontal, Qt::ToolTipRole).toString();
    };
    // From table column 9 on, each suite takes six columns in this order. Column 308 gives (308 -
    // 9) / 6 = 49 with remainder 5, that is the sixth column of suite 50.
    QCOMPARE(tip(9), QStringLiteral("VRK01: Best Moves"));
    QCOMPARE(tip(10), QStringLiteral("VRK01: Positions"));
    QCOMPARE(tip(11), QStringLiteral("VRK01: Score"));
    QCOMPARE(tip(12), QStringLiteral("VRK01: Max Score"));
    QCOMPARE(tip(13), QStringLiteral("VRK01: Rated Time"));
    QCOMPARE(tip(14), QStringLiteral("VRK01: Time"));
    QCOMPARE(tip(308), QStringLiteral("VRK50: Time"));
    QCOMPARE(tip(2), QStringLiteral("Elo Rating: the known rating you type in (see CCRL)"));
    // The header text itself stays as it was.
    QCOMPARE(model->headerData(8, Qt::Horizontal).toString(), QStringLiteral("VRK01"));
}

void TestComfortWindow::progress_reachesMaximumAndHides_data()
{
    // The operation names a branch in the test, and its final else stands for "classify". The
    // status is compared word for word with the label after the operation.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("status"); // %1: the data folder in words
    QTest::newRow("import") << "import"
                            << "imported 3 sections of 2 engines";
    // The extra store holds a single line with Omega and 2500, so the two filled cells are the
    // name and the rating.
    QTest::newRow("merge") << "merge"
                           << "merged 1 line: 1 new engine, 2 cells filled";
    // The fixture's 10000 is no plausible rating: the estimation points it out.
    QTest::newRow("estimate") << "estimate"
                              << "Check Elo Rating of Gamma (10000)";
    // Only Beta gets a complete suite in the test's store, hence one report although four engines
    // are loaded.
    QTest::newRow("separate reports") << "separate"
                                      << "finished: 1 report in %1";
    QTest::newRow("compound report") << "compound"
                                     << "finished: VRK_Tool.html in %1";
    // The three positions name the moves Nb3, Nc2 and a4: two by a knight and one by a pawn.
    QTest::newRow("classification")
        << "classify"
        << "finished ! King 0, Queen 0, Rook 0, Bishop 0, Knight 2, Pawn 1 in %1";
}

// Runs one operation through its button and watches the progress bar on the way. The bar must be
// hidden before, show its steps while visible, reach its maximum, and be hidden again with the
// value still at the maximum.
void TestComfortWindow::progress_reachesMaximumAndHides()
{
    QFETCH(QString, operation);
    QFETCH(QString, status);
    WindowFixture w;
    // After the rating come six empty fields, so the inserted values fill columns 9 to 14: 3 of 10
    // best moves, 30 of 100 points and the times 5 and 60 for VRK01.
    QByteArray store = FourEngines();
    // Beta holds one complete suite, so it gets a report.
    store.replace("Beta;2800;", "Beta;2800;;;;;;;3;10;30;100;5;60;");
    store.replace(";\r\nDelta", "\r\nDelta");
    w.WriteStore(store);
    TForm1 &form = w.Show();
    QVERIFY(form.EngineTable.IsEngineRow(4));
    QVERIFY(form.ProgressBar1->isHidden());
    QVERIFY(form.OpenFolderButton->isVisible());

    // Counts only value changes made while the bar could be seen; a bar that filled up before it
    // was shown would leave this at 0.
    int shownValues = 0;
    // Starts below any value of the bar, so that a reported 0 also counts as seen.
    int maximumSeen = -1;
    connect(form.ProgressBar1, &QProgressBar::valueChanged, &form, [&](int value) {
        if (form.ProgressBar1->isVisible())
            ++shownValues;
        maximumSeen = std::max(maximumSeen, value);
    });
    QLabel *label = form.Label15;
    if (operation == "import") {
        // The file is queued before the click because the dialog takes its answer during the
        // click.
        w.dialogs->files.push_back(Write(w, QStringLiteral("r.txt"), ResultFile));
        form.Button2->click();
    } else if (operation == "merge") {
        w.dialogs->files.push_back(
            Write(w, QStringLiteral("extra.ini"), WindowFixture::StoreLine(1, "Omega", "2500")));
        form.Button3->click();
    } else if (operation == "estimate") {
        // Alpha, Beta and Delta get best moves 100, 200, 300 and scores 1001, 2004, 3009. Gamma in
        // row 4 gets neither, yet its rating is the one the status points out.
        for (int row = 1; row <= 3; ++row) {
            form.EngineTable.SetCell(ColBestMoves, row, QString::number(100 * row));
            form.EngineTable.SetCell(ColVrkScore, row, QString::number(1000 * row + row * row));
        }
        form.Button5->click();
    } else if (operation == "separate") {
        form.Button4->click();
    } else if (operation == "compound") {
        form.Button10->click();
    } else {
        w.dialogs->files.push_back(Write(w, QStringLiteral("a.epd"),
                                         "8/8/8/8/8/8/8/N6K w - - bm Nb3;\r\n"
                                         "8/8/8/8/8/8/8/N6K w - - bm Nc2;\r\n"
                                         "8/8/8/8/8/8/P7/7K w - - bm a4;\r\n"));
        // The first button adds the queued file to the input list and the second sorts its lines
        // by piece. This page reports in a label of its own, so the label to check changes too.
        form.Button6->click();
        form.Button7->click();
        label = form.Label4;
    }
    QVERIFY(w.dialogs->TextsOf(Kind::Error).isEmpty());
    QVERIFY(shownValues > 0);
    QCOMPARE(maximumSeen, form.ProgressBar1->maximum());
    QCOMPARE(form.ProgressBar1->value(), form.ProgressBar1->maximum());
    QVERIFY(form.ProgressBar1->isHidden());
    QVERIFY(form.OpenFolderButton->isVisible());
    // A status without %1 comes back unchanged from arg(), which merely prints a warning, so one
    // comparison serves all rows.
    QCOMPARE(label->text(), status.arg(ui::FolderInWords(w.dir.path())));
}

void TestComfortWindow::drop_importsMergesOrRefuses_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // empty: the file was taken
    // The same store line is right on the extra field and wrong on the page, and ResultFile the
    // other way round. The outcome therefore depends on where a file is dropped as well as on its
    // content.
    const QByteArray store = WindowFixture::StoreLine(1, "Omega", "2500");
    QTest::newRow("result file on the page") << "page"
                                             << "r.txt" << ResultFile << "";
    QTest::newRow("result file on its field") << "result field"
                                              << "r.txt" << ResultFile << "";
    QTest::newRow("store on the extra field") << "extra field"
                                              << "more.ini" << store << "";
    QTest::newRow("EPD file on the page")
        << "page"
        << "VRK01.epd" << QByteArray("8/8 w - - bm Nb3;\r\n")
        << "VRK01.epd is an EPD file, not a VRK result file. EPD files are dropped on the \"EPD "
           "Classification\" page.";
    QTest::newRow("store on the page")
        << "page"
        << "more.ini" << store
        << "more.ini is not a VRK result file but a store of engines. An extra VRK_Tool.ini is "
           "dropped on the \"Extra VRK_Tool.ini\" field.";
    QTest::newRow("INI without engine count on the page")
        << "page"
        << "other.txt" << QByteArray("[Other]\r\nx=1\r\n")
        << "other.txt is not a VRK result file: its [MaxValues] section has no \"nEngines\".";
    QTest::newRow("result file on the extra field")
        << "extra field"
        << "r.txt" << ResultFile
        << "r.txt is not a VRK_Tool.ini: it holds INI sections, as a result file does. Result "
           "files are dropped on the page, not on the \"Extra VRK_Tool.ini\" field.";
    QTest::newRow("text on the extra field")
        << "extra field"
        << "notes.txt" << QByteArray("just words\r\n")
        << "notes.txt is not a VRK_Tool.ini: its first line holds no \";\"-ended fields.";
}

// Drops one file on one widget and follows either of two paths: a refused file gives exactly one
// message and changes nothing, an accepted one is processed as if it had been chosen with the
// browse button.
void TestComfortWindow::drop_importsMergesOrRefuses()
{
    QFETCH(QString, target);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    WindowFixture w;
    w.WriteStore(FourEngines());
    TForm1 &form = w.Show();
    const QByteArray before = w.ReadStore();
    const QString path = Write(w, file, bytes);
    // The casts give the three branches one common pointer type, without which the conditional
    // expression would not compile. Any target other than the first two means the extra field.
    QWidget *widget = target == "page"           ? static_cast<QWidget *>(form.TabSheet1)
                      : target == "result field" ? static_cast<QWidget *>(form.Edit1)
                                                 : static_cast<QWidget *>(form.Edit2);
    // True for refused files as well: the widget takes the drop first, and the content is judged
    // afterwards and answered with a message.
    QVERIFY(Drop(widget, {path}));
    if (!message.isEmpty()) {
        QCOMPARE(w.dialogs->TextsOf(Kind::Message), QStringList{message});
        QCOMPARE(w.ReadStore(), before);
        QVERIFY(form.Edit1->text().isEmpty());
        QVERIFY(form.Edit2->text().isEmpty());
        return;
    }
    QVERIFY(w.dialogs->TextsOf(Kind::Error).isEmpty());
    QVERIFY(w.dialogs->CallsOf(Kind::OpenFile).empty()); // no dialog: the drop named the file
    if (target == "extra field") {
        QCOMPARE(form.Edit2->text(), QDir::toNativeSeparators(path));
        // The four engines fill rows 1 to 4, so the merged Omega lands in row 5.
        QCOMPARE(form.EngineTable.Cell(ColEngine, 5), QStringLiteral("Omega"));
        QCOMPARE(w.dialogs->TextsOf(Kind::Message),
                 QStringList{QStringLiteral("You need to close and restart VRK_Tool.exe")});
    } else {
        QCOMPARE(form.Edit1->text(), QDir::toNativeSeparators(path));
        // The list box shows the result file line by line, and ResultFile has 20 lines.
        QCOMPARE(form.ListBox9->model()->rowCount(), 20);
        // Beta is table row 2, and its section says Score=3/10, whose first number is the count of
        // best moves.
        QCOMPARE(form.EngineTable.Cell(SuiteColumn(1, SuiteBestMoves), 2), QStringLiteral("3"));
        QCOMPARE(form.Label15->text(), QStringLiteral("imported 3 sections of 2 engines"));
    }
    QVERIFY(w.ReadStore() != before);
}

void TestComfortWindow::drop_epdFilesJoinInOrderAndWrongOnesAreNamed()
{
    WindowFixture w;
    TForm1 &form = w.Show();
    const QString a = Write(w, QStringLiteral("b.epd"), "x bm Nb3;\r\n");
    const QString b = Write(w, QStringLiteral("A.EPD"), "x bm Nb3;\r\n");
    const QString text = Write(w, QStringLiteral("notes.txt"), "x\r\n");
    // Four paths are dropped and two join the list: the text file is left out and named, and the
    // second b.epd is a duplicate. "A.EPD" shows that the ending may be in capitals, and its place
    // after b.epd that the drop order is kept and not sorted.
    QVERIFY(Drop(form.TabSheet3, {a, text, b, a}));
    QCOMPARE(form.EpdState.InputCount(), 2);
    QCOMPARE(form.ListBox1->model()->index(0, 0).data().toString(), a);
    QCOMPARE(form.ListBox1->model()->index(1, 0).data().toString(), b);
    QCOMPARE(w.dialogs->TextsOf(Kind::Message),
             QStringList{QStringLiteral("Only EPD files (*.epd) join the list of input EPD files. "
                                        "Not added: notes.txt")});
}

void TestComfortWindow::drop_refusedWhileBusy()
{
    WindowFixture w;
    TForm1 &form = w.Show();
    const QString path = Write(w, QStringLiteral("r.txt"), ResultFile);
    // Set by hand in place of a running operation. Each of the three targets must then turn the
    // drag away, and the empty list of dialog calls below shows that this happens without a
    // message.
    form.Busy = true;
    for (QWidget *target :
         {static_cast<QWidget *>(form.TabSheet1), static_cast<QWidget *>(form.Edit2),
          static_cast<QWidget *>(form.TabSheet3)})
        QVERIFY(!Drop(target, {path}));
    form.Busy = false;
    QVERIFY(form.Edit1->text().isEmpty());
    QVERIFY(w.dialogs->calls.empty());
}

void TestComfortWindow::browseEpd_multipleSelectionInOrderWithoutDuplicates()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    QVERIFY(QDir(w.dir.path()).mkdir(QStringLiteral("suites")));
    const QString c = Write(w, QStringLiteral("suites/VRK03.epd"), "x bm Nb3;\r\n");
    const QString a = Write(w, QStringLiteral("suites/VRK01.epd"), "x bm Nb3;\r\n");
    const QString b = Write(w, QStringLiteral("VRK02.epd"), "x bm Nb3;\r\n");
    // The third path is the first one in capitals and must count as the same file. The second
    // selection repeats one file of the first, so duplicates are tested both within one use and
    // across two.
    w.dialogs->fileLists.push_back({c, a, c.toUpper()});
    w.dialogs->fileLists.push_back({b, a});
    form.Button6Click();
    form.Button6Click();
    QStringList listed;
    for (int r = 0; r < form.ListBox1->model()->rowCount(); ++r)
        listed << form.ListBox1->model()->index(r, 0).data().toString();
    // The order is that of the selections, not of the names: VRK03, VRK01, then VRK02 from the
    // second use.
    QCOMPARE(listed, (QStringList{c, a, b}));
    // Each use sets the described options; the second starts where the first found its files.
    const auto opened = w.dialogs->CallsOf(Kind::OpenFiles);
    QCOMPARE(opened.size(), std::size_t(2));
    QVERIFY(opened[0].options.initialFolder.isEmpty());
    QCOMPARE(opened[1].options.initialFolder, w.dir.filePath(QStringLiteral("suites")));
    QCOMPARE(opened[1].options.filter, QStringLiteral("Epd Files (*.epd)"));
}

void TestComfortWindow::browse_reopensWhereItLastFoundAFile_data()
{
    QTest::addColumn<QString>("field"); // the "Browse ..." beside "result" or "extra"
    QTest::newRow("VRK Result File") << "result";
    QTest::newRow("Extra VRK_Tool.ini") << "extra";
}

void TestComfortWindow::browse_reopensWhereItLastFoundAFile()
{
    QFETCH(QString, field);
    WindowFixture w;
    TForm1 &form = w.Show();
    QVERIFY(QDir(w.dir.path()).mkdir(QStringLiteral("in")));
    const bool result = field == "result";
    QPushButton *browse = result ? form.Button2 : form.Button3;
    QPushButton *other = result ? form.Button3 : form.Button2;
    // Only one file is queued, for the first click. The three later dialogs find no answer waiting
    // and end as cancelled.
    w.dialogs->files.push_back(
        result ? Write(w, QStringLiteral("in/r.txt"), ResultFile)
               : Write(w, QStringLiteral("in/extra.ini"), WindowFixture::StoreLine(1, "Omega")));
    browse->click();
    QVERIFY(w.dialogs->TextsOf(Kind::Error).isEmpty());
    browse->click(); // cancelled: it remembers nothing
    browse->click();
    other->click();
    const auto opened = w.dialogs->CallsOf(Kind::OpenFile);
    QCOMPARE(opened.size(), std::size_t(4));
    // The first use starts in the described folder, later ones where the last file was found;
    // the other field's dialog keeps its own folder.
    QCOMPARE(opened[0].options.initialFolder, QStringLiteral("."));
    QCOMPARE(opened[1].options.initialFolder, w.dir.filePath(QStringLiteral("in")));
    // The third dialog still starts in the folder of the first, so the cancelled second one has
    // not reset it.
    QCOMPARE(opened[2].options.initialFolder, w.dir.filePath(QStringLiteral("in")));
    QCOMPARE(opened[3].options.initialFolder, QStringLiteral("."));
}

void TestComfortWindow::openFolder_opensTheDataFolderOrSaysWhy_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("error"); // %1: the data folder
    QTest::newRow("file manager opens it") << true << QString();
    QTest::newRow("no file manager") << false << "Cannot open the folder %1 in the file manager";
}

void TestComfortWindow::openFolder_opensTheDataFolderOrSaysWhy()
{
    QFETCH(bool, opens);
    QFETCH(QString, error);
    WindowFixture w;
    TForm1 &form = w.Show();
    // Sets what the scripted dialogs report back when asked to open a folder, so no real file
    // manager is started.
    w.dialogs->folderOpens = opens;
    form.OpenFolderButton->click();
    const auto asked = w.dialogs->CallsOf(Kind::OpenFolder);
    QCOMPARE(asked.size(), std::size_t(1));
    // The request carries the folder as the form keeps it, while the error text shows it with the
    // separators of the platform.
    QCOMPARE(asked[0].text, form.DataFolder());
    const QStringList errors = w.dialogs->TextsOf(Kind::Error);
    if (error.isEmpty())
        QVERIFY(errors.isEmpty());
    else
        QCOMPARE(errors, QStringList{error.arg(QDir::toNativeSeparators(form.DataFolder()))});
}

void TestComfortWindow::exportCsv_sameBytesAsVrkShowAndParses()
{
    WindowFixture w;
    // The comma and the quotes in the name force the export to quote and double. Two lines carry
    // the number 1, but the export numbers the rows anew: Komodo comes last by name and gets 5.
    w.WriteStore(WindowFixture::StoreLine(1, "Komodo, \"14\"", "3400") + FourEngines());
    TForm1 &form = w.Show();
    ClickHeader(form, ColEloRating); // the export is the table's, not the view's
    const QString path = w.dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(form.ExportCsv(path));
    const QByteArray bytes = ReadFileBytes(path);
    // Starts the command line program on the same folder, so it reads the store from disk while
    // the window exports its table from memory. Equal bytes mean that both agree on content and
    // format. An exit code of -1 would mean that it did not end normally.
    const VrkRun shown = RunVrk(w.dir.path(), {QStringLiteral("show"), QStringLiteral("--csv")});
    QCOMPARE(shown.exitCode, 0);
    QCOMPARE(bytes, shown.out.toUtf8());
    const QList<QStringList> records = ParseCsv(QString::fromUtf8(bytes));
    // One heading record and five engines. Each must have the full number of columns, even where
    // the cells are empty.
    QCOMPARE(records.size(), 6);
    for (const QStringList &record : records)
        QCOMPARE(record.size(), EngineColumnCount);
    QCOMPARE(records[0].mid(0, 3), (QStringList{"Nr.", "Engine", "Elo Rating"}));
    QCOMPARE(records[5].mid(0, 3), (QStringList{"5", "Komodo, \"14\"", "3400"}));
    QCOMPARE(form.Label15->text(),
             QStringLiteral("exported 5 engines to ") + ui::FolderInWords(path));
}

void TestComfortWindow::copy_selectedCellsAsTabSeparatedText()
{
    WindowFixture w;
    w.WriteStore(FourEngines());
    TForm1 &form = w.Show();
    ClickHeader(form, ColEloRating);
    ClickHeader(form, ColEloRating); // Gamma, Beta, Alpha, Delta
    QAbstractItemModel *model = form.StringGrid2->model();
    form.StringGrid2->selectionModel()->select(
        QItemSelection(model->index(0, 0), model->index(1, 1)),
        QItemSelectionModel::ClearAndSelect);
    // The cells come in the order shown, not in table order, with a tab between cells and a line
    // feed after each row, the last one included. The headings are not copied.
    QCOMPARE(form.SelectedCellsText(), QStringLiteral("Gamma\t10000\nBeta\t2800\n"));
}

void TestComfortWindow::epdTabs_tooltipsCountLines()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    // Three lines for three cases: a king move, a line with two pawn moves that still counts once,
    // and a line without "bm", which is counted under Pawn as well. Hence King 1 and Pawn 2 below.
    w.dialogs->files.push_back(Write(w, QStringLiteral("a.epd"),
                                     "k w - - bm Kb2;\r\nk w - - bm d4 e4;\r\nno operation\r\n"));
    form.Button6Click();
    QCOMPARE(form.EpdTabToolTip(0), QStringLiteral("Input EPD Files: 1 file"));
    form.Button7Click();
    // Classifying moves the file from the input list to the processed one, so tab 0 drops to 0
    // files and tab 7 rises to 1.
    QCOMPARE(form.EpdTabToolTip(0), QStringLiteral("Input EPD Files: 0 files"));
    QCOMPARE(form.EpdTabToolTip(1), QStringLiteral("King: 1 line"));
    QCOMPARE(form.EpdTabToolTip(2), QStringLiteral("Queen: 0 lines"));
    QCOMPARE(form.EpdTabToolTip(6), QStringLiteral("Pawn: 2 lines"));
    QCOMPARE(form.EpdTabToolTip(7), QStringLiteral("Processed EPD Files: 1 file"));
}

void TestComfortWindow::folderInWords_homeAsTilde()
{
    // The home folder at the start of a path becomes "~", also when it is the whole path. A path
    // elsewhere stays as it is, except that a slash at its end is dropped.
    QCOMPARE(ui::FolderInWords(QDir::homePath() + QStringLiteral("/.local/share/VRK_Tool")),
             QDir::toNativeSeparators(QStringLiteral("~/.local/share/VRK_Tool")));
    QCOMPARE(ui::FolderInWords(QDir::homePath()), QStringLiteral("~"));
    QCOMPARE(ui::FolderInWords(QStringLiteral("/opt/vrk/")), QStringLiteral("/opt/vrk"));
}

void TestComfortWindow::highDpi_scrollBarsAndDialogsFollowTheScale()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    // These sizes, the font and the style metrics are taken before scaling, because the font and
    // the style belong to the whole application and change with it.
    const int extent = form.StringGrid2->verticalScrollBar()->sizeHint().width();
    const int dialogFont = QFontInfo(QApplication::font()).pixelSize();
    // What a dialog is made of besides its font: margins, spacing, icons; and the search
    // box's clear button.
    const QStyle::PixelMetric dialogMetrics[] = {
        QStyle::PM_LayoutLeftMargin,        QStyle::PM_LayoutTopMargin,
        QStyle::PM_LayoutHorizontalSpacing, QStyle::PM_LayoutVerticalSpacing,
        QStyle::PM_MessageBoxIconSize,      QStyle::PM_LineEditIconSize,
    };
    std::vector<int> designed;
    for (const auto metric : dialogMetrics)
        designed.push_back(QApplication::style()->pixelMetric(metric));
    form.ScaleToScreen(QSize(3840, 2160)); // 2160:768
    // Marks the scaling as done, so that showing the window does not fit it to the real test
    // screen and undo the factor under test.
    form.ScaledToScreen = true;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The factor is 2.8125. A scroll bar designed 14 pixels wide has to reach at least 14 * 2.8125
    // - 1 = 38.375 pixels; the one pixel is left for rounding.
    const double factor = 2160.0 / 768;
    QVERIFY2(form.StringGrid2->verticalScrollBar()->width() >= extent * factor - 1,
             qPrintable(QString::number(form.StringGrid2->verticalScrollBar()->width())));
    QVERIFY(form.ListBox9->verticalScrollBar()->sizeHint().width() >= extent * factor - 1);
    // QFontInfo gives the size in pixels even for a font that was set in points, where
    // QFont::pixelSize() would return -1.
    QVERIFY(QFontInfo(QApplication::font()).pixelSize() >= dialogFont * factor - 1);
    QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("x"));
    QCOMPARE(box.font().pixelSize(), QApplication::font().pixelSize());
    // The designed values were stored in the order of the metrics, so the same index pairs each
    // value with its scaled one.
    for (std::size_t i = 0; i < std::size(dialogMetrics); ++i) {
        const int scaled = QApplication::style()->pixelMetric(dialogMetrics[i]);
        QVERIFY2(scaled >= designed[i] * factor - 1,
                 qPrintable(QStringLiteral("metric %1: %2, designed %3")
                                .arg(dialogMetrics[i])
                                .arg(scaled)
                                .arg(designed[i])));
    }
    // The grid's context menu in the scaled font shows its texts whole.
    QMenu menu(&form);
    // The shortcut takes up room beside the text, so the menu has to be wide enough for both. A
    // menu measured with a smaller font than it paints with would cut its texts short.
    QAction *copy = menu.addAction(QStringLiteral("&Copy"));
    copy->setShortcut(QKeySequence::Copy);
    menu.addAction(QStringLiteral("&Export CSV…"));
    menu.adjustSize();
    PaintedTexts painted;
    menu.render(&painted);
    // (The underlined letter of a mnemonic is painted as a text of its own.)
    QVERIFY2(painted.texts.join(QString()).contains(QStringLiteral("Export CSV…")),
             qPrintable(painted.texts.join(u'|')));
}

void TestComfortWindow::keyboard_shortcutsAndMnemonics_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Ctrl+O browses for a result file") << QKeySequence(QKeySequence::Open) << "open";
    QTest::newRow("F5 calculates") << QKeySequence(Qt::Key_F5) << "estimate";
    QTest::newRow("Alt+E calculates") << QKeySequence(Qt::ALT | Qt::Key_E) << "estimate";
    QTest::newRow("Ctrl+F finds") << QKeySequence(QKeySequence::Find) << "find";
}

void TestComfortWindow::keyboard_shortcutsAndMnemonics()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, effect);
    WindowFixture w;
    w.WriteStore(WindowFixture::StoreLine(1, "A", "2000") +
                 WindowFixture::StoreLine(2, "B", "3000"));
    TForm1 &form = w.Show();
    // Together with the ratings these give two points, (10, 2000) and (20, 3000). The line through
    // them rises by (3000 - 2000) / (20 - 10) = 100, the value expected for A below.
    form.EngineTable.SetCell(ColBestMoves, 1, QStringLiteral("10"));
    form.EngineTable.SetCell(ColBestMoves, 2, QStringLiteral("20"));
    // Qt delivers shortcuts only to the active window, so the test waits for that before pressing
    // keys.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The keys start from the grid, so Ctrl+F has to move the focus to the search box for the last
    // check to hold.
    form.StringGrid2->setFocus();
    QTest::keySequence(&form, keys);
    if (effect == "open") {
        const auto opened = w.dialogs->CallsOf(Kind::OpenFile);
        QCOMPARE(opened.size(), std::size_t(1));
        QCOMPARE(opened[0].options.filter, QStringLiteral("VRK Result Files (*.txt)"));
    } else if (effect == "estimate") {
        // A mnemonic presses its button as a click would be seen: after a moment.
        QTRY_COMPARE(form.Label12->text(), QStringLiteral("A = 100.000000"));
    } else {
        QVERIFY(form.FindEdit->hasFocus());
    }
}

void TestComfortWindow::mnemonics_oneLetterOfItsOwnPerButton()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    // A letter shared by two buttons only moves the focus between them, even when one of them
    // is on a hidden page; a button without one cannot be pressed from the keyboard.
    QMap<QChar, QString> owners;
    for (const QPushButton *button : form.findChildren<QPushButton *>()) {
        const QString text = button->text();
        const qsizetype amp = text.indexOf(u'&');
        // Exactly one "&" with a character after it is allowed. A text without one, with one at
        // its very end, or with "&&" fails here and is printed.
        QVERIFY2(amp >= 0 && amp + 1 < text.size() && text.indexOf(u'&', amp + 1) < 0,
                 qPrintable(text));
        // Alt with a letter does not depend on case, so "E" and "e" have to count as the same
        // owner.
        const QChar letter = text[amp + 1].toLower();
        QVERIFY2(!owners.contains(letter),
                 qPrintable(QStringLiteral("%1 and %2").arg(owners.value(letter), text)));
        owners.insert(letter, text);
    }
    // The Alt+E row of the keyboard test relies on this letter belonging to the button that
    // calculates.
    QCOMPARE(owners.value(u'e'), form.Button5->text());
}

// Supplies main() with the application object the widgets need. The class is defined in a source
// file and not in a header, so the generated code for its slots has to be included after it.
QTEST_MAIN(TestComfortWindow)
#include "tst_comfort_window.moc"
