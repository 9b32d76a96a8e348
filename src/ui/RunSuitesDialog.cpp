/*
 * Collects the engines, suite files and limits of a run, carries the run out and shows how it
 * goes. Start reads the controls through Settings, stores them, locks the inputs and calls
 * RunSuites, which returns only when the run has ended. Meanwhile its callbacks update the display
 * and let Qt deliver events, so the Stop button works. Cancel merely sets stop_, which the run
 * polls, and reject puts off closing until Start gets control back. A finished run accepts the
 * dialog; other outcomes leave a status text.
 */
#include "RunSuitesDialog.h"

#include "Dialogs.h"
#include "run/SuiteRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vrk::ui {

namespace {

// The values index the texts of an engine's row, so they must keep the order of the header labels
// and of the list in AddEngine.
enum EngineColumn
{
    CommandColumn,
    NameColumn,
    OptionsColumn,
};

// "Threads=1, Hash=16" as the engine's option pairs.
QList<QPair<QString, QString>> ParseOptions(const QString &text)
{
    QList<QPair<QString, QString>> options;
    // Commas separate the pairs before anything else is looked at, so a value cannot contain one.
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype split = part.indexOf(u'=');
        // Only the first '=' splits: "A=b=c" gives the name "A" and the value "b=c". A part
        // without '=' or with nothing before it is dropped silently.
        if (split > 0)
            options.append({part.left(split).trimmed(), part.mid(split + 1).trimmed()});
    }
    return options;
}

// Rounds up to whole seconds, so 1 ms left shows as "0:01" and not as "0:00". 61001 ms becomes 62
// s, shown as "1:02". Minutes run on past 59: an hour is "60:00".
QString Duration(qint64 ms)
{
    const qint64 s = (ms + 999) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

RunSuitesDialog::RunSuitesDialog(DialogSeam &dialogs, QString settingsPath,
                                 const QString &defaultResult, QWidget *parent)
    : QDialog(parent), dialogs_(dialogs), settingsPath_(std::move(settingsPath))
{
    setObjectName(QStringLiteral("RunSuitesDialog"));
    setWindowTitle(QStringLiteral("Run Suites"));
    auto *layout = new QVBoxLayout(this);

    auto *engineBox = new QGroupBox(QStringLiteral("Engines (UCI)"), this);
    auto *engineLayout = new QVBoxLayout(engineBox);
    Engines = new QTreeWidget(engineBox);
    Engines->setObjectName(QStringLiteral("Engines"));
    Engines->setHeaderLabels({QStringLiteral("Command"),
                              QStringLiteral("Name (empty: its id name)"),
                              QStringLiteral("Options (NAME=VALUE, ...)")});
    Engines->setRootIsDecorated(false);
    // These triggers work only on items that carry the editable flag, which AddEngine sets.
    Engines->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    Engines->header()->setSectionResizeMode(QHeaderView::Stretch);
    engineLayout->addWidget(Engines);
    auto *engineButtons = new QHBoxLayout;
    AddEngineButton = new QPushButton(QStringLiteral("Add Engine..."), engineBox);
    RemoveEngineButton = new QPushButton(QStringLiteral("Remove Engine"), engineBox);
    engineButtons->addWidget(AddEngineButton);
    engineButtons->addWidget(RemoveEngineButton);
    engineButtons->addStretch();
    engineLayout->addLayout(engineButtons);
    layout->addWidget(engineBox);

    auto *suiteBox = new QGroupBox(QStringLiteral("Suite files (EPD)"), this);
    auto *suiteLayout = new QVBoxLayout(suiteBox);
    Suites = new QListWidget(suiteBox);
    Suites->setObjectName(QStringLiteral("Suites"));
    Suites->setSelectionMode(QAbstractItemView::ExtendedSelection);
    suiteLayout->addWidget(Suites);
    auto *suiteButtons = new QHBoxLayout;
    AddSuitesButton = new QPushButton(QStringLiteral("Add Suites..."), suiteBox);
    RemoveSuiteButton = new QPushButton(QStringLiteral("Remove Suite"), suiteBox);
    suiteButtons->addWidget(AddSuitesButton);
    suiteButtons->addWidget(RemoveSuiteButton);
    suiteButtons->addStretch();
    suiteLayout->addLayout(suiteButtons);
    layout->addWidget(suiteBox);

    auto *form = new QFormLayout;
    auto *limitRow = new QHBoxLayout;
    LimitKind = new QComboBox(this);
    LimitKind->addItems({QStringLiteral("Movetime (ms)"), QStringLiteral("Depth (plies)"),
                         QStringLiteral("Nodes")});
    LimitValue = new QSpinBox(this);
    // QSpinBox holds an int, so the upper end has to stay below 2147483647.
    LimitValue->setRange(1, 2000000000);
    LimitValue->setValue(1000);
    limitRow->addWidget(LimitKind);
    limitRow->addWidget(LimitValue, 1);
    form->addRow(QStringLiteral("Limit per position"), limitRow);
    Jobs = new QSpinBox(this);
    Jobs->setRange(0, 1024);
    // QSpinBox shows this text in place of its minimum, so 0 means automatic. Raising the minimum
    // would move the text to another number.
    Jobs->setSpecialValueText(
        QStringLiteral("Automatic (%1 cores / Threads)").arg(QThread::idealThreadCount()));
    form->addRow(QStringLiteral("Engine processes at once"), Jobs);
    ResultFile = new QLineEdit(defaultResult, this);
    ResultFile->setObjectName(QStringLiteral("ResultFile"));
    form->addRow(QStringLiteral("Result file"), ResultFile);
    Resume =
        new QCheckBox(QStringLiteral("Continue the interrupted run of this result file"), this);
    form->addRow(QString(), Resume);
    layout->addLayout(form);

    Total = new QProgressBar(this);
    Total->setFormat(QString()); // until the run knows its positions
    Total->setValue(0);
    layout->addWidget(Total);
    // Stays empty until ShowProgress learns how many engines there are and adds a bar for each.
    engineBars_ = new QVBoxLayout;
    layout->addLayout(engineBars_);
    Status = new QLabel(this);
    Status->setWordWrap(true);
    Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Status);
    Events = new QPlainTextEdit(this);
    Events->setReadOnly(true);
    // Beyond 2000 lines the oldest are dropped, which bounds the memory of a long run with many
    // notices.
    Events->setMaximumBlockCount(2000);
    Events->setPlaceholderText(QStringLiteral("Timeouts, restarts and skipped lines show here."));
    Events->setMaximumHeight(fontMetrics().lineSpacing() * 6);
    layout->addWidget(Events);

    auto *buttons = new QDialogButtonBox(this);
    // The roles only place the buttons, because the accepted and rejected signals of the box are
    // not connected.
    StartButton = buttons->addButton(QStringLiteral("Start"), QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Start is no accept: the dialog closes by itself when a run finishes.
    connect(StartButton, &QPushButton::clicked, this, &RunSuitesDialog::Start);
    connect(CancelButton, &QPushButton::clicked, this, &RunSuitesDialog::reject);
    connect(AddEngineButton, &QPushButton::clicked, this, &RunSuitesDialog::ChooseEngine);
    // A deleted item leaves its tree by itself. With no current item the pointer is null and the
    // delete does nothing.
    connect(RemoveEngineButton, &QPushButton::clicked, this,
            [this] { delete Engines->currentItem(); });
    connect(AddSuitesButton, &QPushButton::clicked, this, &RunSuitesDialog::ChooseSuites);
    // selectedItems returns a separate list, so the loop is not disturbed while the deleted items
    // leave the widget.
    connect(RemoveSuiteButton, &QPushButton::clicked, this,
            [this] { qDeleteAll(Suites->selectedItems()); });
    connect(ResultFile, &QLineEdit::textChanged, this, &RunSuitesDialog::ResultChanged);

    // In text units: the application's font follows the window's scale.
    resize(fontMetrics().averageCharWidth() * 110, fontMetrics().lineSpacing() * 38);
    // Must follow the creation of the controls, since it fills them. A stored result file replaces
    // defaultResult here.
    LoadSettings();
    // textChanged is silent when the stored name equals the default or none is stored, so the
    // Resume box is set once directly.
    ResultChanged();
}

RunSuitesDialog::~RunSuitesDialog() = default;

void RunSuitesDialog::AddEngine(const QString &command, const QString &name, const QString &options)
{
    // The constructor appends the item to the tree, which owns it from then on.
    auto *item = new QTreeWidgetItem(Engines, {command, name, options});
    // Tree items are not editable by default; without the flag the user could not correct a
    // command, name or options in place.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
}

void RunSuitesDialog::AddSuites(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QString shown = QDir::toNativeSeparators(path);
        // The search compares the native form with what is listed. A path given twice in the same
        // call is caught too, because the first is already in the list when the second is checked.
        if (Suites->findItems(shown, Qt::MatchExactly).isEmpty())
            Suites->addItem(shown);
    }
}

void RunSuitesDialog::ChooseEngine()
{
    OpenFileOptions options;
    options.filter = QStringLiteral("Engines (*)");
    options.defaultSuffix = QStringLiteral("*");
    options.initialFolder =
        QFileInfo::exists(QStringLiteral("/usr/games")) ? QStringLiteral("/usr/games") : QString();
    options.mustExist = true;
    const QString program = dialogs_.OpenFile(this, options);
    if (program.isEmpty())
        return;
    // A path with blanks is one word of the command.
    AddEngine(program.contains(u' ') ? u'"' + program + u'"' : program);
}

void RunSuitesDialog::ChooseSuites()
{
    OpenFileOptions options;
    options.filter = QStringLiteral("EPD Files (*.epd);;All Files (*.*)");
    options.defaultSuffix = QStringLiteral("epd");
    options.initialFolder = QStringLiteral(".");
    options.mustExist = true;
    // An empty list adds nothing, so it needs no check of its own.
    AddSuites(dialogs_.OpenFiles(this, options));
}

// Reads the controls without judging them: empty lists and an empty result name pass through, and
// Start turns them down.
vrk::run::RunSettings RunSuitesDialog::Settings() const
{
    vrk::run::RunSettings settings;
    for (int i = 0; i < Engines->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = Engines->topLevelItem(i);
        settings.engines.append({item->text(CommandColumn).trimmed(),
                                 item->text(NameColumn).trimmed(),
                                 ParseOptions(item->text(OptionsColumn))});
    }
    // The list shows native separators, while the run gets forward slashes as Qt uses them.
    for (int i = 0; i < Suites->count(); ++i)
        settings.suites << QDir::fromNativeSeparators(Suites->item(i)->text());
    // The index is cast straight to the kind, so the entries of LimitKind must stay in the order
    // of the enumerators.
    settings.limit = {vrk::run::SearchLimit::Kind(LimitKind->currentIndex()), LimitValue->value()};
    settings.jobs = Jobs->value();
    settings.resultPath = QDir::fromNativeSeparators(ResultFile->text().trimmed());
    settings.resume = Resume->isChecked();
    return settings;
}

// Adds to the lists instead of replacing them, so it belongs in the constructor, where they are
// still empty. With no settings file it leaves no engines or suites, the first limit kind, 1000,
// automatic jobs and the default result file.
void RunSuitesDialog::LoadSettings()
{
    QSettings stored(settingsPath_, QSettings::IniFormat);
    const int engines = stored.beginReadArray(QStringLiteral("engines"));
    for (int i = 0; i < engines; ++i) {
        stored.setArrayIndex(i);
        AddEngine(stored.value(QStringLiteral("command")).toString(),
                  stored.value(QStringLiteral("name")).toString(),
                  stored.value(QStringLiteral("options")).toString());
    }
    stored.endArray();
    // QSettings may read a list of one entry back as a plain string; toStringList makes it a list
    // again.
    AddSuites(stored.value(QStringLiteral("suites")).toStringList());
    // The combo box has three entries. A stored 7 becomes 2 and a -1 becomes 0, where an index out
    // of range would leave nothing selected and Settings would cast -1 to a kind.
    LimitKind->setCurrentIndex(std::clamp(stored.value(QStringLiteral("limit"), 0).toInt(), 0, 2));
    // The spin box limits the number to its own range, so a stored 0 or an unreadable text, which
    // toInt turns into 0, ends up as 1.
    LimitValue->setValue(stored.value(QStringLiteral("value"), 1000).toInt());
    Jobs->setValue(stored.value(QStringLiteral("jobs"), 0).toInt());
    const QString result = stored.value(QStringLiteral("result")).toString();
    if (!result.isEmpty())
        ResultFile->setText(result);
}

void RunSuitesDialog::SaveSettings() const
{
    QSettings stored(settingsPath_, QSettings::IniFormat);
    // Array entries are stored under their index. Without clearing, going from three engines to
    // one would leave the second and third behind in the file. It also removes every other key, so
    // the file must belong to this dialog alone.
    stored.clear();
    stored.beginWriteArray(QStringLiteral("engines"));
    for (int i = 0; i < Engines->topLevelItemCount(); ++i) {
        stored.setArrayIndex(i);
        const QTreeWidgetItem *item = Engines->topLevelItem(i);
        // Stored as typed, without the trimming that Settings does, so the row comes back as the
        // user left it.
        stored.setValue(QStringLiteral("command"), item->text(CommandColumn));
        stored.setValue(QStringLiteral("name"), item->text(NameColumn));
        stored.setValue(QStringLiteral("options"), item->text(OptionsColumn));
    }
    stored.endArray();
    QStringList suites;
    for (int i = 0; i < Suites->count(); ++i)
        suites << Suites->item(i)->text();
    stored.setValue(QStringLiteral("suites"), suites);
    stored.setValue(QStringLiteral("limit"), LimitKind->currentIndex());
    stored.setValue(QStringLiteral("value"), LimitValue->value());
    stored.setValue(QStringLiteral("jobs"), Jobs->value());
    stored.setValue(QStringLiteral("result"), ResultFile->text());
    stored.sync();
}

void RunSuitesDialog::ResultChanged()
{
    // A journal beside the result file: the run that wrote it was interrupted.
    const QString result = QDir::fromNativeSeparators(ResultFile->text().trimmed());
    // Sets the box afresh on each change of the name, so a tick made by hand lasts only until the
    // name is edited again. The empty name is ruled out before a journal path is formed.
    Resume->setChecked(!result.isEmpty() && QFile::exists(vrk::run::RunFiles(result).journal));
}

void RunSuitesDialog::SetInputsEnabled(bool enabled)
{
    // CancelButton is missing from the list on purpose: it must stay usable during a run, when it
    // is the Stop button.
    for (QWidget *input : std::initializer_list<QWidget *>{
             Engines, AddEngineButton, RemoveEngineButton, Suites, AddSuitesButton,
             RemoveSuiteButton, LimitKind, LimitValue, Jobs, ResultFile, Resume, StartButton})
        input->setEnabled(enabled);
    CancelButton->setText(enabled ? QStringLiteral("Cancel") : QStringLiteral("Stop"));
}

void RunSuitesDialog::ShowProgress(const vrk::run::RunProgress &progress)
{
    Total->setFormat(QStringLiteral("%v of %m positions"));
    // A progress bar with a range of 0 to 0 shows a busy animation, so a total of 0 is raised to 1
    // and the bar stays empty.
    Total->setMaximum(std::max(1, progress.total));
    Total->setValue(progress.done);
    // Adds only the bars still lacking, so later calls and later runs reuse those already there.
    // Bar i belongs to engine i.
    for (qsizetype i = bars_.size(); i < progress.engines.size(); ++i) {
        auto *bar = new QProgressBar(this);
        engineBars_->addWidget(bar);
        bars_.append(bar);
    }
    for (qsizetype i = 0; i < progress.engines.size(); ++i) {
        const vrk::run::EngineProgress &engine = progress.engines[i];
        bars_[i]->setMaximum(std::max(1, engine.total));
        bars_[i]->setValue(engine.done);
        bars_[i]->setFormat(engine.name + (engine.stopped ? QStringLiteral(": stopped, %v of %m")
                                                          : QStringLiteral(": %v of %m")));
    }
    QString text = QStringLiteral("%1 of %2 positions, %3 engine process(es) at once")
                       .arg(progress.done)
                       .arg(progress.total)
                       .arg(progress.jobs);
    // With no rate yet there is no estimate to give, so the text ends after the number of
    // processes.
    if (progress.rate > 0)
        text += QStringLiteral(", %1 per second, %2 left")
                    .arg(progress.rate, 0, 'f', 1)
                    .arg(Duration(progress.remainingMs));
    Status->setText(text);
}

void RunSuitesDialog::Start()
{
    // Events are handled while a run is going on, so Start can be called again from inside itself;
    // a nested run must not begin.
    if (running_)
        return;
    const vrk::run::RunSettings settings = Settings();
    if (settings.engines.isEmpty() || settings.suites.isEmpty() || settings.resultPath.isEmpty()) {
        Status->setText(QStringLiteral("Add at least one engine and one suite file, and name the "
                                       "result file."));
        return;
    }
    // Stored before the run, so the entries are kept even if it fails or is stopped.
    SaveSettings();
    running_ = true;
    // A stop from the previous run would otherwise end this one at its first check.
    stop_ = false;
    SetInputsEnabled(false);
    Events->clear();
    Status->setText(QStringLiteral("Starting the engines ..."));

    // The callbacks refer to this call's timer and to the dialog, which must both exist until
    // RunSuites returns. The dialog must therefore not be deleted by an event handled during the
    // run.
    vrk::run::RunCallbacks callbacks;
    QElapsedTimer sincePump;
    sincePump.start();
    // The run waits for its engines in short steps; in between the dialog and the window
    // take their events (about 50 times a second is enough to stay responsive).
    callbacks.pump = [&sincePump] {
        if (sincePump.elapsed() < 20)
            return;
        sincePump.restart();
        QCoreApplication::processEvents();
    };
    callbacks.progress = [this](const vrk::run::RunProgress &progress) { ShowProgress(progress); };
    callbacks.notice = [this](const QString &text) { Events->appendPlainText(text); };
    callbacks.stopRequested = [this] { return stop_.load(); };
    const vrk::run::RunReport report = vrk::run::RunSuites(settings, callbacks);

    // Comes before the outcome is handled: from here on reject closes the dialog again instead of
    // asking for a stop.
    running_ = false;
    SetInputsEnabled(true);
    switch (report.status) {
    case vrk::run::RunReport::Finished:
        // Both results are set before accept, because slots connected to its signals may read them
        // right away.
        finishedResult_ = report.files.result;
        stoppedEngines_ = report.stoppedEngines;
        accept();
        return;
    case vrk::run::RunReport::Interrupted:
        // Positions from the journal and those just played are added up: 30 and 12 of 100 show as
        // "42 of 100".
        Status->setText(QStringLiteral("Stopped. %1 of %2 positions are kept in %3; Start "
                                       "continues the run.")
                            .arg(report.fromJournal + report.played)
                            .arg(report.positions)
                            .arg(QDir::toNativeSeparators(report.files.journal)));
        // The name has not changed, so no signal comes. The call ticks Resume if the run left a
        // journal, and the next Start then continues it.
        ResultChanged();
        break;
    case vrk::run::RunReport::Refused:
    case vrk::run::RunReport::Failed:
        Status->setText(report.error);
        break;
    }
    // Reached only by runs that did not finish, since a finished one has already accepted the
    // dialog.
    if (closeAfterRun_)
        QDialog::reject();
}

void RunSuitesDialog::Cancel()
{
    // Returns at once; the run ends later, when it next asks stopRequested. Without a run the flag
    // does no more than wait for Start to clear it.
    stop_ = true;
}

void RunSuitesDialog::reject()
{
    if (running_) {
        // The run is inside Start below us on the stack: it ends first, then the dialog.
        Cancel();
        // sender() is CancelButton only when its click led here. Escape and the close button of
        // the window call reject without it, so they also close the dialog afterwards. The latest
        // request counts: Stop pressed after Escape keeps the dialog open.
        closeAfterRun_ = sender() != CancelButton;
        return;
    }
    QDialog::reject();
}

} // namespace vrk::ui
