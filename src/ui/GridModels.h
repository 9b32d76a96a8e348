#pragma once

#include "core/EngineTable.h"
#include "epd/EpdClassification.h"
#include "import/IniFile.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace vrk::ui {

/// Role of the setData call that ends an edit of StringGrid2's cell; its value is the cell's
/// text from before the edit.
inline constexpr int EditClosedRole = Qt::UserRole + 1;

/// The engine table as a model for StringGrid2. Row 0 and column 0 of the table are the fixed
/// header row and number column: they are the view's headers, so model (row, column) is table
/// cell (column + 1, row + 1). Cells are read straight from the table; nothing is copied.
///
/// The model follows the table: row-count changes through the table's listener (at once), cell
/// writes through its revision counter (Refresh, called by the window's pump and after each
/// handler).
class EngineTableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit EngineTableModel(EngineTable &table, QObject *parent = nullptr);
    ~EngineTableModel() override;

    EngineTable &Table() const { return table_; }

    /// Table cell (col, row) of a model index.
    static int TableColumn(const QModelIndex &index) { return index.column() + 1; }
    static int TableRow(const QModelIndex &index) { return index.row() + 1; }
    /// Model index of table cell (col, row); invalid for the fixed row and column.
    QModelIndex IndexOfCell(int col, int row) const;

    /// Tells the views about cell writes and column-count changes made since the last call.
    void Refresh();

    /// Gives the tooltip of table cell (col, row); none without a reader.
    using ToolTipReader = std::function<QString(int col, int row)>;
    void SetToolTipReader(ToolTipReader reader) { toolTip_ = std::move(reader); }

    /// Background of table cell (col, row), or an empty variant for the grid's own.
    using BackgroundReader = std::function<QVariant(int col, int row)>;
    void SetBackgroundReader(BackgroundReader reader) { background_ = std::move(reader); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    /// A typed text was written into table cell (col, row).
    void CellEdited(int col, int row);
    /// A typed engine name needs the user's attention once its edit closed: `refused` when it
    /// named another engine (the row got its old name back), else the store cannot hold it.
    void EngineNameMessage(const QString &text, bool refused);

private:
    void OnRowCountChanged(int oldCount, int newCount);
    bool EndNameEdit(int row, const QString &before);

    EngineTable &table_;
    ToolTipReader toolTip_;
    BackgroundReader background_;
    int shownRows_ = 0;
    int shownColumns_ = 0;
    std::uint64_t seenRevision_ = 0;
    /// The row whose last typed name was refused (0: none), and that name.
    int refusedRow_ = 0;
    QString refusedName_;
};

/// A read-only grid model over any cell reader: StringGrid1 showing the reports' scratch table.
/// Without a reader every cell is empty.
class CellGridModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    using CellReader = std::function<QString(int col, int row)>;
    using RevisionReader = std::function<std::uint64_t()>;

    CellGridModel(int columns, int rows, QObject *parent = nullptr);

    /// Points the model at a table: `cell` reads (col, row), `revision` tells when it changed.
    void SetCellReader(CellReader cell, RevisionReader revision = {});
    /// Repaints when the revision moved (or always, without a revision reader).
    void Refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int columns_;
    int rows_;
    CellReader cell_;
    RevisionReader revision_;
    std::uint64_t seenRevision_ = 0;
};

/// A result file's lines in ListBox9, decoded when the view asks for them: a file of a million
/// lines shows at once and costs no string per line. The rows are handed to the view in chunks
/// as it scrolls down (fetchMore), because a list view lays out every row it is told of:
/// millions of rows at once would freeze the window for a quarter of a second and more.
class ResultLinesModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    /// Rows handed to the view at a time.
    static constexpr int Chunk = 20000;

    using QAbstractListModel::QAbstractListModel;

    void SetLines(TextLines lines);
    const TextLines &Lines() const { return lines_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    int Total() const;

    TextLines lines_;
    int shown_ = 0;
};

/// One list of the EPD classification as a list box model (ListBox1 to ListBox8). Rows are
/// read from the classification on demand, so a list of a million lines costs no item or
/// string per line; the classification's listener tells of the rows it adds and removes.
class EpdListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    EpdListModel(const EpdClassification &state, EpdList list, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void AboutToInsert(qsizetype first, qsizetype last);
    void Inserted();
    void AboutToRemove(qsizetype first, qsizetype last);
    void Removed();

private:
    const EpdClassification &state_;
    EpdList list_;
};

} // namespace vrk::ui
