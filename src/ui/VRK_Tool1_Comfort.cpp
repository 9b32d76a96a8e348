// Comforts around the described controls: the search box and sorting headers of the engine
// grid, its context menu, the progress bar and "Open Folder", keyboard shortcuts, drop targets
// and the scale of scroll bars and dialogs.
#include "DropTarget.h"
#include "StatusTexts.h"
#include "VRK_Tool1.h"
#include "core/EngineCsv.h"
#include "core/ReplacedFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QToolTip>
#include <cmath>

namespace {

constexpr int ProgressSteps = 1000;

// The window's style with the sizes that fonts do not carry (scroll bars, check marks, icons)
// multiplied by the window's scale, so they grow with it on a large screen.
class ScaledStyle final : public QProxyStyle
{
public:
    ScaledStyle(const QString &baseStyle, double factor) : QProxyStyle(baseStyle), factor_(factor)
    {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        const int size = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_ScrollBarExtent:
        case PM_ScrollBarSliderMin:
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_SmallIconSize:
        case PM_ButtonIconSize:
        case PM_ListViewIconSize:
        case PM_HeaderMarkSize:
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        // Dialogs: their margins, spacing and icons, so a message box is not a cramped
        // small-print box at the window's size.
        case PM_MessageBoxIconSize:
        case PM_LayoutLeftMargin:
        case PM_LayoutTopMargin:
        case PM_LayoutRightMargin:
        case PM_LayoutBottomMargin:
        case PM_LayoutHorizontalSpacing:
        case PM_LayoutVerticalSpacing:
        case PM_LargeIconSize:
        case PM_IconViewIconSize:
        case PM_ToolBarIconSize:
        case PM_TabBarIconSize:
        // The clear button of the search box.
        case PM_LineEditIconSize:
        case PM_LineEditIconMargin:
            return static_cast<int>(std::lround(size * factor_));
        default:
            return size;
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override
    {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        // Fusion indents a menu item's text by a share of the item's height, which grows with
        // the font, but sizes the item with fixed margins: a long item would be elided
        // ("Exp…SV…") without this room.
        if (type == CT_MenuItem)
            size.rwidth() += size.height();
        return size;
    }

private:
    double factor_;
};

// Tooltips of PageControl2's tabs, made when they are asked for, so the counts are current.
class TabTipFilter final : public QObject
{
public:
    TabTipFilter(QTabBar *tabs, std::function<QString(int)> tip)
        : QObject(tabs), tabs_(tabs), tip_(std::move(tip))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != tabs_ || event->type() != QEvent::ToolTip)
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = tabs_->tabAt(help->pos());
        if (index < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip_(index), tabs_);
        return true;
    }

private:
    QTabBar *tabs_;
    std::function<QString(int)> tip_;
};

void SetMnemonic(QPushButton *button, int position)
{
    QString text = button->text();
    text.insert(position, u'&');
    button->setText(text);
}

} // namespace

void TForm1::CreateComforts()
{
    // The search box, left of the grid's instruction in the tan panel.
    FindEdit = new QLineEdit(Panel11);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindEdit->setPlaceholderText(tr("Find engine"));
    FindEdit->setToolTip(tr("Shows only the engines whose name contains this text (Ctrl+F)"));
    FindEdit->setClearButtonEnabled(true);
    PlaceControl(FindEdit, 8, 8, 114, 22);
    connect(FindEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { engineView_->SetNameFilter(text); });

    // Header clicks sort the view up, down, then back to the store's order.
    QHeaderView *header = StringGrid2->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { engineView_->SortBy(column, order); });

    // Copy and export from the grid.
    auto *copy = new QAction(tr("&Copy"), StringGrid2);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(SelectedCellsText()); });
    StringGrid2->addAction(copy);
    auto *exportCsv = new QAction(tr("&Export CSV…"), StringGrid2);
    connect(exportCsv, &QAction::triggered, this, [this] {
        // The table is half written while an operation runs.
        if (Busy)
            return;
        RunGuarded([this] {
            vrk::ui::OpenFileOptions options;
            options.filter = tr("CSV Files (*.csv)");
            options.defaultSuffix = QStringLiteral("csv");
            options.initialFolder = DialogFolder(QStringLiteral("csv"), DataFolder());
            options.fileName = QStringLiteral("VRK_Tool.csv");
            const QString path = Dialogs().SaveFile(this, options);
            if (path.isEmpty())
                return;
            RememberDialogFolder(QStringLiteral("csv"), path);
            ExportCsv(path);
        });
    });
    StringGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid2, &QWidget::customContextMenuRequested, this,
            [this, copy, exportCsv](const QPoint &pos) {
                QMenu menu(this);
                menu.addAction(copy);
                menu.addAction(exportCsv);
                menu.exec(StringGrid2->viewport()->mapToGlobal(pos));
            });

    // Bottom bar, right of "Exit": "Open Folder" when idle, the progress bar while working.
    OpenFolderButton = new QPushButton(tr("Open &Folder"), Panel3);
    OpenFolderButton->setObjectName(QStringLiteral("OpenFolderButton"));
    OpenFolderButton->setToolTip(tr("Opens the data folder in the file manager"));
    PlaceControl(OpenFolderButton, 866, 4, 118, 25);
    connect(OpenFolderButton, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            if (!Dialogs().OpenFolder(DataFolder()))
                Dialogs().ShowError(this, tr("Cannot open the folder %1 in the file manager")
                                              .arg(QDir::toNativeSeparators(DataFolder())));
        });
    });
    ProgressBar1 = new QProgressBar(Panel3);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, ProgressSteps);
    ProgressBar1->setTextVisible(false);
    PlaceControl(ProgressBar1, 866, 8, 118, 17);
    ProgressBar1->hide();

    // Mnemonics: the underlined letter with Alt presses the button. Each letter is used once in
    // the window: a letter shared with a button of the hidden page would only move the focus.
    const std::pair<QPushButton *, int> mnemonics[] = {
        {Button4, 9},         // Generate &Separate Htmls
        {Button10, 9},        // Generate &Compound Html
        {Button1, 1},         // E&xit
        {Button2, 0},         // &Browse ...
        {Button3, 2},         // Br&owse ...
        {Button5, 10},        // Calculate &Estimates
        {Button9, 0},         // &Delete Engine Data
        {Button6, 12},        // Browse for E&PD files ...
        {Button7, 2},         // Cl&assify
        {Button8, 21},        // Delete EPD file from &List
        {Button11, 7},        // Load Ra&tings…
        {Button12, 1},        // S&how Plot
        {RunSuitesButton, 0}, // &Run Suites...
    };
    for (const auto &[button, position] : mnemonics)
        if (button)
            SetMnemonic(button, position);

    const auto onEloPage = [this](QPushButton *button) {
        return [this, button] {
            PageControl1->setCurrentWidget(TabSheet1);
            button->click();
        };
    };
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this,
            onEloPage(Button2));
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this,
            onEloPage(Button5));
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        PageControl1->setCurrentWidget(TabSheet1);
        FindEdit->setFocus(Qt::ShortcutFocusReason);
        FindEdit->selectAll();
    });

    PageControl2->TabBar()->installEventFilter(new TabTipFilter(
        PageControl2->TabBar(), [this](int index) { return EpdTabToolTip(index); }));

    vrk::ui::InstallDropTargets(*this);
}

void TForm1::ScaleComforts(int num, int den)
{
    if (num == den)
        return;
    const double factor = static_cast<double>(num) / den;
    // Dialogs, menus and tooltips are windows of their own: they take the application's font
    // and style, not the window's.
    static const QString baseStyle = QApplication::style()->name();
    QApplication::setStyle(new ScaledStyle(baseStyle, factor));
    static const QFont baseFont = QApplication::font();
    QFont font = baseFont;
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    QApplication::setFont(font);
}

void TForm1::ShowProgress(double fraction)
{
    const int value = static_cast<int>(std::lround(fraction * ProgressSteps));
    if (ProgressBar1->isHidden()) {
        OpenFolderButton->hide();
        ProgressBar1->setValue(0);
        ProgressBar1->show();
    }
    // The bar only moves forward within one operation (a later phase may start afresh).
    if (value > ProgressBar1->value())
        ProgressBar1->setValue(value);
}

void TForm1::FinishProgress()
{
    if (ProgressBar1->isHidden())
        return;
    ProgressBar1->setValue(ProgressSteps);
    ProgressBar1->hide();
    OpenFolderButton->show();
}

QString TForm1::DialogFolder(const QString &dialog, const QString &designed) const
{
    const auto found = dialogFolders_.find(dialog);
    return found == dialogFolders_.end() ? designed : found->second;
}

void TForm1::RememberDialogFolder(const QString &dialog, const QString &chosenFile)
{
    dialogFolders_[dialog] = QFileInfo(chosenFile).absolutePath();
}

bool TForm1::ExportCsv(const QString &path)
{
    // Old or new, never a part, and no temporary left by a kill.
    vrk::ReplacedFile file(path);
    const QByteArray bytes = vrk::EngineTableCsvUtf8(EngineTable);
    if (!file.Open() || !file.Write(bytes) || !file.Commit()) {
        Dialogs().ShowError(
            this, tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.Error()));
        return false;
    }
    int engines = 0;
    for (int row = 1; row < EngineTable.RowCount(); ++row)
        engines += EngineTable.IsEngineRow(row) ? 1 : 0;
    Label15->setText(vrk::ui::ExportedText(engines, path));
    return true;
}

QString TForm1::SelectedCellsText() const
{
    const QItemSelection selection = StringGrid2->selectionModel()->selection();
    if (selection.isEmpty())
        return {};
    // The grid allows one contiguous range; its rows in the order the view shows them.
    const QItemSelectionRange &range = selection.first();
    QString text;
    for (int r = range.top(); r <= range.bottom(); ++r) {
        for (int c = range.left(); c <= range.right(); ++c) {
            if (c > range.left())
                text += u'\t';
            QString cell = engineView_->index(r, c).data(Qt::DisplayRole).toString();
            // A tab or line break inside a cell would split it in the spreadsheet.
            cell.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
            text += cell;
        }
        text += u'\n';
    }
    return text;
}

QString TForm1::EpdTabToolTip(int index) const
{
    const auto list = static_cast<vrk::EpdList>(index);
    return vrk::ui::EpdTabText(index, EpdState.Count(list));
}
