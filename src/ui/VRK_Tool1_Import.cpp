// Handlers of the result-file import and the extra-store merge.
#include "StatusTexts.h"
#include "VRK_Tool1.h"
#include "core/EngineNames.h"
#include "core/WholeFile.h"
#include "import/ExtraMerge.h"
#include "import/IniFile.h"
#include "import/ResultImport.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace {

// The import once the file is known: from the dialog (its path already shown) or dropped on
// the page. A dropped file that is no result file is refused before anything changes; the
// dialog's file is shown whatever it holds, as the described import does.
void ImportChosenResult(TForm1 &form, const QString &path, bool dropped)
{
    const auto showPath = [&] {
        // The path stays visible while the import runs.
        form.Edit1->setText(QDir::toNativeSeparators(path));
        form.Edit1->repaint();
    };
    if (!dropped)
        showPath();
    vrk::IniFile parsed;
    if (const std::optional<vrk::FileFailure> failure =
            parsed.Load(path, vrk::IniFile::KeepLines::Yes)) {
        form.Dialogs().ShowError(&form,
                                 TForm1::tr("Cannot read the result file %1").arg(failure->Text()));
        return;
    }
    if (dropped) {
        if (!vrk::ReadEngineCount(parsed)) {
            form.Dialogs().ShowMessage(
                &form, TForm1::tr("%1 is not a VRK result file: its [MaxValues] section has no "
                                  "\"nEngines\".")
                           .arg(QFileInfo(path).fileName()));
            return;
        }
        form.Label15->clear();
        showPath();
    }
    form.ResultLines().SetLines(parsed.TakeLines());
    if (!vrk::ReadEngineCount(parsed))
        return; // not a result file: it stays shown, the table and the store stay as they are

    vrk::ImportResult imported;
    bool saved = false;
    {
        vrk::ui::BusyScope busy(form);
        imported = vrk::ImportResultFile(form.EngineTable, parsed, form.WindowPump);
        form.Label15->clear();
        saved = form.SaveTable();
    }
    // An import that wrote nothing says why, whatever the save did.
    const QString nothing = vrk::NothingImportedReason(imported);
    if (!nothing.isEmpty())
        form.Label15->setText(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), nothing));
    else
        form.Label15->setText(saved ? vrk::ui::ImportedText(imported.sections, imported.engines)
                                    : QString());
    QStringList notices = vrk::NameNotices(imported.clashingNames, imported.namesChangedByStore);
    if (imported.namesTooLong > 0 && imported.sections > 0)
        notices.append(vrk::NamesTooLongText(imported));
    if (!notices.isEmpty())
        form.Dialogs().ShowMessage(&form, vrk::ui::NameNoticesText(notices));
}

// The merge once the file is known. The restart message only follows a merge that read its
// file and saved: after a failure it would tell the user that the merge happened.
void MergeChosenExtra(TForm1 &form, const QString &path)
{
    form.Edit2->setText(QDir::toNativeSeparators(path));
    form.Edit2->repaint();

    vrk::MergeResult merged;
    bool saved = false;
    {
        vrk::ui::BusyScope busy(form);
        QByteArray bytes;
        if (const std::optional<vrk::FileFailure> failure = vrk::ReadWholeFile(path, bytes)) {
            form.Dialogs().ShowError(
                &form, TForm1::tr("Cannot read the extra file %1").arg(failure->Text()));
            return;
        }
        merged = vrk::MergeExtraIni(form.EngineTable, path, std::move(bytes), form.WindowPump);
        if (merged.status != vrk::MergeResult::Merged) {
            // The window has always named a file without a store line by the reason alone.
            const QString why = merged.status == vrk::MergeResult::NotAStore
                                    ? merged.failure.reason
                                    : merged.failure.Text();
            form.Dialogs().ShowError(&form, TForm1::tr("Cannot read the extra file %1").arg(why));
            return;
        }
        saved = form.SaveTable();
    }
    const QStringList notices = vrk::NameNotices(merged.clashingNames, merged.namesChangedByStore);
    if (!notices.isEmpty())
        form.Dialogs().ShowMessage(&form, vrk::ui::NameNoticesText(notices));
    if (saved) {
        form.Label15->setText(vrk::ui::MergedText(merged));
        form.Dialogs().ShowMessage(&form,
                                   QStringLiteral("You need to close and restart VRK_Tool.exe"));
    }
}

} // namespace

void TForm1::InstallResultLinesModel()
{
    resultLines_ = new vrk::ui::ResultLinesModel(ListBox9);
    ListBox9->setModel(resultLines_);
}

// ImportResultFile as the window runs it: the dialog, the path and the file's lines first, then
// the import behind Busy and one save.
void TForm1::Button2Click()
{
    if (Busy)
        return;
    Label15->clear();
    ResultLines().SetLines({});

    vrk::ui::OpenFileOptions options;
    options.fileName.clear();
    options.filter = QStringLiteral("VRK Result Files (*.txt)");
    options.defaultSuffix = QStringLiteral("txt");
    options.initialFolder = DialogFolder(QStringLiteral("result"), QStringLiteral("."));
    options.mustExist = true;
    options.hideReadOnly = false;
    const QString path = Dialogs().OpenFile(this, options);
    if (path.isEmpty())
        return;
    RememberDialogFolder(QStringLiteral("result"), path);
    ImportChosenResult(*this, path, false);
}

void TForm1::ImportRunResult(const QString &path)
{
    if (Busy)
        return;
    Label15->clear();
    ResultLines().SetLines({});
    ImportChosenResult(*this, path, false);
}

void TForm1::ImportResultPath(const QString &path)
{
    if (Busy)
        return;
    ImportChosenResult(*this, path, true);
}

// MergeExtraIni as the window runs it.
void TForm1::Button3Click()
{
    if (Busy)
        return;
    Label15->clear();

    vrk::ui::OpenFileOptions options;
    options.fileName.clear();
    options.filter = QStringLiteral("Extra VRK_Tool.ini (*.*)");
    options.defaultSuffix = QStringLiteral("*");
    options.initialFolder = DialogFolder(QStringLiteral("extra"), QStringLiteral("."));
    options.mustExist = true;
    options.hideReadOnly = false;
    const QString path = Dialogs().OpenFile(this, options);
    if (path.isEmpty())
        return;
    RememberDialogFolder(QStringLiteral("extra"), path);
    MergeChosenExtra(*this, path);
}

void TForm1::MergeExtraPath(const QString &path)
{
    if (Busy)
        return;
    Label15->clear();
    MergeChosenExtra(*this, path);
}
