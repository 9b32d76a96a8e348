// Every model the window shows, checked by Qt's QAbstractItemModelTester while the window's
// operations change them: its indexes, row counts, headers and the begin/end signals that go
// with each change (a view trusts them; a wrong count crashes or shows stale rows).
#include "WindowFixture.h"
#include "support/TestFiles.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace vrk;
using namespace vrk::test;

namespace {

// Puts a tester on every model a view of the window shows and on each proxy's source, once
// per model: the window installs some list models only when they are first used. The tester
// lives as long as its model.
QStringList WatchModels(const TForm1 &form)
{
    QStringList watched;
    const auto watch = [&watched](auto &self, QAbstractItemModel *model) -> void {
        if (!model)
            return;
        if (!model->property("vrkModelTester").toBool()) {
            model->setProperty("vrkModelTester", true);
            auto *tester = new QAbstractItemModelTester(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
            // Its own fetchMore runs inside its handler of modelReset and sees the rows that
            // brings as inserted during the reset; the views' fetchMore is still checked.
            tester->setUseFetchMore(false);
        }
        watched << QString::fromLatin1(model->metaObject()->className());
        if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model))
            self(self, proxy->sourceModel());
    };
    for (QAbstractItemView *view : form.findChildren<QAbstractItemView *>())
        watch(watch, view->model());
    return watched;
}

QByteArray FiveEngines()
{
    return WindowFixture::StoreLine(1, "Gamma", "2900") +
           WindowFixture::StoreLine(2, "Alpha", "2400") +
           WindowFixture::StoreLine(3, "Beta", "2800") + WindowFixture::StoreLine(4, "Delta") +
           WindowFixture::StoreLine(5, "Stockfish 15.1", "3500");
}

// A result file longer than the chunk ListBox9 hands its view at a time, so the rows also
// arrive through fetchMore.
QByteArray LongResultFile()
{
    QByteArray bytes =
        ReadFileBytes(QStringLiteral(VRK_TEST_DATA_DIR "/results/ab1_t1e_Result.txt"));
    bytes += "\r\n[Notes]\r\n";
    for (int i = 0; i < 45000; ++i)
        bytes += "Note" + QByteArray::number(i) + "=x\r\n";
    return bytes;
}

QString Write(const WindowFixture &w, const QString &name, const QByteArray &bytes)
{
    const QString path = w.dir.filePath(name);
    return WriteFileBytes(path, bytes) ? path : QString();
}

} // namespace

class TestWindowModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyModel_keepsQtsRulesThroughTheOperations();
};

void TestWindowModels::everyModel_keepsQtsRulesThroughTheOperations()
{
    WindowFixture w;
    w.WriteStore(FiveEngines());
    TForm1 &form = w.Show();
    WatchModels(form);

    const QString result = Write(w, QStringLiteral("result.txt"), LongResultFile());
    const QString extra = Write(w, QStringLiteral("extra.ini"),
                                WindowFixture::StoreLine(1, "Omega", "2700") +
                                    WindowFixture::StoreLine(2, "Alpha", "2400"));
    const QString suite = w.dir.filePath(QStringLiteral("VRK01.epd"));
    QVERIFY(QFile::copy(QStringLiteral(VRK_TEST_DATA_DIR "/epd/bratko-kopec.epd"), suite));
    const QString second = w.dir.filePath(QStringLiteral("VRK02.epd"));
    QVERIFY(QFile::copy(QStringLiteral(VRK_TEST_DATA_DIR "/epd/kaufman.epd"), second));

    // Each step, then testers for the models it put in place, which the next steps change.
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"import",
         [&] {
             w.dialogs->files.push_back(result);
             form.Button2Click();
         }},
        {"import again (ListBox9 reset)",
         [&] {
             w.dialogs->files.push_back(result);
             form.Button2Click();
         }},
        {"scroll ListBox9 to its end (fetchMore)",
         [&] {
             // The view fetches more rows on a timer once it is scrolled to the end.
             for (int i = 0; i < 3; ++i) {
                 form.ListBox9->scrollToBottom();
                 QTest::qWait(20);
             }
         }},
        {"merge",
         [&] {
             w.dialogs->files.push_back(extra);
             form.Button3Click();
         }},
        {"estimate", [&] { form.Button5Click(); }},
        {"separate reports", [&] { form.Button4Click(); }},
        {"compound report", [&] { form.Button10Click(); }},
        {"sort by rating",
         [&] { form.EngineView()->SortBy(ColEloRating - 1, Qt::DescendingOrder); }},
        {"filter by name", [&] { form.FindEdit->setText(QStringLiteral("a")); }},
        {"edit a cell",
         [&] {
             form.StringGrid2->model()->setData(form.GridIndexOfCell(ColEloRating, 1),
                                                QStringLiteral("2500"));
         }},
        {"filter off", [&] { form.FindEdit->clear(); }},
        {"delete an engine",
         [&] {
             form.SelectCell(ColEngine, 2);
             w.dialogs->answers.push_back(true);
             form.Button9Click();
         }},
        {"store order again", [&] { form.EngineView()->SortBy(-1, Qt::AscendingOrder); }},
        {"browse EPD files",
         [&] {
             w.dialogs->fileLists.push_back({suite, second});
             form.Button6Click();
         }},
        {"remove an EPD entry",
         [&] {
             form.ListBox1->setCurrentIndex(form.ListBox1->model()->index(1, 0));
             form.Button8Click();
         }},
        {"classify", [&] { form.Button7Click(); }},
        {"browse and classify again",
         [&] {
             w.dialogs->fileLists.push_back({second});
             form.Button6Click();
             form.Button7Click();
         }},
    };
    for (const auto &[name, step] : steps) {
        step();
        QVERIFY2(!form.Busy, name);
        WatchModels(form);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after the step \"%1\"").arg(QLatin1String(name))));
    }

    // Every kind of model was watched: the grids, the proxy, the list boxes of both kinds.
    const QStringList watched = WatchModels(form);
    for (const char *kind :
         {"vrk::ui::GridProxy", "vrk::ui::EngineTableModel", "vrk::ui::CellGridModel",
          "vrk::ui::ResultLinesModel", "vrk::ui::EpdListModel"})
        QVERIFY2(watched.contains(QLatin1String(kind)), kind);
    QVERIFY(form.ListBox9->model()->rowCount() > 40000);
}

QTEST_MAIN(TestWindowModels)
#include "tst_window_models.moc"
