#pragma once

#include "RunNumbers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vrk::run {

/// The name under which a suite file enters the result file's "EPD" key.
struct SuiteFileName
{
    QString path;
    /// The file's own name when the import reads a suite number of 1 to 50 from it (and no
    /// earlier file has that number), else the next free "VRKnn.epd".
    QString epdName;
    bool renamed = false;
};

/// Names for suite files given in this order (at most 50).
QList<SuiteFileName> AssignSuiteNames(const QStringList &paths);

/// One section "Engine%04d.Epd%07d" of a result file.
struct ResultSection
{
    int engine = 0;   ///< 1-based, the order of the engines
    int epdIndex = 0; ///< 1-based, the order of the suites
    QString engineName;
    SuiteFileName suite;
    SuiteTally tally;
};

/// The result file in the layout of the tournament GUI's: "MaxValues" with "nEngines", then
/// the sections with "Engine", "EPD", "Score", "Pts", "TimeNeeded" (and "Source", the real
/// file, for a renamed suite). UTF-8 with CR LF line ends.
QByteArray ResultFileText(int engineCount, const QList<ResultSection> &sections);

} // namespace vrk::run
