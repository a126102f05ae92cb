#include "dbc_parser.h"

#include "dbc_statement_handler.h"
#include "text_utils.h"

DbcParser::DbcParser(DbcParserOptions parserOptions) : options(parserOptions) {}
