#include "Commands.h"

namespace vrk::cli {

// Placeholder until the merge operation lands.
int RunMerge(CliContext &context, const QStringList &)
{
    return context.Failure(QStringLiteral("'merge' is not available yet"));
}

} // namespace vrk::cli
