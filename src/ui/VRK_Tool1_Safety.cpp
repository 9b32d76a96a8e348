// The window's side of data safety: the locked, checked save, the start-up load under the
// store's lock, unsaved typed edits, Ctrl+S, a store that may not be saved, and the notice of
// a second window.
#include "VRK_Tool1.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QShortcut>
#include <QTableView>
#include <QThread>

namespace {

// Typed cells not saved yet: a pale yellow, readable under the grid's text and selection.
const QColor UnsavedCellColour(0xFF, 0xF2, 0xA8);

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Waits for the store's lock up to its usual time, letting the window process events meanwhile
// (another program may hold it for seconds).
bool AcquireLock(vrk::StoreLock &lock, const vrk::Pump &pump, QString &error)
{
    QElapsedTimer clock;
    clock.start();
    while (!lock.Acquire(0, error)) {
        if (!lock.HeldElsewhere() || clock.elapsed() >= vrk::StoreLockWaitMs)
            return false;
        pump();
        QThread::msleep(20);
    }
    return true;
}

} // namespace

QString TForm1::StoreBackupHelpLine()
{
    return tr("Every save that changes VRK_Tool.INI first keeps the previous store as "
              "VRK_Tool.INI.bak: to undo a wrong import or merge, close VRK_Tool and copy "
              "VRK_Tool.INI.bak over VRK_Tool.INI.");
}

QString TForm1::UnsavedEditsNote()
{
    return tr("Typed edits are not saved yet (Ctrl+S saves)");
}

QString TForm1::ReadOnlyNote()
{
    return tr("Read-only: nothing is saved in this run");
}

void TForm1::CreateSafety()
{
    connect(engineModel_, &vrk::ui::EngineTableModel::CellEdited, this, [this](int col, int row) {
        unsavedCells_[{col, row}] = ++editCount_;
        Label15->setText(UnsavedEditsNote());
    });
    engineModel_->SetBackgroundReader([this](int col, int row) {
        return unsavedCells_.count({col, row}) ? QVariant(QBrush(UnsavedCellColour)) : QVariant();
    });
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this,
            [this] { SaveFromShortcut(); });
}

void TForm1::SaveFromShortcut()
{
    if (handlerDepth_ > 0 && !saving_) {
        // An operation is running and will change the table further: saving now would store
        // it half done. Its end is waited for, then the table is written as it is then.
        saveWhenIdle_ = true;
        return;
    }
    RunGuarded([this] {
        if (SaveTable() && !SaveDeferred())
            Label15->setText(tr("Saved %1").arg(Shown(StorePath())));
    });
}

void TForm1::AfterHandlers()
{
    if (!saveWhenIdle_ || exitRequested_)
        return;
    saveWhenIdle_ = false;
    QMetaObject::invokeMethod(
        this, [this] { SaveFromShortcut(); }, Qt::QueuedConnection);
}

bool TForm1::AgreeToClose()
{
    enum
    {
        Yes,
        No,
        Cancel
    };
    const int answer = Dialogs().AskChoice(this, windowTitle(), tr("Save changes to VRK_Tool.INI?"),
                                           {tr("Yes"), tr("No"), tr("Cancel")}, Cancel, Yes);
    if (answer == No)
        return true;
    if (answer == Cancel)
        return false;
    // Closed only once saved: a save that failed, was cancelled or reloaded keeps the window.
    bool saved = false;
    RunGuarded([this, &saved] { saved = SaveTable(); });
    return saved && !exitRequested_;
}

vrk::LoadResult TForm1::LoadStoreAtStart()
{
    const QString store = StorePath();
    folderReadOnly_ = vrk::FolderIsReadOnly(dataFolder_);
    if (folderReadOnly_) {
        Dialogs().ShowError(this, tr("The data folder %1 is read-only.\n\nThe table is shown as "
                                     "it is stored, but nothing can be saved there: typing is "
                                     "off, and operations that would save say so before they "
                                     "run.")
                                      .arg(Shown(dataFolder_)));
    } else if (!windowLock_) {
        windowLock_ = std::make_unique<vrk::StoreLock>(vrk::WindowLockPath(store));
        QString error;
        if (!windowLock_->Acquire(0, error)) {
            // Only a lock that names its holder is another window's: a lock file that cannot
            // be made or read (a folder in its place) is none, and the saves' own lock then
            // says what is wrong.
            const QString holder = windowLock_->HeldElsewhere() ? windowLock_->Holder() : QString();
            windowLock_.reset();
            if (!holder.isEmpty())
                Dialogs().ShowMessage(
                    this, tr("%1 is already open in another window: %2.\n\nBoth windows can go "
                             "on: before each save, a window checks whether another program "
                             "changed the file, and asks.")
                              .arg(Shown(store), holder));
        }
    }

    // Under the store's lock, so that a changing vrk does not write while it is read. The
    // fingerprint is taken first: should the file change during the load all the same, the
    // next save sees a change and asks rather than overwrite it.
    vrk::StoreLock lock(vrk::StoreLockPath(store));
    QString error;
    if (!folderReadOnly_)
        AcquireLock(lock, WindowPump, error);
    diskState_ = vrk::ReadStoreFingerprint(store);
    const vrk::LoadResult loaded = vrk::LoadEngineTable(EngineTable, store, WindowPump);
    setAside_ = loaded.setAside;
    setAsideBytes_ = loaded.setAsideBytes;
    ForgetEdits(editCount_);
    return loaded;
}

void TForm1::MarkReadOnly()
{
    // The rows are numbered as a save would number them, though none is written.
    for (int r = 1; r < EngineTable.RowCount(); ++r)
        EngineTable.SetCell(vrk::ColNumber, r, QString::number(r));
    RefreshViews();
    StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette greyed = StringGrid2->palette();
    greyed.setColor(QPalette::Base, palette().color(QPalette::Window));
    StringGrid2->setPalette(greyed);
    StringGrid2->setToolTip(ReadOnlyNote());
    Label15->setText(ReadOnlyNote());
}

QString TForm1::ReadOnlyReason() const
{
    if (folderReadOnly_)
        return tr("The data folder %1 is read-only").arg(Shown(dataFolder_));
    return tr("The store %1 could not be read when the program started, so it is not saved over")
        .arg(Shown(StorePath()));
}

bool TForm1::MayRunUnsaved()
{
    return Dialogs().AskYesNo(this, windowTitle(),
                              ReadOnlyReason() +
                                  tr(": what this operation changes in the table is not "
                                     "saved.\n\nRun it anyway?"));
}

void TForm1::RunStoreChanging(const std::function<void()> &handler)
{
    // While another operation runs, the handlers of the long ones return at once anyway.
    if (StoreIsReadOnly() && !Busy)
        RunUnsavable(handler);
    else
        handler();
}

void TForm1::RunUnsavable(const std::function<void()> &handler)
{
    if (!MayRunUnsaved())
        return;
    const bool before = unsavedRunAgreed_;
    unsavedRunAgreed_ = true;
    try {
        handler();
    } catch (...) {
        unsavedRunAgreed_ = before;
        throw;
    }
    unsavedRunAgreed_ = before;
}

bool TForm1::SaveTable()
{
    saveDeferred_ = false;
    reloadedInSave_ = false;
    if (StoreIsReadOnly()) {
        // The user was asked before this operation ran; other saves say why nothing is saved.
        if (!unsavedRunAgreed_)
            Dialogs().ShowError(this, ReadOnlyReason() + tr(". Nothing was saved."));
        return false;
    }
    if (saving_) {
        // Asked for while another save lets events through ("Delete Engine Data" meanwhile):
        // written by that save once it has ended, so a row it had already written out (the
        // engine just deleted) cannot come back.
        saveAgain_ = true;
        saveDeferred_ = true;
        return true;
    }
    saving_ = true;
    bool ok = false;
    bool wanted = false;
    try {
        do {
            wanted = saveAgain_;
            saveAgain_ = false;
            ok = SaveOnce();
        } while (ok && saveAgain_);
    } catch (...) {
        saving_ = false;
        saveAgain_ = false;
        restartMessageDue_ = false;
        throw;
    }
    // A save asked for meanwhile that was not written leaves a change the user must not lose
    // on Exit unasked (unless the table was loaded again from the file).
    if (!ok && (saveAgain_ || wanted) && !reloadedInSave_)
        ++editCount_;
    saving_ = false;
    saveAgain_ = false;
    const bool restartMessage = ok && restartMessageDue_;
    restartMessageDue_ = false;
    if (restartMessage)
        Dialogs().ShowMessage(this, QStringLiteral("You need to close and restart VRK_Tool.exe"));
    return ok;
}

bool TForm1::SaveOnce()
{
    const QString store = StorePath();
    vrk::StoreLock lock(vrk::StoreLockPath(store));
    QString error;
    if (!AcquireLock(lock, WindowPump, error)) {
        Dialogs().ShowError(this, tr("Cannot save the store %1: %2.\n\nNothing was saved; try "
                                     "again when the other program has finished.")
                                      .arg(Shown(store), error));
        return false;
    }
    if (!vrk::ReadStoreFingerprint(store).SameBytes(diskState_)) {
        enum
        {
            Reload,
            Overwrite,
            Cancel
        };
        const int choice = Dialogs().AskChoice(
            this, windowTitle(),
            tr("%1 was changed by another program since this window loaded or last saved "
               "it.\n\nReload: load the table again from the file; what this window changed "
               "since its last save is lost.\nOverwrite: save this window's table; the other "
               "program's changes are lost.\nCancel: save nothing now; the table stays as it "
               "is.")
                .arg(Shown(store)),
            {tr("Reload"), tr("Overwrite"), tr("Cancel")}, Cancel, Cancel);
        if (choice == Reload)
            ReloadTable();
        if (choice != Overwrite)
            return false;
    }

    const std::uint64_t edits = editCount_;
    QString copy;
    if (!setAside_.IsEmpty()) {
        if (const std::optional<vrk::FileFailure> failure =
                vrk::WriteSetAsideCopy(store, setAsideBytes_, copy)) {
            Dialogs().ShowError(this, tr("Cannot keep a copy of the store's lines that are set "
                                         "aside: %1\n\nNothing was saved.")
                                          .arg(failure->Text()));
            return false;
        }
    }
    const vrk::SaveResult saved =
        vrk::SaveEngineTable(EngineTable, SuiteStartColumn, store, WindowPump);
    // Still under the lock: what is on disk now is this window's own save (or, when it
    // failed, what was there before).
    diskState_ = vrk::ReadStoreFingerprint(store);
    RefreshViews();
    if (!copy.isEmpty()) {
        const vrk::SetAsideLines lines = setAside_;
        setAside_ = {};
        setAsideBytes_.clear();
        Dialogs().ShowMessage(this, vrk::SetAsideMessage(lines, copy));
    }
    if (saved.failure) {
        Dialogs().ShowError(this, tr("Cannot save the store %1").arg(saved.FailureText()));
        return false;
    }
    ForgetEdits(edits);
    return true;
}

void TForm1::ForgetEdits(std::uint64_t upTo)
{
    savedEditCount_ = upTo;
    // Edits typed while the save let events through are newer: they stay marked.
    std::erase_if(unsavedCells_, [upTo](const auto &cell) { return cell.second <= upTo; });
    if (!HasUnsavedEdits() && Label15->text() == UnsavedEditsNote())
        Label15->clear();
    StringGrid2->viewport()->update();
}

void TForm1::ReloadTable()
{
    // Called under the store's lock (SaveOnce): the table is built anew from the file.
    reloadedInSave_ = true;
    EngineTable.SetRowCount(1);
    EngineTable.SetRowCount(vrk::EngineTable::InitialRowCount);
    RefreshViews();
    diskState_ = vrk::ReadStoreFingerprint(StorePath());
    const vrk::LoadResult loaded = vrk::LoadEngineTable(EngineTable, StorePath(), WindowPump);
    setAside_ = loaded.setAside;
    setAsideBytes_ = loaded.setAsideBytes;
    unsavedCells_.clear();
    ForgetEdits(editCount_);
    RefreshViews();
    if (loaded.status == vrk::LoadResult::Unreadable) {
        storeUnreadable_ = true;
        MarkReadOnly();
        Dialogs().ShowError(this, tr("Cannot read the store %1\n\nThe file is left as it is; "
                                     "nothing is saved over it until the program is started "
                                     "again with a readable store.")
                                      .arg(loaded.failure.Text()));
    }
    AutoSizeColumns(StringGrid2, true);
}
