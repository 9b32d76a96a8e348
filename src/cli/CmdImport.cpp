#include "Commands.h"

namespace vrk::cli {

// Placeholder until the import operation lands.
int RunImport(CliContext &context, const QStringList &)
{
    return context.Failure(QStringLiteral("'import' is not available yet"));
}

} // namespace vrk::cli
