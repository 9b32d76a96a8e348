// Handlers of the result-file import and the extra-store merge.
#include "VRK_Tool1.h"
#include "import/ExtraMerge.h"
#include "import/IniFile.h"
#include "import/ResultImport.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

// ImportResultFile as the window runs it: the dialog, the path and the file's lines first, then
// the import behind Busy and one save.
void TForm1::Button2Click()
{
    if (Busy)
        return;
    Label15->clear();
    ListBox9->Items()->Clear();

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
    if (!parsed.Load(path, error)) {
        Dialogs().ShowError(this, tr("Cannot read the result file %1").arg(error));
        return;
    }
    {
        const QStringList lines = parsed.Lines();
        ListBox9->Items()->Append(std::vector<QString>(lines.cbegin(), lines.cend()));
    }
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
