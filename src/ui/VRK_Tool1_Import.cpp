// Handlers of the result-file import and the extra-store merge.
#include "VRK_Tool1.h"
#include "import/ExtraMerge.h"
#include "import/IniFile.h"
#include "import/ResultImport.h"

#include <QAbstractListModel>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

namespace {

// The result file's lines in ListBox9, decoded when the view asks for them: a file of a
// million lines shows at once and costs no string per line. The rows are handed to the view in
// chunks as it scrolls down (fetchMore), because a list view lays out every row it is told of:
// millions of rows at once would freeze the window for a quarter of a second and more.
class ResultLinesModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    /// Rows handed to the view at a time.
    static constexpr int Chunk = 20000;

    using QAbstractListModel::QAbstractListModel;

    void SetLines(vrk::TextLines lines)
    {
        beginResetModel();
        lines_ = std::move(lines);
        shown_ = std::min(Total(), Chunk);
        endResetModel();
    }
    const vrk::TextLines &Lines() const { return lines_; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : shown_;
    }
    bool canFetchMore(const QModelIndex &parent) const override
    {
        return !parent.isValid() && shown_ < Total();
    }
    void fetchMore(const QModelIndex &parent) override
    {
        if (!canFetchMore(parent))
            return;
        const int more = std::min(Total() - shown_, Chunk);
        beginInsertRows({}, shown_, shown_ + more - 1);
        shown_ += more;
        endInsertRows();
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return lines_.Line(index.row());
    }

private:
    int Total() const { return static_cast<int>(std::min<qsizetype>(lines_.Count(), INT_MAX)); }

    vrk::TextLines lines_;
    int shown_ = 0;
};

// ListBox9's model for result files, put in place at the first use.
ResultLinesModel &ResultLines(vrk::ui::ListBox &box)
{
    if (auto *model = qobject_cast<ResultLinesModel *>(box.model()))
        return *model;
    auto *model = new ResultLinesModel(&box);
    box.setModel(model);
    return *model;
}

} // namespace

// ImportResultFile as the window runs it: the dialog, the path and the file's lines first, then
// the import behind Busy and one save.
void TForm1::Button2Click()
{
    if (Busy)
        return;
    Label15->clear();
    ListBox9->Items()->Clear();
    ResultLines(*ListBox9).SetLines({});

    vrk::ui::OpenFileOptions options;
    options.fileName.clear();
    options.filter = QStringLiteral("VRK Result Files (*.txt)");
    options.defaultSuffix = QStringLiteral("txt");
    options.initialFolder = QStringLiteral(".");
    options.mustExist = true;
    options.hideReadOnly = false;
    const QString path = Dialogs().OpenFile(this, options);
    if (path.isEmpty())
        return;

    // The path stays visible while the import runs.
    Edit1->setText(QDir::toNativeSeparators(path));
    Edit1->repaint();

    vrk::IniFile parsed;
    QString error;
    if (!parsed.Load(path, error, vrk::IniFile::KeepLines::Yes)) {
        Dialogs().ShowError(this, tr("Cannot read the result file %1").arg(error));
        return;
    }
    ResultLines(*ListBox9).SetLines(parsed.TakeLines());
    if (!vrk::ReadEngineCount(parsed))
        return; // not a result file: it stays shown, the table and the store stay as they are

    vrk::ui::BusyScope busy(*this);
    vrk::ImportResultSections(EngineTable, parsed, WindowPump);
    Label15->clear();
    SaveTable();
    Label15->clear();
}

// MergeExtraIni as the window runs it. The restart message only follows a merge that read its
// file and saved: after a failure it would tell the user that the merge happened.
void TForm1::Button3Click()
{
    if (Busy)
        return;
    Label15->clear();

    vrk::ui::OpenFileOptions options;
    options.fileName.clear();
    options.filter = QStringLiteral("Extra VRK_Tool.ini (*.*)");
    options.defaultSuffix = QStringLiteral("*");
    options.initialFolder = QStringLiteral(".");
    options.mustExist = true;
    options.hideReadOnly = false;
    const QString path = Dialogs().OpenFile(this, options);
    if (path.isEmpty())
        return;

    Edit2->setText(QDir::toNativeSeparators(path));
    Edit2->repaint();

    bool saved = false;
    {
        vrk::ui::BusyScope busy(*this);
        const vrk::MergeResult merged = vrk::MergeExtraIntoTable(EngineTable, path, WindowPump);
        if (merged.status != vrk::MergeResult::Merged) {
            Dialogs().ShowError(this, tr("Cannot read the extra file %1").arg(merged.error));
            return;
        }
        saved = SaveTable();
    }
    if (saved)
        Dialogs().ShowMessage(this, QStringLiteral("You need to close and restart VRK_Tool.exe"));
}

#include "VRK_Tool1_Import.moc"
