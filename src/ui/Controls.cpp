/*
 * Implements the window's own widgets: a panel that docks its children, a tab bar painted by a
 * callback, a list box and a cell editor. Panel keeps its docked children in one list, and a
 * change to that list or a resize runs Relayout, which cuts each child's strip from the space
 * still free. The cell editor's delegate remembers the cell and its text when an edit opens, sends
 * each keystroke to the model, and hands the remembered text over when the editor is destroyed.
 */
#include "Controls.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace vrk::ui {

Panel::Panel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void Panel::SetColour(const QColor &colour)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
    // A child widget does not fill its background by default, so the palette colour alone would
    // not show.
    setAutoFillBackground(true);
}

void Panel::DockChild(QWidget *child, Dock dock, int extent)
{
    // Docking a child again drops its old entry and appends a new one, so it becomes the last of
    // its edge. With Dock::None it only leaves the list and keeps its present geometry.
    auto found = std::find_if(docked_.begin(), docked_.end(),
                              [child](const Docked &d) { return d.widget == child; });
    if (found != docked_.end())
        docked_.erase(found);
    if (dock != Dock::None)
        docked_.push_back({child, dock, extent});
    Relayout();
}

Dock Panel::DockOf(const QWidget *child) const
{
    for (const Docked &d : docked_) {
        if (d.widget == child)
            return d.dock;
    }
    return Dock::None;
}

int Panel::ExtentOf(const QWidget *child) const
{
    for (const Docked &d : docked_) {
        if (d.widget == child)
            return d.extent;
    }
    // A docked child may have extent 0 too; DockOf tells the two cases apart.
    return 0;
}

void Panel::ScaleExtents(int num, int den)
{
    // Works on the current, already rounded extent, so rounding adds up: 15 scaled by 1/2 becomes
    // 8, and scaling that by 2/1 gives 16. den must not be 0.
    for (Docked &d : docked_)
        d.extent = static_cast<int>(std::lround(static_cast<double>(d.extent) * num / den));
    Relayout();
}

void Panel::Relayout()
{
    // The contents rectangle leaves out the frame, so children do not cover the raised border.
    QRect free = contentsRect();
    // The designer's order: top, then bottom, then left, then the one that fills.
    for (Dock pass : {Dock::Top, Dock::Bottom, Dock::Left, Dock::Fill}) {
        for (const Docked &d : docked_) {
            if (d.dock != pass)
                continue;
            switch (pass) {
            case Dock::Top:
                d.widget->setGeometry(free.left(), free.top(), free.width(), d.extent);
                free.setTop(free.top() + d.extent);
                break;
            case Dock::Bottom:
                // QRect's bottom() is the last row inside the rectangle, hence the + 1: with rows
                // 0 to 99 free and an extent of 20, the child starts at row 80 and the free space
                // then ends at row 79.
                d.widget->setGeometry(free.left(), free.bottom() + 1 - d.extent, free.width(),
                                      d.extent);
                free.setBottom(free.bottom() - d.extent);
                break;
            case Dock::Left:
                d.widget->setGeometry(free.left(), free.top(), d.extent, free.height());
                free.setLeft(free.left() + d.extent);
                break;
            case Dock::Fill:
            case Dock::None:
                // Filling takes nothing from the free space, so several filling children would lie
                // on top of each other.
                d.widget->setGeometry(free);
                break;
            }
        }
    }
}

void Panel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Relayout();
}

OwnerDrawTabBar::OwnerDrawTabBar(QWidget *parent) : QTabBar(parent) {}

void OwnerDrawTabBar::paintEvent(QPaintEvent *event)
{
    if (!drawTab_) {
        QTabBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    for (int i = 0; i < count(); ++i) {
        const QRect rect = tabRect(i);
        // Tabs outside the area to repaint are skipped.
        if (!rect.intersects(event->rect()))
            continue;
        // Whatever pen, font or clipping the callback sets is undone before the next tab.
        painter.save();
        drawTab_(painter, i, rect, i == currentIndex());
        painter.restore();
    }
}

QSize OwnerDrawTabBar::tabSizeHint(int index) const
{
    // The tabs hold nothing but their captions: room for the text and a small margin.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(tabText(index)) + 16, metrics.height() + 6};
}

PageControl::PageControl(QWidget *parent) : QTabWidget(parent), tabBar_(new OwnerDrawTabBar(this))
{
    // QTabWidget wants its tab bar replaced before the first page is added, so this belongs in the
    // constructor.
    setTabBar(tabBar_);
}

ListBox::ListBox(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int ListBox::ItemIndex() const
{
    const QModelIndex current = currentIndex();
    // The current item need not be selected. Without a model the current index is invalid, so the
    // test ends before it uses the missing selection model.
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

QWidget *CellEditorDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &index) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^;]*"), QRegularExpression::DotMatchesEverythingOption),
        editor));
    // textEdited fires for the user's edits but not for setText, so text put in by setEditorData
    // is not sent back to the model.
    connect(editor, &QLineEdit::textEdited, this, [this, editor] {
        // commitData makes the view write the text through setModelData now, not at close.
        Q_EMIT const_cast<CellEditorDelegate *>(this)->commitData(editor);
    });
    // The delegate remembers one edit, the latest; the fields are mutable because Qt declares
    // these functions const.
    editor_ = editor;
    index_ = index;
    before_ = index.data(Qt::EditRole).toString();
    return editor;
}

void CellEditorDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // The index is invalid if the cell went away during the edit, and differs if another cell's
    // editor was opened since; neither case reports a closed edit.
    if (index.isValid() && index == index_)
        const_cast<QAbstractItemModel *>(index.model())->setData(index, before_, EditClosedRole);
    QStyledItemDelegate::destroyEditor(editor, index);
}

void CellEditorDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    // The view hands every change of the cell back to its editor, our own keystrokes
    // included: leave the editor alone then, or the cursor would jump to the end.
    if (line->text() != text)
        line->setText(text);
}

void CellEditorDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void CellEditorDelegate::SyncOpenEditor() const
{
    // The guarded pointer turns null when the editor is deleted, and the persistent index follows
    // its cell when rows move.
    if (editor_ && index_.isValid())
        setEditorData(editor_, index_);
}

} // namespace vrk::ui
