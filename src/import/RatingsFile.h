#pragma once

#include "core/EngineTable.h"
#include "core/FileFailure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vrk {

/// One rating read from a ratings file.
struct RatingEntry
{
    /// Line of the file, from 1.
    int line = 0;
    /// Engine name, trimmed.
    QString name;
    double rating = 0.0;
};

/// A line of a ratings file that was not read as name and rating.
struct RatingsFileProblem
{
    int line = 0;
    /// What the line holds (trimmed) and why it was not used.
    QString text;
    QString reason;
};

/// The contents of a ratings file: "name,rating" per line (";" or a tab also separate), the
/// name optionally in double quotes with quotes doubled (RFC 4180; the anchor files of the
/// common game-rating tools write `"name", rating`). A first line whose rating is no number is
/// a header; empty lines and lines starting with "#" are skipped; a line with a third field is
/// reported (in "Zeta,2,800" the rating is not 2). Ratings are read with a
/// point as decimal separator whatever the user's locale, as files are exchanged.
struct RatingsFile
{
    std::vector<RatingEntry> entries;
    std::vector<RatingsFileProblem> problems;
};

/// Reads the bytes of a ratings file (UTF-8, else ISO 8859-1; a byte-order mark is skipped).
RatingsFile ParseRatingsFile(const QByteArray &bytes);

/// Reads a ratings file from disk. Returns the failure when it cannot be read (or is too large
/// to be a ratings file), else nothing.
std::optional<FileFailure> ReadRatingsFile(const QString &path, RatingsFile &file);

/// What ApplyRatings did.
struct RatingsApplied
{
    /// Rows whose "Elo Rating" was written (also when it already held that rating).
    int enginesSet = 0;
    /// Names of the file that matched no engine, in file order, each once.
    QStringList unmatched;
};

/// Sets "Elo Rating" of every engine whose name equals an entry's, trimmed and ignoring letter
/// case; of two entries for one engine the later wins. A rating is written as a plain number
/// that the user's locale reads back (no group separator, its decimal separator).
RatingsApplied ApplyRatings(EngineTable &table, const RatingsFile &file);

/// A short account for the status line: "Ratings set for 12 engines; not matched: A, B;
/// 1 line not read (line 7)".
QString RatingsAppliedText(const RatingsFile &file, const RatingsApplied &applied);

} // namespace vrk
