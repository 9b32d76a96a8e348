#include "Commands.h"

namespace vrk::cli {

// Placeholder until the delete operation lands.
int RunDelete(CliContext &context, const QStringList &)
{
    return context.Failure(QStringLiteral("'delete' is not available yet"));
}

} // namespace vrk::cli
