#include "dbc_statement_handler.h"

// Attribute statements are not read yet (no handler is registered for them), so
// nothing is ever pending here and the resolution has nothing to apply.
void DbcParseContext::ResolveAttributes(const std::string&, std::vector<DbcDiagnostic>&) {}
