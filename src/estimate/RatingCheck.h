#pragma once

#include "core/EngineTable.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace vrk {

/// Ratings outside this range are no Elo rating of a chess engine (a typo such as 28000, or
/// a value read in the wrong number format).
inline constexpr double LowestPlausibleRating = 0.0;
inline constexpr double HighestPlausibleRating = 4000.0;

/// An "Elo Rating" cell that holds text but no plausible rating.
struct ImplausibleRating
{
    int row = 0;
    QString engine;
    /// The cell's text, trimmed.
    QString text;
    /// The text is no number in the user's locale, so the fit leaves the row out.
    bool notANumber = false;
};

/// Every engine row whose "Elo Rating" is not empty and is not a number from 0 to 4000 in the
/// user's locale, in row order.
std::vector<ImplausibleRating> FindImplausibleRatings(const EngineTable &table);

/// One text per implausible rating, for stderr: "Elo Rating of Alpha is not a number: 2.800,5
/// (the row is left out of the fit)" or "... is not a plausible rating: 28000 (used as it is)".
QStringList ImplausibleRatingTexts(const std::vector<ImplausibleRating> &ratings);

/// The short form for the status line, naming a few engines: "Check Elo Rating of Alpha
/// (28000), Beta (2,8) and 3 more"; empty when there are none.
QString ImplausibleRatingsSummary(const std::vector<ImplausibleRating> &ratings);

} // namespace vrk
