#pragma once

#include "run/RunSettings.h"

#include <QDialog>
#include <QString>
#include <atomic>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QVBoxLayout;

namespace vrk::run {
struct RunProgress;
}

namespace vrk::ui {

class DialogSeam;

/// "Run Suites...": engines, suite files, the limit and the jobs of a `vrk run`, run from
/// here with progress per engine and in total. The engines play in their own processes while
/// the dialog keeps processing events. Its settings live in their own file in the data
/// folder, never in the store.
class RunSuitesDialog final : public QDialog
{
    Q_OBJECT
public:
    /// `settingsPath`: the file that remembers the last settings; `defaultResult`: the result
    /// file until the user names another.
    RunSuitesDialog(DialogSeam &dialogs, QString settingsPath, const QString &defaultResult,
                    QWidget *parent = nullptr);
    ~RunSuitesDialog() override;

    /// The result file of a run that finished (empty until one has).
    const QString &FinishedResult() const { return finishedResult_; }
    /// Engines stopped after failures in the finished run.
    const QStringList &StoppedEngines() const { return stoppedEngines_; }
    bool Running() const { return running_; }

    /// Adds an engine by its command (the "Add Engine..." button asks for the program).
    void AddEngine(const QString &command, const QString &name = {}, const QString &options = {});
    /// Adds suite files that are not listed yet.
    void AddSuites(const QStringList &paths);
    /// The settings the controls describe.
    vrk::run::RunSettings Settings() const;

    /// Starts the run; returns when it has ended (finished, refused, failed or cancelled).
    void Start();
    /// Asks a running run to stop; the positions done stay in its journal.
    void Cancel();

    // ---- controls (named for the tests) ----
    QTreeWidget *Engines;
    QPushButton *AddEngineButton, *RemoveEngineButton;
    QListWidget *Suites;
    QPushButton *AddSuitesButton, *RemoveSuiteButton;
    QComboBox *LimitKind;
    QSpinBox *LimitValue, *Jobs;
    QLineEdit *ResultFile;
    QCheckBox *Resume;
    QProgressBar *Total;
    QLabel *Status;
    QPlainTextEdit *Events;
    QPushButton *StartButton, *CancelButton;

    /// Escape and the close button stop a run first; the dialog closes once it has ended.
    void reject() override;

private:
    void ChooseEngine();
    void ChooseSuites();
    void LoadSettings();
    void SaveSettings() const;
    void SetInputsEnabled(bool enabled);
    void ShowProgress(const vrk::run::RunProgress &progress);
    void ResultChanged();

    DialogSeam &dialogs_;
    QString settingsPath_;
    QVBoxLayout *engineBars_ = nullptr;
    QList<QProgressBar *> bars_;
    bool running_ = false;
    bool closeAfterRun_ = false;
    std::atomic<bool> stop_{false};
    QString finishedResult_;
    QStringList stoppedEngines_;
};

} // namespace vrk::ui
