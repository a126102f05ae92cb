/*
 * Pairs the model built from a file with the findings made on the way, so a caller checks
 * HasErrors before relying on the database.
 */
#pragma once

#include "dbc_database.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DbcDiagnosticSeverity : std::int32_t
{
    Warning = 0,
    Error = 1,
};

enum class DbcDiagnosticCode : std::int32_t
{
    FileOpenError = 0,
    FileReadError = 1,
    InvalidStatement = 2,
    InvalidValueDescription = 3,
    InvalidMultiplexing = 4,
    // Comes with either severity: an unknown keyword only warns and parsing goes on, while
    // SG_MUL_VAL_ is an Error that ends it.
    UnsupportedStatement = 5,
    InvalidAttribute = 6,
    UnsupportedAttribute = 7,
};

struct DbcDiagnostic
{
    DbcDiagnosticSeverity severity = DbcDiagnosticSeverity::Error;
    DbcDiagnosticCode code = DbcDiagnosticCode::InvalidStatement;
    std::string filePath;       // exactly as the caller passed it
    std::size_t lineNumber = 0; // first line of the statement; 0 for the whole file
    std::string message;
};

struct DbcParseResult
{
    // Moved in only after the last end-of-file step succeeds, so a failure midway leaves no
    // partial model.
    DbcDatabase database;
    std::vector<DbcDiagnostic> diagnostics;

    bool HasErrors() const
    {
        for (const DbcDiagnostic& diagnostic : diagnostics)
        {
            if (diagnostic.severity == DbcDiagnosticSeverity::Error)
            {
                return true;
            }
        }
        return false;
    }
};
