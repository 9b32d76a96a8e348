/*
 * Turns engine output into the figures of a run: SolveTracker finds when the solving move came up
 * to stay, TimePoints converts such a time into points, and SuiteTally sums outcomes and formats
 * the totals.
 */
#include "RunNumbers.h"

#include <algorithm>

namespace vrk::run {

qint64 TimePoints(qint64 foundMs, qint64 searchMs)
{
    if (searchMs <= 0)
        return 10; // a search that took no measurable time found its move at once
    const qint64 found = std::clamp<qint64>(foundMs, 0, searchMs);
    // Integer division rounds down: found after 2500 of 10000 ms gives 1 + 67500 / 10000 = 7. The
    // range is 10 (at once) to 1 (at the end).
    return 1 + 9 * (searchMs - found) / searchMs;
}

qint64 WholeSecondsHalfUp(qint64 ms)
{
    return (ms + 500) / 1000;
}

void SuiteTally::Add(const PositionOutcome &outcome)
{
    ++positions;
    if (outcome.solved)
        ++solved;
    points += outcome.points;
    maxPoints += outcome.maxPoints;
    foundMs += outcome.foundMs;
    searchMs += outcome.searchMs;
}

QString SuiteTally::ScoreText() const
{
    return QStringLiteral("%1/%2").arg(solved).arg(positions);
}

QString SuiteTally::PtsText() const
{
    return QStringLiteral("%1/%2").arg(points).arg(maxPoints);
}

QString SuiteTally::TimeNeededText() const
{
    // The sums are rounded, not the single times.
    return QStringLiteral("%1/%2")
        .arg(WholeSecondsHalfUp(foundMs))
        .arg(WholeSecondsHalfUp(searchMs));
}

void SolveTracker::Info(const UciInfo &info, qint64 clockMs)
{
    if (info.multipv != 1)
        return;
    const qint64 time = info.timeMs.value_or(clockMs);
    lastTime_ = std::max(lastTime_, info.timeMs.value_or(-1));
    if (info.depth)
        depth_ = *info.depth;
    if (info.nodes)
        nodes_ = *info.nodes;
    if (!info.score.isEmpty())
        score_ = info.score;
    if (info.pvMove.isEmpty())
        return;
    // solving_ is asked only when the move changes.
    if (info.pvMove != lastPvMove_) {
        lastPvMove_ = info.pvMove;
        lastSolving_ = solving_(info.pvMove);
    }
    // Solving at 100 ms, lost at 500 and back at 800 counts from 800.
    if (!lastSolving_)
        streakStart_.reset();
    else if (!streakStart_)
        streakStart_ = time;
}

qint64 SolveTracker::FoundMs(qint64 searchMs) const
{
    if (!streakStart_)
        return searchMs;
    return std::clamp<qint64>(*streakStart_, 0, searchMs);
}

} // namespace vrk::run
