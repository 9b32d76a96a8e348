#pragma once

#include "CliContext.h"

#include <QStringList>

namespace vrk::cli {

/// A subcommand: args[0] is its name, the rest its own arguments.
using CommandFunction = int (*)(CliContext &context, const QStringList &args);

struct Command
{
    const char *name;
    const char *summary;
    CommandFunction run;
};

int RunShow(CliContext &context, const QStringList &args);
int RunSet(CliContext &context, const QStringList &args);
int RunImport(CliContext &context, const QStringList &args);
int RunMerge(CliContext &context, const QStringList &args);
int RunEstimate(CliContext &context, const QStringList &args);
int RunRatings(CliContext &context, const QStringList &args);
int RunReport(CliContext &context, const QStringList &args);
int RunClassify(CliContext &context, const QStringList &args);
int RunDelete(CliContext &context, const QStringList &args);
int RunRun(CliContext &context, const QStringList &args);

/// What `vrk import RESULT_FILE` does once its arguments are read; also `vrk run --import`.
int ImportResultPath(CliContext &context, const QString &path);

/// Every subcommand, in the order the help lists them.
inline constexpr Command Commands[] = {
    {"show", "print the engine table", RunShow},
    {"set", "write one cell of the engine table", RunSet},
    {"delete", "delete all data of one engine", RunDelete},
    {"import", "import a tournament result file", RunImport},
    {"merge", "merge an extra store file into the table", RunMerge},
    {"ratings", "set Elo Ratings from a file of name,rating", RunRatings},
    {"estimate", "fit the Elo estimate lines and write the estimates", RunEstimate},
    {"report", "write the HTML reports", RunReport},
    {"classify", "split EPD files by the piece of the best move", RunClassify},
    {"run", "play UCI engines over EPD suites and write a result file", RunRun},
};

} // namespace vrk::cli
