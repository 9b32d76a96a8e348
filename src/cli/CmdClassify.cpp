#include "Commands.h"

namespace vrk::cli {

// Placeholder until the classify operation lands.
int RunClassify(CliContext &context, const QStringList &)
{
    return context.Failure(QStringLiteral("'classify' is not available yet"));
}

} // namespace vrk::cli
