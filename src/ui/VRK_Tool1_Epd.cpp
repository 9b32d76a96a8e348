// Handlers of the EPD classification.
#include "StatusTexts.h"
#include "VRK_Tool1.h"

#include <QElapsedTimer>
#include <QLabel>
#include <array>
#include <optional>

namespace {

// "FEN Nr. %ld" at most this often: formatting and relaying out the label for every line
// would cost more than classifying it.
constexpr qint64 LabelIntervalMs = 15;

QString FenNumberText(qint64 counter)
{
    return QStringLiteral("FEN Nr. %1").arg(counter);
}

} // namespace

void TForm1::InstallEpdListModels()
{
    using vrk::ui::EpdListModel;
    const std::array<vrk::ui::ListBox *, vrk::EpdListCount> boxes = {
        ListBox1, ListBox2, ListBox3, ListBox4, ListBox5, ListBox6, ListBox7, ListBox8};
    std::array<EpdListModel *, vrk::EpdListCount> models{};
    for (int i = 0; i < vrk::EpdListCount; ++i) {
        models[i] = new EpdListModel(EpdState, static_cast<vrk::EpdList>(i), boxes[i]);
        boxes[i]->setModel(models[i]);
    }
    const auto model = [models](vrk::EpdList list) { return models[static_cast<int>(list)]; };
    vrk::EpdClassification::Listener listener;
    listener.aboutToInsert = [model](vrk::EpdList list, qsizetype first, qsizetype last) {
        model(list)->AboutToInsert(first, last);
    };
    listener.inserted = [model](vrk::EpdList list) { model(list)->Inserted(); };
    listener.aboutToRemove = [model](vrk::EpdList list, qsizetype first, qsizetype last) {
        model(list)->AboutToRemove(first, last);
    };
    listener.removed = [model](vrk::EpdList list) { model(list)->Removed(); };
    EpdState.SetListener(std::move(listener));
}

// AddEpdFile with a multiple selection: each chosen file joins the list by the same rule.
void TForm1::Button6Click()
{
    vrk::ui::OpenFileOptions options;
    options.fileName.clear();
    options.filter = QStringLiteral("Epd Files (*.epd)");
    options.defaultSuffix = QStringLiteral("epd");
    options.initialFolder = DialogFolder(QStringLiteral("epd"), QString());
    options.mustExist = true;
    options.hideReadOnly = true;
    const QStringList paths = Dialogs().OpenFiles(this, options);
    if (paths.isEmpty())
        return;
    RememberDialogFolder(QStringLiteral("epd"), paths.first());
    AddEpdPaths(paths);
}

void TForm1::AddEpdPaths(const QStringList &paths)
{
    for (const QString &path : paths)
        EpdState.AddEpdFile(path);
}

void TForm1::Button7Click()
{
    if (Busy || EpdState.InputCount() == 0)
        return;
    std::optional<vrk::ui::BusyScope> busy(std::in_place, *this);

    QElapsedTimer labelClock;
    qint64 lastCounter = -1;
    const auto progress = [&](qint64 counter) {
        lastCounter = counter;
        if (!labelClock.isValid() || labelClock.elapsed() >= LabelIntervalMs) {
            Label4->setText(FenNumberText(counter));
            labelClock.restart();
        }
    };
    const vrk::EpdClassifyResult result = EpdState.ClassifyEpdFiles(WindowPump, progress);
    if (lastCounter >= 0)
        Label4->setText(FenNumberText(lastCounter));
    if (result.status == vrk::EpdClassifyResult::OutputFailed) {
        // The label keeps the last line's number; Busy is cleared before the box shows.
        busy.reset();
        Dialogs().ShowError(this, tr("Cannot write %1").arg(result.output.Text()));
        return;
    }
    busy.reset();
    QString text = vrk::ui::ClassifiedText(result.linesWritten, EpdState.EpdOutputFolder());
    // Real suites have many such lines: the user should know they were not classified.
    if (result.linesWithoutOperandEnd > 0)
        text += QStringLiteral("; ") + vrk::OperandWithoutEndText(result);
    Label4->setText(text);
}

void TForm1::Button8Click()
{
    const int index = ListBox1->ItemIndex();
    if (index >= 0)
        EpdState.RemoveEpdFile(index);
}
