#include "Commands.h"

namespace vrk::cli {

// Placeholder until the report operation lands.
int RunReport(CliContext &context, const QStringList &)
{
    return context.Failure(QStringLiteral("'report' is not available yet"));
}

} // namespace vrk::cli
