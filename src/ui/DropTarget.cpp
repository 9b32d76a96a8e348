/*
 * Turns files dragged onto a few widgets of the form into an import, a merge or additions to the
 * EPD list. An event filter on each target looks only at whether the drag holds nothing but local
 * files and whether the form is busy; it takes the drop and queues the work on the form. The
 * queued call then judges the files by number, name and first lines, and either shows a refusal or
 * hands the paths to the form's own operations.
 */
#include "DropTarget.h"

#include "VRK_Tool1.h"
#include "core/WholeFile.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace vrk::ui {

namespace {

QString Named(const QString &path)
{
    return QFileInfo(path).fileName();
}

bool IsEpdName(const QString &path)
{
    return path.endsWith(QStringLiteral(".epd"), Qt::CaseInsensitive);
}

// A store line holds ";"-ended fields; a result file starts with INI sections.
enum class Content
{
    Store,
    Ini,
    Other,
    Unreadable
};

// The first line that is not blank decides: "[Engine]" gives Ini, "a;b;" gives Store and "plain
// text" gives Other. A line starting with ";" is Other although it contains a semicolon, so that
// test comes before the general search. An empty file is Other too; only a failed open gives
// Unreadable.
Content Sniff(const QString &path)
{
    QByteArray bytes;
    // The first lines tell; a store of thousands of engines need not be read for that.
    constexpr qint64 sniffBytes = 64 * 1024;
    QFile file;
    // A value returned here is the error; an empty result means the file is open.
    if (vrk::OpenRegularFile(path, file).has_value())
        return Content::Unreadable;
    bytes = file.read(sniffBytes);
    for (const QByteArray &line : bytes.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith('[') || trimmed.startsWith(';'))
            return trimmed.startsWith('[') ? Content::Ini : Content::Other;
        return trimmed.contains(';') ? Content::Store : Content::Other;
    }
    return Content::Other;
}

QString FileProblem(const QString &path)
{
    const QFileInfo info(path);
    // A folder also fails isFile, so it is tested first to get its own message.
    if (info.isDir())
        return QStringLiteral("%1 is a folder, not a file.").arg(info.fileName());
    if (!info.isFile())
        return QStringLiteral("%1 is not a file that can be read.").arg(info.fileName());
    return {};
}

class DropFilter final : public QObject
{
public:
    // The target is the filter's parent, so Qt deletes the filter together with the widget.
    DropFilter(TForm1 &form, QWidget *target, DropKind kind)
        : QObject(target), form_(form), kind_(kind)
    {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            const bool files = drag->mimeData() && !DroppedFiles(*drag->mimeData()).isEmpty();
            // While an operation runs nothing can be dropped: the cursor says so.
            if (files && !form_.Busy)
                drag->acceptProposedAction();
            else
                drag->ignore();
            // True stops the event here; otherwise a line edit would go on to handle the drag as
            // text.
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // The paths are taken out now because the event's data need not outlive this handler;
            // the queued call holds its own copy.
            const QStringList paths =
                drop->mimeData() ? DroppedFiles(*drop->mimeData()) : QStringList();
            if (paths.isEmpty() || form_.Busy) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // The drag's source waits for the drop to return: a long import runs after it.
            QMetaObject::invokeMethod(
                &form_, [form = &form_, kind = kind_, paths] { DropFiles(*form, kind, paths); },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
        }
    }

private:
    TForm1 &form_;
    DropKind kind_;
};

} // namespace

QStringList DroppedFiles(const QMimeData &data)
{
    if (!data.hasUrls())
        return {};
    QStringList paths;
    for (const QUrl &url : data.urls()) {
        // One address that is not a local file voids the whole drop, so a file dragged together
        // with a web link is refused while still hovering.
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

QStringList AcceptedEpdFiles(const QStringList &paths)
{
    QStringList accepted;
    for (const QString &path : paths) {
        // RefusalOf uses the exact opposite of this test, so a path is either added or named in
        // the message.
        if (IsEpdName(path) && QFileInfo(path).isFile())
            accepted << path;
    }
    return accepted;
}

QString RefusalOf(DropKind kind, const QStringList &paths)
{
    if (kind == DropKind::EpdFiles) {
        QStringList refused;
        for (const QString &path : paths) {
            if (!IsEpdName(path) || !QFileInfo(path).isFile())
                refused << Named(path);
        }
        if (refused.isEmpty())
            return {};
        return QStringLiteral("Only EPD files (*.epd) join the list of input EPD files. Not "
                              "added: %1")
            .arg(refused.join(QStringLiteral(", ")));
    }
    const QString what = kind == DropKind::ResultFile ? QStringLiteral("a VRK result file")
                                                      : QStringLiteral("an extra VRK_Tool.ini");
    // The checks run from cheap to costly: number of files, existence, extension, and only then
    // the content.
    if (paths.size() != 1)
        return QStringLiteral("Drop one file at a time here: %1.").arg(what);
    const QString &path = paths.first();
    if (const QString problem = FileProblem(path); !problem.isEmpty())
        return problem;
    if (IsEpdName(path))
        return QStringLiteral("%1 is an EPD file, not %2. EPD files are dropped on the \"EPD "
                              "Classification\" page.")
            .arg(Named(path), what);
    const Content content = Sniff(path);
    if (content == Content::Unreadable)
        return {}; // the operation itself tells why it cannot be read
    if (kind == DropKind::ExtraFile && content == Content::Ini)
        return QStringLiteral("%1 is not a VRK_Tool.ini: it holds INI sections, as a result "
                              "file does. Result files are dropped on the page, not on the "
                              "\"Extra VRK_Tool.ini\" field.")
            .arg(Named(path));
    if (kind == DropKind::ExtraFile && content != Content::Store)
        return QStringLiteral("%1 is not a VRK_Tool.ini: its first line holds no \";\"-ended "
                              "fields.")
            .arg(Named(path));
    // A result file is refused only when it looks like a store; content of kind Other passes and
    // is left to the import. An extra file, in contrast, must look like a store.
    if (kind == DropKind::ResultFile && content == Content::Store)
        return QStringLiteral("%1 is not a VRK result file but a store of engines. An extra "
                              "VRK_Tool.ini is dropped on the \"Extra VRK_Tool.ini\" field.")
            .arg(Named(path));
    return {};
}

void DropFiles(TForm1 &form, DropKind kind, const QStringList &paths)
{
    // Asked again because this call was queued: an operation may have started since the drop was
    // accepted.
    if (form.Busy)
        return;
    form.RunGuarded([&] {
        const QString refusal = RefusalOf(kind, paths);
        if (kind == DropKind::EpdFiles) {
            // For EPD files a refusal is only partial. Dropping "a.epd" and "b.txt" adds the
            // first, then the message names the second.
            form.AddEpdPaths(AcceptedEpdFiles(paths));
            if (!refusal.isEmpty())
                form.Dialogs().ShowMessage(&form, refusal);
            return;
        }
        if (!refusal.isEmpty()) {
            form.Dialogs().ShowMessage(&form, refusal);
            return;
        }
        // An empty refusal implies exactly one path for these two kinds, so first() has an
        // element.
        form.RunStoreChanging([&] {
            if (kind == DropKind::ResultFile)
                form.ImportResultPath(paths.first());
            else
                form.MergeExtraPath(paths.first());
        });
    });
}

void InstallDropTargets(TForm1 &form)
{
    // The result field takes drops itself (a line edit does), so it is a target of its own.
    new DropFilter(form, form.TabSheet1, DropKind::ResultFile);
    new DropFilter(form, form.Edit1, DropKind::ResultFile);
    new DropFilter(form, form.Edit2, DropKind::ExtraFile);
    new DropFilter(form, form.TabSheet3, DropKind::EpdFiles);
}

} // namespace vrk::ui
