#pragma once

#include "UciInfo.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace vrk::run {

/// What one engine did with one position.
struct PositionOutcome
{
    bool solved = false;
    /// t_found: the search time from which the first move of the principal variation was a
    /// solving move without change to the end; the whole search time when unsolved.
    qint64 foundMs = 0;
    /// T: the movetime, or the search's own time under a depth or node limit.
    qint64 searchMs = 0;
    /// Pts of the position: the c0 points of the played move over the list's highest, or
    /// 1 + floor(9 × (T − t_found) / T) of 10 when solved, 0 of 10 when not.
    qint64 points = 0;
    qint64 maxPoints = 10;
    /// The played move in SAN, or the engine's own text when it is no legal move there.
    QString played;
    /// Last values of the search's info lines (-1 / empty when it gave none).
    int depth = -1;
    qint64 nodes = -1;
    QByteArray score;
    /// Why the position has no real answer ("timeout", "engine ended", ...), else empty.
    QString failure;
};

/// Points without a c0 list: 1 + floor(9 × (T − t_found) / T) for a solved position.
qint64 TimePoints(qint64 foundMs, qint64 searchMs);

/// Milliseconds as whole seconds, rounded half up.
qint64 WholeSecondsHalfUp(qint64 ms);

/// The three number pairs of one engine on one suite.
struct SuiteTally
{
    qint64 solved = 0;
    qint64 positions = 0;
    qint64 points = 0;
    qint64 maxPoints = 0;
    qint64 foundMs = 0;
    qint64 searchMs = 0;

    void Add(const PositionOutcome &outcome);
    /// "Score": solved / positions.
    QString ScoreText() const;
    /// "Pts": points / attainable points.
    QString PtsText() const;
    /// "TimeNeeded": the sum of t_found over the sum of T, each in whole seconds.
    QString TimeNeededText() const;
};

/// Follows a search's info lines to find t_found: `solving` tells whether a move (in UCI
/// notation) solves the position.
class SolveTracker
{
public:
    explicit SolveTracker(std::function<bool(QByteArrayView)> solving)
        : solving_(std::move(solving))
    {}

    /// One info line, read `clockMs` after "go" (used when the line has no "time").
    void Info(const UciInfo &info, qint64 clockMs);

    /// The last search time the engine reported, else -1.
    qint64 LastTimeMs() const { return lastTime_; }
    int Depth() const { return depth_; }
    qint64 Nodes() const { return nodes_; }
    const QByteArray &Score() const { return score_; }

    /// t_found for a search of `searchMs` that played a solving move: the start of the last
    /// run of solving first moves, or the whole search when the variation never showed it.
    qint64 FoundMs(qint64 searchMs) const;

private:
    std::function<bool(QByteArrayView)> solving_;
    std::optional<qint64> streakStart_;
    QByteArray lastPvMove_;
    bool lastSolving_ = false;
    qint64 lastTime_ = -1;
    int depth_ = -1;
    qint64 nodes_ = -1;
    QByteArray score_;
};

} // namespace vrk::run
