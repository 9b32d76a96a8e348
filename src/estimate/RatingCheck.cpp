/*
 * Finds known ratings that look mistyped and words them for the user, in full or as a short
 * summary. It only reports: no cell is changed and no row is excluded here.
 */
#include "RatingCheck.h"

#include "core/CellNumber.h"

namespace vrk {

std::vector<ImplausibleRating> FindImplausibleRatings(const EngineTable &table)
{
    std::vector<ImplausibleRating> found;
    for (int r = 1; r < table.RowCount(); ++r) {
        if (!table.IsEngineRow(r))
            continue;
        const QString text = table.TrimmedCell(ColEloRating, r);
        // An empty cell means the rating is unknown, which is no mistake.
        if (text.isEmpty())
            continue;
        const std::optional<double> rating = ParseLocaleNumber(text);
        // Both limits count as plausible, so 0 and 4000 pass.
        if (rating && *rating >= LowestPlausibleRating && *rating <= HighestPlausibleRating)
            continue;
        found.push_back({r, table.TrimmedCell(ColEngine, r), text, !rating});
    }
    return found;
}

QStringList ImplausibleRatingTexts(const std::vector<ImplausibleRating> &ratings)
{
    QStringList texts;
    for (const ImplausibleRating &rating : ratings) {
        // Both values go into one arg call, so a "%2" within an engine name is not taken for a
        // place marker.
        texts << (rating.notANumber
                      ? QStringLiteral("Elo Rating of %1 is not a number: %2 (the engine is left "
                                       "out of the fit)")
                      : QStringLiteral("Elo Rating of %1 is not a plausible rating: %2 (outside "
                                       "0 to 4000, used as it is)"))
                     .arg(rating.engine, rating.text);
    }
    return texts;
}

QString ImplausibleRatingsSummary(const std::vector<ImplausibleRating> &ratings)
{
    if (ratings.empty())
        return {};
    constexpr std::size_t shown = 3;
    QStringList names;
    for (std::size_t i = 0; i < ratings.size() && i < shown; ++i)
        names << QStringLiteral("%1 (%2)").arg(ratings[i].engine, ratings[i].text);
    QString text = QStringLiteral("Check Elo Rating of ") + names.join(QStringLiteral(", "));
    // Five ratings give three names "and 2 more"; exactly three give no such ending.
    if (ratings.size() > shown)
        text += QStringLiteral(" and %1 more").arg(ratings.size() - shown);
    return text;
}

} // namespace vrk
