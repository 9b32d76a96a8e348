#pragma once

#include "GridModels.h"

#include <QColor>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <vector>

class QPainter;

namespace vrk::ui {

/// Where a child of a Panel sits: docked to an edge with a fixed extent, filling what the
/// docked siblings leave, or at its own geometry.
enum class Dock
{
    None,
    Top,
    Bottom,
    Left,
    Fill
};

/// A panel that lays out its docked children like the designer's panels: first the ones
/// docked top (in order), then bottom, then left, then the filling one; other children keep
/// their own geometry.
class Panel : public QFrame
{
    Q_OBJECT
public:
    explicit Panel(QWidget *parent = nullptr);

    /// Paints the panel in `colour`.
    void SetColour(const QColor &colour);
    /// Docks `child` (a child of this panel). `extent` is the height (top, bottom) or the
    /// width (left); Fill ignores it.
    void DockChild(QWidget *child, Dock dock, int extent = 0);
    /// Dock and extent of a child; Dock::None when it is not docked.
    Dock DockOf(const QWidget *child) const;
    int ExtentOf(const QWidget *child) const;
    /// Multiplies the docked extents by num/den (the rest is scaled widget by widget).
    void ScaleExtents(int num, int den);

    /// Lays the docked children out again.
    void Relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Docked
    {
        QWidget *widget;
        Dock dock;
        int extent;
    };
    std::vector<Docked> docked_;
};

/// A tab bar whose tab headers are painted by a callback (the page controls' DrawTab handlers).
class OwnerDrawTabBar final : public QTabBar
{
    Q_OBJECT
public:
    using DrawTab =
        std::function<void(QPainter &painter, int index, const QRect &rect, bool active)>;

    explicit OwnerDrawTabBar(QWidget *parent = nullptr);
    void SetDrawTab(DrawTab drawTab) { drawTab_ = std::move(drawTab); }

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize tabSizeHint(int index) const override;

private:
    DrawTab drawTab_;
};

/// A page control with an owner-drawn tab bar.
class PageControl final : public QTabWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);
    OwnerDrawTabBar *TabBar() const { return tabBar_; }

private:
    OwnerDrawTabBar *tabBar_;
};

/// A list box: a list view of single selection over the model the window gives it.
class ListBox final : public QListView
{
    Q_OBJECT
public:
    explicit ListBox(QWidget *parent = nullptr);
    /// Row of the selected item, or -1.
    int ItemIndex() const;
};

/// In-place editor of StringGrid2's cells: every keystroke reaches the model at once (so an
/// operation started while the edit is open sees the typed text), and ";" is refused (the store
/// cannot hold it).
class CellEditorDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    /// Tells the model that the edit is over (EditClosedRole), with the cell's text from
    /// before it.
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

    /// Lets an open editor show what an operation wrote into its cell meanwhile, so closing
    /// the editor does not write the old text back.
    void SyncOpenEditor() const;

private:
    mutable QPointer<QLineEdit> editor_;
    mutable QPersistentModelIndex index_;
    mutable QString before_;
};

} // namespace vrk::ui
