#include "Commands.h"

namespace vrk::cli {

// Placeholder until the estimate operation lands.
int RunEstimate(CliContext &context, const QStringList &)
{
    return context.Failure(QStringLiteral("'estimate' is not available yet"));
}

} // namespace vrk::cli
