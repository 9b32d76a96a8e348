/*
 * Builds the tool's main window from fixed design coordinates, scales it once to the screen and
 * routes clicks and start-up into operations on EngineTable. Controls are created and recorded in
 * lists, which ScaleToScreen later walks to enlarge fonts, positions and docked panels. The grid
 * reads the engine table through engineModel_ and the proxy engineView_, so code that changes the
 * table calls RefreshViews to show it. Clicks and the first show run inside RunGuarded, which
 * counts nesting in handlerDepth_ and catches exceptions. Long operations call WindowPump, which
 * keeps the window alive and throws AbortOperation once closing was asked for.
 */
#include "VRK_Tool1.h"

#include "core/DataFolder.h"
#include "core/EngineStore.h"
#include "core/StoreUpToDate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

// Set by the first window constructed and cleared by that same window's destructor; a second
// window leaves it alone. It is null before and after that window's life.
TForm1 *Form1 = nullptr;

using vrk::ui::Dock;
using vrk::ui::Panel;

namespace {

// The design's sizes: client area, font, grid defaults.
constexpr int DesignWidth = 992;
constexpr int DesignHeight = 666;
// Fonts are set in pixels because ScaleToScreen multiplies pixelSize(), which Qt reports as -1 for
// a font sized in points.
constexpr int DesignFontPixels = 13;
constexpr int DefaultColumnWidth = 64;
constexpr int DefaultRowHeight = 24;

const QColor PanelColour(0xE9, 0xDB, 0xCB);
const QColor ActiveTabColour(0xFF, 0x80, 0x40);
// Tabs count from 0, so the first tab takes the even colour and the second the odd one, unless the
// tab is active.
const QColor OddTabColour(0xB9, 0xD0, 0xAE);
const QColor EvenTabColour(0xE9, 0xD5, 0x96);

// Multiplies in double, so the product cannot overflow an int, and rounds to the nearest whole
// number: 13 at 1080/768 is 18.28 and gives 18. den must not be 0.
int Scaled(int value, int num, int den)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * num / den));
}

QFont WindowFont(bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(DesignFontPixels);
    font.setBold(bold);
    return font;
}

// Paints the table's cell (0, 0), "Nr.", in the corner above the number column, which Qt
// leaves blank.
class CornerPainter final : public QObject
{
public:
    // Being a child of the corner button, the filter is deleted with it. It keeps only a reference
    // to the table, so the button must go before the table does; the window's destructor sees to
    // that order.
    CornerPainter(QAbstractButton *corner, const vrk::EngineTable &table)
        : QObject(corner), corner_(corner), table_(table)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning false lets the button handle its other events as usual.
        if (watched != corner_ || event->type() != QEvent::Paint)
            return false;
        QPainter painter(corner_);
        QStyleOptionHeader option;
        option.initFrom(corner_);
        option.rect = corner_->rect();
        // Draws the corner as a header with a single section, so it matches the look of the
        // headers beside it.
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.text = table_.Cell(vrk::ColNumber, 0);
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        corner_->style()->drawControl(QStyle::CE_Header, &option, &painter, corner_);
        // The paint event counts as handled, otherwise the button would draw its blank face over
        // the text.
        return true;
    }

private:
    QAbstractButton *corner_;
    const vrk::EngineTable &table_;
};

} // namespace

// The order of the steps matters: the controls exist before models, handlers and extras are
// attached to them, and FormCreate resets the flags last. The store is not read here but in
// FormShow, when the window is first shown. An empty dataFolder lets ChooseDataFolder pick one.
TForm1::TForm1(QString dataFolder, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      dataFolder_(dataFolder.isEmpty() ? vrk::ChooseDataFolder(std::nullopt).folder
                                       : std::move(dataFolder)),
      dialogs_(std::make_unique<vrk::ui::QtDialogs>())
{
    if (!Form1)
        Form1 = this;
    // Both callbacks capture this window, so the pump must not be called after the window is gone.
    // The first one may throw AbortOperation through whatever operation is calling it.
    WindowPump = vrk::Pump([this] { ProcessPendingEvents(); },
                           [this](double fraction) { ShowProgress(fraction); });
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("VRK Tool 1.1"));
    setFont(WindowFont());
    // The window counts among the controls with a font of their own, so scaling its font also
    // reaches the children that inherit it.
    ownFonts_.push_back(this);
    resize(DesignWidth, DesignHeight);
    CreateControls();
    InstallResultLinesModel();
    InstallEpdListModels();
    ConnectHandlers();
    CreateComforts();
    CreateSafety();
    // Centres the unscaled design size; ScaleToScreen centres again once the window has grown.
    // Without a primary screen the position is left to the system.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormCreate();
}

TForm1::~TForm1()
{
    // The views and models read the members (the engine table, the feature states): they go
    // first, while those are still alive.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // findChildren returned a separate list, so deleting the widgets does not disturb the loop
    // over them.
    qDeleteAll(children);
    // The models are children of the window but not widgets, so the list above does not hold them.
    // Left to the QObject destructor, they would outlive the members they read.
    delete engineModel_;
    delete reportModel_;
    if (Form1 == this)
        Form1 = nullptr;
}

// Places a control at design coordinates and records it for ScaleToScreen. Docked controls are not
// placed this way, because their panel gives them their geometry.
void TForm1::PlaceControl(QWidget *control, int x, int y, int width, int height)
{
    control->setGeometry(x, y, width, height);
    placed_.push_back(control);
}

// The controls are built in the designed order (the order of focus): the bottom bar, the pages
// and their bars, then the grids' models and the estimation's and runner's own controls.
void TForm1::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = NewPanel(this, "Panel1", Dock::Fill, 0, PanelColour);
    layout->addWidget(Panel1);
    CreateBottomBar();

    const QColor buttonFace = palette().color(QPalette::Button);
    Panel2 = NewPanel(Panel1, "Panel2", Dock::Fill, 0, buttonFace);
    PageControl1 = new vrk::ui::PageControl(Panel2);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Panel2->DockChild(PageControl1, Dock::Fill);

    TabSheet1 = NewPage(PageControl1, "TabSheet1", QStringLiteral("Elo Estimate"));
    TabSheet3 = NewPage(PageControl1, "TabSheet3", QStringLiteral("EPD Classification"));
    TabSheet2 = NewPage(PageControl1, "TabSheet2", QStringLiteral("Help"));

    CreateEloEstimatePage();
    CreateEpdPage();
    CreateHelpPage();
    PageControl1->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);
    // Runs once the pages and labels exist; ScaleToScreen runs it again, since rounded sizes and
    // scaled fonts can leave a caption short of room.
    FitCaptions();

    CreateEngineGrid();
    CreateReportGrid();
    CreateEstimateControls();
    CreateRunControls();
}

// Docks the new panel only when its parent is itself a Panel. Panel1, whose parent is the window,
// is put into the window's layout by CreateControls instead. Recording it in panels_ is what gets
// its docked extents scaled.
Panel *TForm1::NewPanel(QWidget *parent, const char *name, Dock dock, int extent,
                        const QColor &colour)
{
    auto *p = new Panel(parent);
    p->setObjectName(QLatin1String(name));
    p->SetColour(colour);
    if (auto *owner = qobject_cast<Panel *>(parent))
        owner->DockChild(p, dock, extent);
    panels_.push_back(p);
    return p;
}

QPushButton *TForm1::NewButton(QWidget *parent, const char *name, const char *text, int x, int y,
                               int w, int h)
{
    auto *b = new QPushButton(QLatin1String(text), parent);
    b->setObjectName(QLatin1String(name));
    PlaceControl(b, x, y, w, h);
    return b;
}

// A label with a fixed caption sizes itself to it; one that shows changing text gets the room
// up to its neighbour (width > 0).
QLabel *TForm1::NewLabel(QWidget *parent, const char *name, const QString &text, int x, int y,
                         bool bold, int width, bool rightAligned)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    // Texts such as file names are shown literally; with automatic detection Qt could read a "<"
    // in them as markup.
    l->setTextFormat(Qt::PlainText);
    if (bold) {
        // A font set on the label itself no longer follows the window's size, so the label must be
        // listed for scaling on its own.
        l->setFont(WindowFont(true));
        ownFonts_.push_back(l);
    }
    if (rightAligned) {
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        rightAligned_.push_back(l);
    }
    // A width of 0 or less means the caption decides. Such labels are remembered in autoSized_, so
    // that FitCaptions can widen them later; labels with a given width keep it unless they are
    // right-aligned.
    if (width <= 0) {
        l->adjustSize();
        width = l->width();
        autoSized_.push_back(l);
    }
    // The height comes from the bold font for plain labels too, so both kinds are equally tall on
    // a line.
    PlaceControl(l, x, y, width, QFontMetrics(WindowFont(true)).height() + 2);
    return l;
}

QLineEdit *TForm1::NewEdit(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The user cannot type here; the text is set from code.
    e->setReadOnly(true);
    PlaceControl(e, x, y, w, h);
    return e;
}

vrk::ui::ListBox *TForm1::NewListBox(Panel *parent, const char *name)
{
    auto *l = new vrk::ui::ListBox(parent);
    l->setObjectName(QLatin1String(name));
    parent->DockChild(l, Dock::Fill);
    return l;
}

Panel *TForm1::NewPage(vrk::ui::PageControl *pages, const char *name, const QString &caption)
{
    // Created without a parent, because addTab takes the page over and makes it a child of the tab
    // widget.
    auto *sheet = new Panel;
    sheet->setObjectName(QLatin1String(name));
    sheet->setFrameStyle(QFrame::NoFrame);
    pages->addTab(sheet, caption);
    panels_.push_back(sheet);
    return sheet;
}

// The bar under the pages: the two report buttons, the status label and "Exit".
void TForm1::CreateBottomBar()
{
    const QColor buttonFace = palette().color(QPalette::Button);
    Panel3 = NewPanel(Panel1, "Panel3", Dock::Bottom, 33, buttonFace);
    Button4 = NewButton(Panel3, "Button4", "Generate Separate Htmls", 17, 4, 184, 25);
    Button10 = NewButton(Panel3, "Button10", "Generate Compound Html", 218, 4, 191, 25);
    Label15 = NewLabel(Panel3, "Label15", QStringLiteral("Label15"), 448, 8, false, 330);
    // Status texts (why a line was not fitted, which reports failed) can be longer than the
    // room before "Exit": they wrap onto a second line, centred in the bar, instead of being cut.
    Label15->setWordWrap(true);
    // Replaces the top alignment that a label starts with, so that a single line sits in the
    // middle of the 31-pixel height.
    Label15->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label15->setGeometry(448, 1, 330, 31); // already among the placed controls
    Button1 = NewButton(Panel3, "Button1", "Exit", 784, 4, 75, 25);
}

// Page "Elo Estimate": the result and extra files with ListBox9 and the reports' grid above,
// the estimation's bar and the engine grid below.
void TForm1::CreateEloEstimatePage()
{
    const QColor buttonFace = palette().color(QPalette::Button);
    Panel17 = NewPanel(TabSheet1, "Panel17", Dock::Fill, 0, PanelColour);
    TabSheet1->DockChild(Panel17, Dock::Fill);
    Panel4 = NewPanel(Panel17, "Panel4", Dock::Top, 152, buttonFace);
    Panel7 = NewPanel(Panel4, "Panel7", Dock::Top, 90, buttonFace);
    Label1 = NewLabel(Panel7, "Label1",
                      QStringLiteral("If Testsuite tournament name is \"ab1\", VRK Result File may "
                                     "be \"ab1_t1e_Result.txt\"."),
                      8, 10, true);
    // The caption is right-aligned in a box from x = 28 to 119, which leaves 6 pixels before the
    // edit field at 125.
    Label3 = NewLabel(Panel7, "Label3", QStringLiteral("VRK Result File"), 28, 40, false, 91, true);
    Edit1 = NewEdit(Panel7, "Edit1", 125, 32, 717, 24);
    Button2 = NewButton(Panel7, "Button2", "Browse ...", 848, 32, 81, 25);
    Label14 =
        NewLabel(Panel7, "Label14", QStringLiteral("Extra VRK_Tool.ini"), 12, 68, false, 107, true);
    Edit2 = NewEdit(Panel7, "Edit2", 125, 62, 717, 24);
    Button3 = NewButton(Panel7, "Button3", "Browse ...", 848, 63, 81, 25);
    Panel8 = NewPanel(Panel4, "Panel8", Dock::Fill, 0, buttonFace);
    Panel10 = NewPanel(Panel8, "Panel10", Dock::Left, 227, buttonFace);
    ListBox9 = NewListBox(Panel10, "ListBox9");
    Panel9 = NewPanel(Panel8, "Panel9", Dock::Fill, 0, buttonFace);
    StringGrid1 = new QTableView(Panel9);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    Panel9->DockChild(StringGrid1, Dock::Fill);

    Panel5 = NewPanel(Panel17, "Panel5", Dock::Fill, 0, PanelColour);
    // Taller than the designed 80: the fit statistics sit under the coefficient labels.
    Panel11 = NewPanel(Panel5, "Panel11", Dock::Top, 116, PanelColour);
    Label5 = NewLabel(Panel11, "Label5",
                      QStringLiteral("Click twice to edit table,  put in at least 2 known Elo "
                                     "Ratings (see CCRL) "),
                      128, 12, true);
    Label7 = NewLabel(Panel11, "Label7", QStringLiteral("Move Estimate = A * Moves + B"), 32, 34);
    Label12 = NewLabel(Panel11, "Label12", QStringLiteral("Label12"), 32, 56, false, 118);
    Label13 = NewLabel(Panel11, "Label13", QStringLiteral("Label13"), 154, 56, false, 140);
    Label6 = NewLabel(Panel11, "Label6", QStringLiteral("Score Estimate = C * Score + D"), 699, 37);
    Label10 = NewLabel(Panel11, "Label10", QStringLiteral("Label10"), 699, 59, false, 122);
    Label11 = NewLabel(Panel11, "Label11", QStringLiteral("Label11"), 825, 59, false, 150);
    Button5 = NewButton(Panel11, "Button5", "Calculate Estimates", 298, 49, 161, 25);
    Button9 = NewButton(Panel11, "Button9", "Delete Engine Data", 484, 49, 161, 25);
    Panel12 = NewPanel(Panel5, "Panel12", Dock::Fill, 0, buttonFace);
    StringGrid2 = new QTableView(Panel12);
    StringGrid2->setObjectName(QStringLiteral("StringGrid2"));
    Panel12->DockChild(StringGrid2, Dock::Fill);
}

// Page "EPD Classification": its bar, the eight list pages and the bar of "Delete EPD file".
void TForm1::CreateEpdPage()
{
    const QColor buttonFace = palette().color(QPalette::Button);
    Panel6 = NewPanel(TabSheet3, "Panel6", Dock::Fill, 0, PanelColour);
    TabSheet3->DockChild(Panel6, Dock::Fill);
    Panel13 = NewPanel(Panel6, "Panel13", Dock::Top, 120, buttonFace);
    Label8 = NewLabel(Panel13, "Label8",
                      QStringLiteral("Classify FENs according to piece type of best move"), 88, 16,
                      true);
    Button6 = NewButton(Panel13, "Button6", "Browse for EPD files ...", 17, 45, 185, 25);
    Label9 =
        NewLabel(Panel13, "Label9", QStringLiteral("Output to folder of first EPD file"), 224, 48);
    Button7 = NewButton(Panel13, "Button7", "Classify", 48, 88, 122, 25);
    Label4 = NewLabel(Panel13, "Label4", QStringLiteral("Label4"), 192, 98, false, 600);
    Panel14 = NewPanel(Panel6, "Panel14", Dock::Fill, 0, buttonFace);
    Panel16 = NewPanel(Panel14, "Panel16", Dock::Bottom, 41, buttonFace);
    Button8 = NewButton(Panel16, "Button8", "Delete EPD file from List", 130, 6, 272, 25);
    Panel15 = NewPanel(Panel14, "Panel15", Dock::Fill, 0, buttonFace);
    PageControl2 = new vrk::ui::PageControl(Panel15);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    Panel15->DockChild(PageControl2, Dock::Fill);
    // Each row holds a page's object name, its caption and the object name of its list box. The
    // rows must stay in the same order as the pointers in lists, since the loop pairs them by
    // index.
    const char *const listPages[8][3] = {
        {"TabSheet4", "Input EPD Files", "ListBox1"},
        {"TabSheet5", "1", "ListBox2"},
        {"TabSheet6", "2", "ListBox3"},
        {"TabSheet7", "3", "ListBox4"},
        {"TabSheet8", "4", "ListBox5"},
        {"TabSheet9", "5", "ListBox6"},
        {"TabSheet10", "6", "ListBox7"},
        {"TabSheet11", "Processed EPD Files", "ListBox8"},
    };
    // Holds the addresses of the members, so the loop can fill them: i = 0 creates TabSheet4 and
    // stores its box in ListBox1, i = 7 creates TabSheet11 and stores ListBox8.
    vrk::ui::ListBox **lists[8] = {&ListBox1, &ListBox2, &ListBox3, &ListBox4,
                                   &ListBox5, &ListBox6, &ListBox7, &ListBox8};
    for (int i = 0; i < 8; ++i) {
        Panel *sheet = NewPage(PageControl2, listPages[i][0], QLatin1String(listPages[i][1]));
        *lists[i] = NewListBox(sheet, listPages[i][2]);
    }
}

// Page "Help": the eight lines, then the store's backup and where this copy keeps its data.
void TForm1::CreateHelpPage()
{
    const QColor buttonFace = palette().color(QPalette::Button);
    Panel18 = NewPanel(TabSheet2, "Panel18", Dock::Fill, 0, buttonFace);
    TabSheet2->DockChild(Panel18, Dock::Fill);
    Memo1 = new QPlainTextEdit(Panel18);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setPlainText(QStringLiteral(
        "1. The VRK EPD files must be renamed to VRK01.epd, VRK02.epd, ... VRK49.epd\n"
        "2. Play a Testsuite tournament using PlyDesk.\n"
        "3. Import Testsuite result file into VRK_Tool.\n"
        "4. Supply known Elo Ratings of at least 2 engines (see CCRL).\n"
        "5. Calculate Elo estimates.\n"
        "6. Generate Html.\n"
        "7. If desired, delete all data by deleting VRK_Tool.ini\n"));
    // Under the eight lines: how to undo a save, where this copy keeps its data, and why there.
    Memo1->appendPlainText(StoreBackupHelpLine());
    for (const QString &line : vrk::DataFolderRuleLines())
        Memo1->appendPlainText(line);
    // Shows the folder as an absolute path with native separators, even when dataFolder_ was given
    // as a relative one.
    Memo1->appendPlainText(QStringLiteral("This copy uses: %1")
                               .arg(QDir::toNativeSeparators(QDir(dataFolder_).absolutePath())));
    // Makes the page open at its first line, whatever the appended lines did to the scroll
    // position.
    Memo1->moveCursor(QTextCursor::Start);
    Panel18->DockChild(Memo1, Dock::Fill);
}

void TForm1::CreateEngineGrid()
{
    // The engine grid: a view over the table itself, its row 0 and column 0 as the headers.
    engineModel_ = new vrk::ui::EngineTableModel(EngineTable, this);
    // The view shows the proxy, not the model, so a row in the grid need not be the same row in
    // the table. Use IndexOfCell and TableRow to convert between them.
    engineView_ = new vrk::ui::GridProxy(engineModel_, this);
    cellEditor_ = new vrk::ui::CellEditorDelegate(this);
    // Queued: the box must not open while the view is still closing the editor.
    connect(
        engineModel_, &vrk::ui::EngineTableModel::EngineNameMessage, this,
        [this](const QString &text, bool refused) {
            if (refused)
                Dialogs().ShowError(this, text);
            else
                Dialogs().ShowMessage(this, text);
        },
        Qt::QueuedConnection);
    StringGrid2->setModel(engineView_);
    // The view does not take ownership of a delegate; the window, as its parent, does.
    StringGrid2->setItemDelegate(cellEditor_);
    StringGrid2->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid2->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGrid2->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    StringGrid2->setShowGrid(true);
    StringGrid2->setWordWrap(false);
    // A text wider than its column is cut at the edge instead of ending in dots.
    StringGrid2->setTextElideMode(Qt::ElideNone);
    StringGrid2->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StringGrid2->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StringGrid2->horizontalHeader()->setHighlightSections(false);
    StringGrid2->verticalHeader()->setHighlightSections(false);
    StringGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid2->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // AutoSizeColumns gives an empty column a width of 2; Qt's larger default minimum would not
    // allow that.
    StringGrid2->horizontalHeader()->setMinimumSectionSize(2);
    StringGrid2->verticalHeader()->setMinimumSectionSize(2);
    StringGrid2->horizontalHeader()->setDefaultSectionSize(DefaultColumnWidth);
    StringGrid2->verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    StringGrid2->horizontalHeader()->setFixedHeight(DefaultRowHeight);
    // The number column, table column 0, is drawn by the vertical header, so its width is kept in
    // numberColumnWidth_ and not as a column of the view.
    StringGrid2->verticalHeader()->setFixedWidth(numberColumnWidth_);
    // Qt offers no accessor for the corner button, so it is looked up among the view's children.
    // If none is found the corner stays blank and nothing else changes.
    if (auto *corner = StringGrid2->findChild<QAbstractButton *>()) {
        corner->installEventFilter(new CornerPainter(corner, EngineTable));
    }
    // Starts on the first engine row: table row 0 holds the headings and column 0 the numbers.
    StringGrid2->setCurrentIndex(engineView_->IndexOfCell(1, 1));
}

void TForm1::CreateReportGrid()
{
    // The reports' scratch table: read-only, no fixed rows or columns.
    reportModel_ = new vrk::ui::CellGridModel(103, 20, this);
    StringGrid1->setModel(reportModel_);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setShowGrid(true);
    StringGrid1->setWordWrap(false);
    StringGrid1->setTextElideMode(Qt::ElideNone);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setDefaultSectionSize(DefaultColumnWidth);
    StringGrid1->verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

// Wires the ten buttons through one path. A click enters RunGuarded, and the handlers that end in
// a save additionally pass through RunStoreChanging. A new button that saves must be added to the
// list in saves as well, or it would skip that step.
void TForm1::ConnectHandlers()
{
    const std::pair<QPushButton *, void (TForm1::*)()> handlers[] = {
        {Button1, &TForm1::Button1Click}, {Button2, &TForm1::Button2Click},
        {Button3, &TForm1::Button3Click}, {Button4, &TForm1::Button4Click},
        {Button5, &TForm1::Button5Click}, {Button6, &TForm1::Button6Click},
        {Button7, &TForm1::Button7Click}, {Button8, &TForm1::Button8Click},
        {Button9, &TForm1::Button9Click}, {Button10, &TForm1::Button10Click},
    };
    for (const auto &[button, handler] : handlers) {
        // Operations that end with a save say before they run when nothing may be saved.
        const bool saves = button == Button2 || button == Button3 || button == Button4 ||
                           button == Button5 || button == Button9 || button == Button10;
        // The capture handler = handler makes a copy of its own, because C++17 does not let a
        // lambda capture a structured binding by its plain name.
        connect(button, &QPushButton::clicked, this, [this, handler = handler, saves] {
            RunGuarded([this, handler, saves] {
                if (saves)
                    RunStoreChanging([this, handler] { (this->*handler)(); });
                else
                    (this->*handler)();
            });
        });
    }
    PageControl1->TabBar()->SetDrawTab(
        [this](QPainter &painter, int index, const QRect &rect, bool active) {
            PageControl1DrawTab(painter, index, rect, active);
        });
    PageControl2->TabBar()->SetDrawTab(
        [this](QPainter &painter, int index, const QRect &rect, bool active) {
            PageControl2DrawTab(painter, index, rect, active);
        });
}

// Widens captions to what their text needs and never narrows them, so it can be repeated after
// each change of font or size.
void TForm1::FitCaptions()
{
    for (QLabel *label : autoSized_)
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    // A right-aligned caption keeps its right edge and grows to the left.
    for (QLabel *label : rightAligned_) {
        // Example: a label at x = 28 with width 91 that needs 100 is missing 9, so it moves to x =
        // 19 with width 100 and its right edge stays at 119.
        const int missing = label->sizeHint().width() - label->width();
        if (missing > 0)
            label->setGeometry(label->x() - missing, label->y(), label->width() + missing,
                               label->height());
    }
}

void TForm1::FormCreate()
{
    ScaledToScreen = false;
    Busy = false;
    SuiteStartColumn = vrk::SuiteStartColumn;
}

// Start-up proper: scales the window, empties the fields, loads the store and then decides whether
// it may be saved. It runs for every show that the program causes itself, so a window hidden and
// shown again reloads, but ScaledToScreen keeps it from growing twice.
void TForm1::FormShow()
{
    if (!ScaledToScreen) {
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        // Uses the whole screen, not the area left by task bars. Without a screen, 1024 by 768
        // gives a ratio of 1 and leaves the design sizes unchanged.
        ScaleToScreen(screen ? screen->size() : QSize(1024, 768));
        ScaledToScreen = true;
    }
    Edit1->clear();
    // ListBox1 to ListBox8 show EpdState, which starts empty and which nothing clears.
    ResultLines().SetLines({});
    Label4->clear();
    Label15->clear();
    for (QLabel *label : {Label10, Label11, Label12, Label13, Label16, Label17})
        label->clear();
    Edit2->clear();

    // The headings are table cells in row 0, so they are set before the first refresh and the grid
    // shows them even if loading fails.
    vrk::SetEngineTableHeaders(EngineTable);
    RefreshViews();
    const vrk::LoadResult loaded = LoadStoreAtStart();
    RefreshViews();
    // The read-only folder is tested first, so the user does not get a second message and no save
    // is tried.
    if (folderReadOnly_) {
        // Said by LoadStoreAtStart; nothing can be saved.
        MarkReadOnly();
    } else if (loaded.status == vrk::LoadResult::Unreadable) {
        // Saving now would replace the stored engines with an empty table.
        storeUnreadable_ = true;
        MarkReadOnly();
        Dialogs().ShowError(this, tr("Cannot read the store %1\n\nThe file is left as it is; "
                                     "nothing is saved over it until the program is started "
                                     "again with a readable store.")
                                      .arg(loaded.failure.Text()));
    } else if (vrk::StoreUpToDate(EngineTable, SuiteStartColumn, StorePath(), WindowPump)) {
        // Already sorted and renumbered: rewriting the same bytes would only cost time.
        RefreshViews();
    } else {
        SaveTable();
    }
    // Comes after loading, since the widths are measured from the texts in the table.
    AutoSizeColumns(StringGrid2, true);
}

// Enlarges or shrinks the whole window by one ratio, so its proportions hold. On 1920 by 1080 the
// ratios are 1.875 and 1.406; the height's is smaller, so num/den is 1080/768 and the 992 by 666
// window becomes 1395 by 937. It scales the current sizes, so a second call would scale again.
void TForm1::ScaleToScreen(QSize screenSize)
{
    const int width = screenSize.width();
    const int height = screenSize.height();
    // The smaller ratio wins; on a tie the width's is taken.
    int num = height;
    int den = 768;
    if (width * (1.0 / 1024) <= height * (1.0 / 768)) {
        num = width;
        den = 1024;
    }
    ScaleNumerator = num;
    ScaleDenominator = den;

    resize(Scaled(this->width(), num, den), Scaled(this->height(), num, den));
    for (QWidget *control : ownFonts_) {
        QFont font = control->font();
        // Qt rejects a pixel size of 0, so a very small ratio still leaves 1.
        font.setPixelSize(std::max(1, Scaled(font.pixelSize(), num, den)));
        control->setFont(font);
    }
    for (QWidget *control : placed_) {
        const QRect g = control->geometry();
        control->setGeometry(Scaled(g.x(), num, den), Scaled(g.y(), num, den),
                             Scaled(g.width(), num, den), Scaled(g.height(), num, den));
    }
    // Must follow both loops: it compares the scaled fonts' needs with the scaled widths.
    FitCaptions();
    for (Panel *panel : panels_)
        panel->ScaleExtents(num, den);
    for (QTableView *grid : {StringGrid1, StringGrid2}) {
        QHeaderView *columns = grid->horizontalHeader();
        QHeaderView *rows = grid->verticalHeader();
        const int oldDefault = columns->defaultSectionSize();
        columns->setDefaultSectionSize(Scaled(oldDefault, num, den));
        rows->setDefaultSectionSize(Scaled(rows->defaultSectionSize(), num, den));
        for (int c = 0; c < columns->count(); ++c) {
            if (columns->sectionSize(c) != oldDefault)
                columns->resizeSection(c, Scaled(columns->sectionSize(c), num, den));
        }
    }
    // The heading is kept as tall as a table row, because it stands for the table's row 0.
    StringGrid2->horizontalHeader()->setFixedHeight(
        StringGrid2->verticalHeader()->defaultSectionSize());
    numberColumnWidth_ = Scaled(numberColumnWidth_, num, den);
    StringGrid2->verticalHeader()->setFixedWidth(numberColumnWidth_);
    ScaleComforts(num, den);

    // The grown window would reach past the screen's edge from the centred design position.
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Takes the size with the window frame, but at least the client size, in case the system
        // has not reported the frame yet.
        QRect frame(pos(), frameGeometry().size().expandedTo(size()));
        frame.moveCenter(area.center());
        // If the window is larger than the area, centring gives a negative offset; the limit then
        // keeps the title bar and left edge on screen and lets the other side run over.
        move(std::max(area.left(), frame.left()), std::max(area.top(), frame.top()));
    }
}

void TForm1::Button1Click()
{
    // The click is still inside RunGuarded, so closeEvent refuses this first close and only sets
    // exitRequested_. RunGuarded then queues a second close, which is the one that asks about
    // unsaved edits and ends the window.
    close();
}

void TForm1::Button9Click()
{
    DeleteEngineData();
}

void TForm1::PaintTab(QPainter &painter, const QTabWidget *pages, int index, const QRect &rect,
                      bool active) const
{
    const QColor colour = active ? ActiveTabColour : (index % 2 ? OddTabColour : EvenTabColour);
    painter.fillRect(rect, colour);
    // Keeps a caption that is too long from running into the next tab.
    painter.setClipRect(rect);
    painter.setFont(pages->font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     pages->tabText(index));
}

void TForm1::PageControl1DrawTab(QPainter &painter, int index, const QRect &rect, bool active)
{
    PaintTab(painter, PageControl1, index, rect, active);
}

void TForm1::PageControl2DrawTab(QPainter &painter, int index, const QRect &rect, bool active)
{
    PaintTab(painter, PageControl2, index, rect, active);
}

// Clears the selected engine's row after a confirmation, then saves. Row 0 is the heading row and
// here means that nothing is selected.
void TForm1::DeleteEngineData()
{
    const int row = SelectedRow();
    if (row == 0)
        return;
    // Read before the row is cleared, since the question needs the name.
    const QString name = EngineTable.TrimmedCell(vrk::ColEngine, row);
    if (!Dialogs().AskYesNo(
            this, QStringLiteral("Confirmation"),
            QStringLiteral("Do you really want to delete all data of %1 ?").arg(name)))
        return;
    EngineTable.ClearRow(row);
    RefreshViews();
    // The restart message promises the engine is gone from the store: only true once saved
    // (by the save that is running, when this one was asked for inside it).
    if (!SaveTable())
        return;
    // SaveTable also returns true when the save was only put off, so this second test tells the
    // two apart. The flag keeps the message for later.
    if (SaveDeferred())
        restartMessageDue_ = true;
    else
        Dialogs().ShowMessage(this, QStringLiteral("You need to close and restart VRK_Tool.exe"));
}

// Fits the columns of the engine grid to their widest text; calls for another grid do nothing.
// Besides measuring, it trims table cells that carry outer spaces, so it can change the table's
// contents.
void TForm1::AutoSizeColumns(QTableView *grid, bool measureHeader)
{
    if (grid != StringGrid2)
        return;
    grid->setFont(font());
    const QFontMetrics metrics(font());
    // At most the first ten columns are measured; later ones keep the width they have.
    const int columns = std::min(EngineTable.ColCount(), 10);
    const int rows = EngineTable.RowCount();
    if (rows <= 1)
        return;
    // Every column starts at 2 pixels, which is what remains for one with no text.
    std::vector<int> widths(static_cast<std::size_t>(std::max(columns, 0)), 2);
    // A store of 20,000 engines has 200,000 texts here but far fewer distinct ones (ratings,
    // estimates and suite counts repeat): each is measured once.
    QHash<QString, int> advances;
    auto fit = [&](int col, int row) {
        QByteArrayView stored;
        QString trimmed;
        // The fast path: CellLatin1 hands out the stored bytes directly. Where it returns false,
        // the text is fetched, trimmed and written back below.
        if (EngineTable.CellLatin1(col, row, stored)) {
            if (stored.isEmpty())
                return;
            trimmed = QString::fromLatin1(stored); // held trimmed already
        } else {
            const QString text = EngineTable.Cell(col, row);
            trimmed = vrk::TrimText(text);
            // Trimming only removes characters, so comparing lengths is enough to see a change,
            // and untouched cells are not rewritten.
            if (trimmed.size() != text.size())
                EngineTable.SetCell(col, row, trimmed);
            if (trimmed.isEmpty())
                return;
        }
        auto advance = advances.constFind(trimmed);
        if (advance == advances.cend())
            advance = advances.insert(trimmed, metrics.horizontalAdvance(trimmed));
        int &width = widths[static_cast<std::size_t>(col)];
        // Four pixels are added as a margin: a text 60 pixels wide asks for 64.
        width = std::max(width, advance.value() + 4);
    };
    if (measureHeader) {
        for (int c = 0; c < columns; ++c)
            fit(c, 0);
    }
    // The engine name column is at least as wide as forty digits, even when its names are short.
    const int fortyDigits =
        metrics.horizontalAdvance(QStringLiteral("1234567890123456789012345678901234567890")) + 4;
    for (int r = 1; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            fit(c, r);
    }
    if (columns > 1)
        widths[1] = std::max(widths[1], fortyDigits);
    for (int c = 0; c < columns; ++c) {
        const int width = widths[static_cast<std::size_t>(c)];
        // Table column 0 is the vertical header, so the view counts one less: table column 1 is
        // view column 0.
        if (c == 0) {
            numberColumnWidth_ = width;
            grid->verticalHeader()->setFixedWidth(width);
        } else {
            grid->setColumnWidth(c - 1, width);
        }
    }
    RefreshViews();
    grid->viewport()->update();
}

QString TForm1::StorePath() const
{
    return vrk::StorePath(dataFolder_);
}

// The step that a running operation calls again and again through WindowPump. Events handled here
// can start other handlers, which is why RunGuarded counts its depth.
void TForm1::ProcessPendingEvents()
{
    // Refreshing and event handling run at most once in 20 ms, so frequent calls stay cheap. The
    // first call finds the clock not yet started and goes ahead.
    if (!pumpClock_.isValid() || pumpClock_.elapsed() >= 20) {
        RefreshViews();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Restarted after the events, so the time they took does not count towards the next 20 ms.
        pumpClock_.restart();
    }
    // Tested on each call, even when the events were skipped, so the operation stops at the next
    // call after a close request.
    if (exitRequested_)
        throw vrk::ui::AbortOperation{};
}

// Runs a handler so that no exception reaches Qt's event loop, and tidies up afterwards. Handlers
// can nest through the pump: an outer one has depth 1 and one started meanwhile depth 2.
void TForm1::RunGuarded(const std::function<void()> &handler)
{
    ++handlerDepth_;
    QString error;
    bool failed = false;
    try {
        // AbortOperation is caught apart from other errors, so closing the window during an
        // operation shows no error message.
        handler();
    } catch (const vrk::ui::AbortOperation &) {
        // The window is closing; the operation was cut short on purpose.
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failed = true; // an error that carries no message is shown with an empty one
    }
    --handlerDepth_;
    RefreshViews();
    // Only the outermost handler does this. When an inner one ends, the depth is still 1, and
    // sorting the rows again then would disturb the operation that is still running.
    if (handlerDepth_ == 0) {
        FinishProgress();
        engineView_->Resort();
        AfterHandlers();
    }
    // Shown after the depth has dropped and the views are refreshed, so the box stands over an
    // up-to-date window. When the window is closing, the error is dropped.
    if (failed && !exitRequested_)
        Dialogs().ShowError(this, error);
    if (exitRequested_ && handlerDepth_ == 0) {
        // Close once the handler's stack is gone, not from inside it.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

// Brings the grids and an open cell editor in line with the data. Code here changes EngineTable
// directly, so a change becomes visible only after this call. It needs both models and the cell
// editor, hence not before CreateControls has finished.
void TForm1::RefreshViews()
{
    engineModel_->Refresh();
    reportModel_->Refresh();
    cellEditor_->SyncOpenEditor();
}

void TForm1::SetDialogs(std::unique_ptr<vrk::ui::DialogSeam> dialogs)
{
    // A null argument brings back the Qt dialogs, so dialogs_ is never left empty. The former
    // object is destroyed here and must not be in use.
    dialogs_ = dialogs ? std::move(dialogs) : std::make_unique<vrk::ui::QtDialogs>();
}

// Returns a row of the table, not of the sorted or filtered view. Without a current cell it is row
// 1, or 0 for none while a name filter is set.
int TForm1::SelectedRow() const
{
    const QModelIndex current = StringGrid2->currentIndex();
    if (current.isValid())
        return engineView_->TableRow(current);
    // Row 1 may be one the filter hides: nothing the user cannot see is picked.
    return engineView_->NameFilter().isEmpty() ? 1 : 0;
}

void TForm1::SelectCell(int col, int row)
{
    // col and row are table coordinates. A cell that the view does not show gives an invalid
    // index, and the selection then stays where it was.
    const QModelIndex index = engineView_->IndexOfCell(col, row);
    if (index.isValid())
        StringGrid2->setCurrentIndex(index);
}

QModelIndex TForm1::GridIndexOfCell(int col, int row) const
{
    return engineView_->IndexOfCell(col, row);
}

int TForm1::EngineColumnWidth(int col) const
{
    if (col == 0)
        return numberColumnWidth_;
    return StringGrid2->columnWidth(col - 1);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window is a spontaneous show: no new start-up.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}

// Refuses to close while a handler is active, since destroying the window would pull its members
// from under the running code. RunGuarded repeats the close when the outermost handler has
// returned.
void TForm1::closeEvent(QCloseEvent *event)
{
    if (handlerDepth_ > 0) {
        // An operation is pumping: let it unwind first (the pump throws), then close.
        exitRequested_ = true;
        event->ignore();
        return;
    }
    // Any operation has unwound by now: whether the window closes is the user's answer.
    exitRequested_ = false;
    // The question is skipped when the store is read-only, as the edits could not be saved anyway.
    if (HasUnsavedEdits() && !StoreIsReadOnly() && !AgreeToClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
