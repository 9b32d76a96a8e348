#pragma once

#include <QString>
#include <QStringList>

class TForm1;
class QMimeData;

namespace vrk::ui {

/// What a file dropped on the window is to become.
enum class DropKind
{
    ResultFile, ///< the "Elo Estimate" page: imported as with its "Browse ..."
    ExtraFile,  ///< the "Extra VRK_Tool.ini" field: merged as with its "Browse ..."
    EpdFiles,   ///< the "EPD Classification" page: added to the input list
};

/// The local files of a drop, in its order; empty when it carries anything else as well.
QStringList DroppedFiles(const QMimeData &data);

/// Why `paths` cannot be dropped as `kind`; empty when they can. For EpdFiles the files that
/// are no EPD files are named and the rest is accepted: see AcceptedEpdFiles.
QString RefusalOf(DropKind kind, const QStringList &paths);
/// The EPD files among `paths`, in order.
QStringList AcceptedEpdFiles(const QStringList &paths);

/// Does what dropping `paths` as `kind` does: the import, the merge or the additions, or a
/// message that says why not. Nothing while the window is busy.
void DropFiles(TForm1 &form, DropKind kind, const QStringList &paths);

/// Makes the "Elo Estimate" page (its result field included), the "Extra VRK_Tool.ini" field
/// and the "EPD Classification" page take dropped files.
void InstallDropTargets(TForm1 &form);

} // namespace vrk::ui
