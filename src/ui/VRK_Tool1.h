#pragma once

#include "Controls.h"
#include "Dialogs.h"
#include "GridModels.h"
#include "GridProxy.h"
#include "core/EngineStore.h"
#include "core/EngineTable.h"
#include "core/Pump.h"
#include "core/StoreFingerprint.h"
#include "core/StoreLines.h"
#include "core/StoreLock.h"
#include "epd/EpdClassification.h"
#include "estimate/EloEstimation.h"
#include "report/ReportTable.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;

namespace vrk::ui {

class PlotWindow;

/// Thrown by the window's pump once the user has asked to close the window while an operation
/// runs: it unwinds the operation (nothing is saved) up to the handler guard, which then
/// closes the window.
struct AbortOperation
{
};

} // namespace vrk::ui

/// The main window of VRK Tool: the engine table, every operation as a button, and the few
/// fields the operations share. Handlers run on the UI thread behind RunGuarded; long ones
/// keep the window responsive through WindowPump.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    /// `dataFolder` holds the store and receives the reports; empty means the folder that the
    /// data-folder rule chooses without `--dir` (main passes the folder it chose).
    explicit TForm1(QString dataFolder = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- fields shared by the operations ----
    /// Set while a long operation runs; the long handlers return at once when they find it set.
    bool Busy = false;
    /// First per-suite column of the engine table.
    int SuiteStartColumn = vrk::SuiteStartColumn;
    /// Set once the window has been scaled to the screen.
    bool ScaledToScreen = false;
    /// Factor of the last scaling.
    int ScaleNumerator = 1;
    int ScaleDenominator = 1;
    /// The engine table shown in StringGrid2.
    vrk::EngineTable EngineTable;

    // ---- handlers ----
    void FormCreate();
    void FormShow();
    /// Scales the window to a screen of the given size (the smaller of W/1024 and H/768).
    void ScaleToScreen(QSize screenSize);
    void Button1Click();  ///< Exit
    void Button2Click();  ///< Browse ... (result file)
    void Button3Click();  ///< Browse ... (extra file)
    void Button4Click();  ///< Generate Separate Htmls
    void Button5Click();  ///< Calculate Estimates
    void Button6Click();  ///< Browse for EPD files ...
    void Button7Click();  ///< Classify
    void Button8Click();  ///< Delete EPD file from List
    void Button9Click();  ///< Delete Engine Data
    void Button10Click(); ///< Generate Compound Html
    void PageControl1DrawTab(QPainter &painter, int index, const QRect &rect, bool active);
    void PageControl2DrawTab(QPainter &painter, int index, const QRect &rect, bool active);
    /// Empties the row of the selected cell after a confirmation, saves, tells to restart.
    void DeleteEngineData();

    /// Fits the widths of columns 0 to 9 of the engine grid to their (trimmed) texts in the
    /// window's font; column 1 is at least forty digits wide. Only StringGrid2 is fitted.
    void AutoSizeColumns(QTableView *grid, bool measureHeader);

    // ---- services for the handlers ----
    /// Folder of the store and the reports.
    const QString &DataFolder() const { return dataFolder_; }
    /// Full path of "VRK_Tool.INI".
    QString StorePath() const;
    /// Saves the engine table (with SuiteStartColumn) under the store's lock, after checking
    /// that no other program changed the file since this window loaded or saved it (else it
    /// asks: Reload, Overwrite or Cancel). Shows an error box when it fails. Asked for inside
    /// another save, it returns true with SaveDeferred() set: that save writes the table again
    /// once it has ended (and says so if that fails).
    bool SaveTable();
    /// The window's pump: processes pending events at most every ~20 ms and brings the grids
    /// up to date; throws vrk::ui::AbortOperation once the window is to close.
    void ProcessPendingEvents();
    /// ProcessPendingEvents as the progress callback of the operations.
    vrk::Pump WindowPump;
    /// Runs a handler: an error that escapes it is shown in the error box, the window stays
    /// usable; an abort closes the window. Every button runs its handler through this.
    void RunGuarded(const std::function<void()> &handler);
    /// True once the user asked to close the window while a handler ran.
    bool ExitRequested() const { return exitRequested_; }
    /// Repaints what the operations changed in the grids.
    void RefreshViews();

    /// The dialogs every handler uses.
    vrk::ui::DialogSeam &Dialogs() const { return *dialogs_; }
    void SetDialogs(std::unique_ptr<vrk::ui::DialogSeam> dialogs);

    /// Table row of the selected cell of StringGrid2 (1 when nothing is selected yet, 0 when
    /// the name filter is on: so nothing is deleted unseen).
    int SelectedRow() const;
    /// Selects table cell (col, row) of StringGrid2 (outside the fixed row and column).
    void SelectCell(int col, int row);
    /// Width in pixels of table column `col` of StringGrid2 (column 0 is the number column).
    int EngineColumnWidth(int col) const;

    vrk::ui::EngineTableModel *EngineModel() const { return engineModel_; }
    /// StringGrid2's model: the engine table as sorted and filtered for the view.
    vrk::ui::GridProxy *EngineView() const { return engineView_; }
    /// StringGrid2's index of table cell (col, row); invalid where the filter hides the row.
    QModelIndex GridIndexOfCell(int col, int row) const;
    vrk::ui::CellGridModel *ReportModel() const { return reportModel_; }

    // ---- controls ----
    vrk::ui::Panel *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6, *Panel7, *Panel8, *Panel9,
        *Panel10, *Panel11, *Panel12, *Panel13, *Panel14, *Panel15, *Panel16, *Panel17, *Panel18;
    vrk::ui::PageControl *PageControl1, *PageControl2;
    vrk::ui::Panel *TabSheet1, *TabSheet2, *TabSheet3;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8,
        *Button9, *Button10;
    QLabel *Label1, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10,
        *Label11, *Label12, *Label13, *Label14, *Label15;
    QLineEdit *Edit1, *Edit2;
    vrk::ui::ListBox *ListBox1, *ListBox2, *ListBox3, *ListBox4, *ListBox5, *ListBox6, *ListBox7,
        *ListBox8, *ListBox9;
    /// ListBox9's model: the lines of the last result file.
    vrk::ui::ResultLinesModel &ResultLines() const { return *resultLines_; }
    QTableView *StringGrid1, *StringGrid2;
    QPlainTextEdit *Memo1;

    // ---- feature blocks (each feature adds its own members below, in a marked block) ----

    // ---- EPD classification (VRK_Tool1_Epd.cpp) ----
    /// The lists of the "EPD Classification" page and the output folder, shown in ListBox1 to
    /// ListBox8 (input, the six classes king to pawn, processed).
    vrk::EpdClassification EpdState;
    /// Puts EpdState's lists into ListBox1 to ListBox8 (once, when the window is built).
    void InstallEpdListModels();

    // ---- Elo estimation (VRK_Tool1_Estimate.cpp) ----
    /// Fit statistics of the move line and of the score line, each under its coefficient
    /// labels; empty until the line is first fitted.
    QLabel *Label16 = nullptr, *Label17 = nullptr;
    /// "Load Ratings…": sets "Elo Rating" from a file of name,rating.
    QPushButton *Button11 = nullptr;
    void Button11Click(); ///< Load Ratings…
    /// "Show Plot": opens the calibration plot of the last fits.
    QPushButton *Button12 = nullptr;
    void Button12Click(); ///< Show Plot
    /// The open plot window, if any (a new "Show Plot" replaces it).
    QPointer<vrk::ui::PlotWindow> PlotWindow1;
    /// The last fit of each line that was fitted: the estimate cells' tooltips and the plot.
    vrk::LineFit LastMoveFit, LastScoreFit;
    /// Tooltip of engine-table cell (col, row): an estimate's 95 % prediction interval, while
    /// the cell still holds what the last fit of its line wrote there; empty otherwise.
    QString EstimateCellToolTip(int col, int row) const;

    // ---- Running the suites (VRK_Tool1_Run.cpp) ----
    /// "Run Suites...", at the right end of the line of Label1.
    QPushButton *RunSuitesButton = nullptr;
    /// Opens the run dialog; a finished run's result file is then imported as if chosen with
    /// "Browse ..." beside "VRK Result File".
    void RunSuitesClick();
    /// The file in the data folder that remembers the dialog's settings (never the store).
    QString RunSettingsPath() const;
    /// Button2Click once its dialog has chosen `path`: the status label and ListBox9 cleared,
    /// the path in Edit1, the lines in ListBox9, the import and one save
    /// (VRK_Tool1_Import.cpp).
    void ImportRunResult(const QString &path);

    // ---- HTML reports (VRK_Tool1_Report.cpp) ----
    /// The reports' scratch table, in which each table of a report is built; StringGrid1
    /// shows it.
    vrk::ReportTable ReportTable;

    // ---- comforts (VRK_Tool1_Comfort.cpp) ----
    /// Filters StringGrid2 by engine name (Ctrl+F).
    QLineEdit *FindEdit = nullptr;
    /// Progress of the running operation in the bottom bar; hidden when idle.
    QProgressBar *ProgressBar1 = nullptr;
    /// Opens the data folder in the file manager.
    QPushButton *OpenFolderButton = nullptr;
    /// Shows `fraction` (0 to 1) of the running operation in ProgressBar1.
    void ShowProgress(double fraction);
    /// Fills ProgressBar1 and hides it: the operation is over.
    void FinishProgress();
    /// Imports a result file as "Browse ..." does once the file is chosen.
    void ImportResultPath(const QString &path);
    /// Merges an extra store file as the lower "Browse ..." does once the file is chosen.
    void MergeExtraPath(const QString &path);
    /// Adds EPD files to the input list in order, as "Browse for EPD files ..." does.
    void AddEpdPaths(const QStringList &paths);
    /// Writes the engine rows as `vrk show --csv` does; false (after an error box) on failure.
    bool ExportCsv(const QString &path);
    /// The selected cells of StringGrid2 as tab-separated lines.
    QString SelectedCellsText() const;
    /// Tooltip of PageControl2's tab `index`: what the list holds and how many lines or files.
    QString EpdTabToolTip(int index) const;

    // ---- Data safety (VRK_Tool1_Safety.cpp) ----
    /// True when a typed cell (or a deletion asked for during a save that then wrote nothing)
    /// has not been saved yet. Such cells are shown marked until they are saved.
    bool HasUnsavedEdits() const { return editCount_ != savedEditCount_; }
    /// True when table cell (col, row) holds a typed text not saved yet.
    bool IsMarkedUnsaved(int col, int row) const { return unsavedCells_.count({col, row}) > 0; }
    /// True when the store may not be saved in this run (it could not be read at start, or
    /// the data folder is read-only): the grid takes no typing then.
    bool StoreIsReadOnly() const { return storeUnreadable_ || folderReadOnly_; }
    /// Runs an operation that ends with a save. When nothing may be saved in this run, the user
    /// is asked first whether to run it anyway (and its save then says nothing more).
    void RunStoreChanging(const std::function<void()> &handler);
    /// True when the last SaveTable was asked for inside another save: the table is written
    /// once that save has ended.
    bool SaveDeferred() const { return saveDeferred_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    // The pieces of CreateControls, and the makers of its controls (each placed, named and
    // remembered for scaling).
    void CreateBottomBar();
    void CreateEloEstimatePage();
    void CreateEpdPage();
    void CreateHelpPage();
    void CreateEngineGrid();
    void CreateReportGrid();
    vrk::ui::Panel *NewPanel(QWidget *parent, const char *name, vrk::ui::Dock dock, int extent,
                             const QColor &colour);
    QPushButton *NewButton(QWidget *parent, const char *name, const char *text, int x, int y, int w,
                           int h);
    QLabel *NewLabel(QWidget *parent, const char *name, const QString &text, int x, int y,
                     bool bold = false, int width = 0, bool rightAligned = false);
    QLineEdit *NewEdit(QWidget *parent, const char *name, int x, int y, int w, int h);
    vrk::ui::ListBox *NewListBox(vrk::ui::Panel *parent, const char *name);
    vrk::ui::Panel *NewPage(vrk::ui::PageControl *pages, const char *name, const QString &caption);
    /// ListBox9's model of the result file's lines (once, when the window is built).
    void InstallResultLinesModel();
    /// The estimation's own controls in the panel of "Calculate Estimates".
    void CreateEstimateControls();
    /// "Run Suites..." on the page "Elo Estimate".
    void CreateRunControls();
    void ConnectHandlers();
    /// Search box, sorting headers, context menu, progress bar, shortcuts, drop targets.
    void CreateComforts();
    /// Scroll bars, menus, tooltips and dialogs at the window's scale.
    void ScaleComforts(int num, int den);
    /// The folder an open-file dialog starts in: where it last found a file in this run, else
    /// `designed`.
    QString DialogFolder(const QString &dialog, const QString &designed) const;
    void RememberDialogFolder(const QString &dialog, const QString &chosenFile);
    void PlaceControl(QWidget *control, int x, int y, int width, int height);
    /// Widens the fixed captions that the font (its rounding, its substitutes) made wider
    /// than their designed room.
    void FitCaptions();
    void PaintTab(QPainter &painter, const QTabWidget *pages, int index, const QRect &rect,
                  bool active) const;

    QString dataFolder_;
    std::unique_ptr<vrk::ui::DialogSeam> dialogs_;
    vrk::ui::EngineTableModel *engineModel_ = nullptr;
    vrk::ui::GridProxy *engineView_ = nullptr;
    std::map<QString, QString> dialogFolders_;
    vrk::ui::CellGridModel *reportModel_ = nullptr;
    vrk::ui::CellEditorDelegate *cellEditor_ = nullptr;
    vrk::ui::ResultLinesModel *resultLines_ = nullptr;
    /// Controls at their own geometry, and those whose font is their own: what scaling touches.
    std::vector<QWidget *> placed_;
    std::vector<QWidget *> ownFonts_;
    std::vector<vrk::ui::Panel *> panels_;
    /// Labels that size themselves to their fixed caption.
    std::vector<QLabel *> autoSized_;
    /// Labels of a fixed width whose caption ends at their right edge.
    std::vector<QLabel *> rightAligned_;
    int numberColumnWidth_ = 64;
    /// The store could not be read at start: it is never saved over in this run.
    bool storeUnreadable_ = false;

    // Data safety (VRK_Tool1_Safety.cpp).
    /// Typed edits and their marks, Ctrl+S.
    void CreateSafety();
    /// Start-up: the data folder's check, the instance lock, the load under the store's lock.
    /// Returns the load's outcome.
    vrk::LoadResult LoadStoreAtStart();
    /// The grid takes no typing and looks read-only; Label15 says why.
    void MarkReadOnly();
    /// Why nothing may be saved in this run (no full stop).
    QString ReadOnlyReason() const;
    /// Runs an operation that ends with a save when nothing may be saved: after the user
    /// agreed, and then its save says nothing more.
    void RunUnsavable(const std::function<void()> &handler);
    bool MayRunUnsaved();
    /// Closing with unsaved edits: asks whether to save them; true when the window may close.
    bool AgreeToClose();
    /// Ctrl+S: saves now, or once the running operation has ended.
    void SaveFromShortcut();
    /// Called when the last running handler has returned.
    void AfterHandlers();
    /// One save under the store's lock, after the on-disk check.
    bool SaveOnce();
    /// Loads the table again from the file ("Reload").
    void ReloadTable();
    /// Typed edits up to number `upTo` are in the store now.
    void ForgetEdits(std::uint64_t upTo);
    static QString UnsavedEditsNote();
    /// The Help page's line on VRK_Tool.INI.bak.
    static QString StoreBackupHelpLine();
    static QString ReadOnlyNote();
    bool folderReadOnly_ = false;
    std::unique_ptr<vrk::StoreLock> windowLock_;
    vrk::StoreFingerprint diskState_;
    vrk::SetAsideLines setAside_;
    QByteArray setAsideBytes_;
    bool saving_ = false;
    bool saveAgain_ = false;
    bool saveDeferred_ = false;
    bool reloadedInSave_ = false;
    bool restartMessageDue_ = false;
    bool saveWhenIdle_ = false;
    bool unsavedRunAgreed_ = false;
    /// Typed edits are numbered; each marked cell keeps the number of its latest edit.
    std::uint64_t editCount_ = 0;
    std::uint64_t savedEditCount_ = 0;
    std::map<std::pair<int, int>, std::uint64_t> unsavedCells_;
    QElapsedTimer pumpClock_;
    int handlerDepth_ = 0;
    bool exitRequested_ = false;
};

/// The main window of the running program (null when none exists).
extern TForm1 *Form1;

namespace vrk::ui {

/// Sets the window's Busy flag for its lifetime and clears it again, also when an error or an
/// abort unwinds the operation.
class BusyScope
{
public:
    explicit BusyScope(TForm1 &form) : form_(form) { form_.Busy = true; }
    ~BusyScope() { form_.Busy = false; }
    Q_DISABLE_COPY_MOVE(BusyScope)

private:
    TForm1 &form_;
};

} // namespace vrk::ui
