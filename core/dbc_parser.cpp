#include "dbc_parser.h"

#include "dbc_statement_handler.h"
#include "text_utils.h"

#include <cstddef>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace
{

void RemoveCarriageReturn(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
    {
        line.pop_back();
    }
}

// Appends continuation lines while the first quoted text of a CM_ statement is open.
void ReadCommentLines(std::ifstream& input, std::string& statement, std::size_t& lineNumber)
{
    bool inQuote = false;
    bool escaped = false;
    std::size_t scanFrom = 0;
    std::string part;
    while (true)
    {
        for (std::size_t i = scanFrom; i < statement.size(); ++i)
        {
            const char c = statement[i];
            if (escaped)
            {
                escaped = false;
            }
            else if (inQuote && c == '\\')
            {
                escaped = true;
            }
            else if (c == '"')
            {
                if (inQuote)
                {
                    return;
                }
                inQuote = true;
            }
        }
        if (!inQuote || !std::getline(input, part))
        {
            return;
        }
        ++lineNumber;
        RemoveCarriageReturn(part);
        statement += '\n';
        scanFrom = statement.size();
        statement += part;
        escaped = false;
    }
}

DbcDiagnosticCode StatementErrorCode(const std::string& keyword)
{
    if (keyword == "SG_MUL_VAL_")
    {
        return DbcDiagnosticCode::UnsupportedStatement;
    }
    if (keyword == "VAL_")
    {
        return DbcDiagnosticCode::InvalidValueDescription;
    }
    return DbcDiagnosticCode::InvalidStatement;
}

// Lone keywords that a NS_ block never hides.
bool EndsNamespaceBlock(const std::string& keyword)
{
    return keyword == "BO_" || keyword == "SG_" || keyword == "BS_" || keyword == "BS_:" ||
           keyword == "BU_" || keyword == "BU_:";
}

bool HasReadFailed(const std::ifstream& input)
{
    return input.bad() || !input.eof();
}

DbcDiagnostic ReadError(const std::string& filePath)
{
    return {DbcDiagnosticSeverity::Error, DbcDiagnosticCode::FileReadError, filePath, 0,
            "Failed to read DBC file: " + filePath};
}

} // namespace

DbcParser::DbcParser(DbcParserOptions parserOptions) : options(parserOptions) {}

DbcParseResult DbcParser::ParseFileWithDiagnostics(const std::string& filePath) const
{
    DbcParseResult result;
    std::ifstream input(filePath);
    if (!input.is_open())
    {
        result.diagnostics.push_back({DbcDiagnosticSeverity::Error,
                                      DbcDiagnosticCode::FileOpenError, filePath, 0,
                                      "Failed to open DBC file: " + filePath});
        return result;
    }

    DbcDatabase database;
    DbcParseContext context{database, nullptr, options.enableJ1939, 0, {}, {}, {}, {}};
    const DbcStatementDispatcher dispatcher;
    bool inNamespaceBlock = false;
    std::size_t lineNumber = 0;
    std::string rawLine;
    while (std::getline(input, rawLine))
    {
        ++lineNumber;
        RemoveCarriageReturn(rawLine);
        const std::size_t firstLine = lineNumber;
        std::string line = dbc_detail::TrimText(rawLine);
        if (line.empty())
        {
            continue;
        }
        std::size_t pos = 0;
        const std::string keyword(dbc_detail::NextStreamWord(line, pos));
        const bool hasArgument = !dbc_detail::NextStreamWord(line, pos).empty();
        if (inNamespaceBlock && !hasArgument && !EndsNamespaceBlock(keyword))
        {
            continue;
        }
        inNamespaceBlock = keyword == "NS_" || keyword == "NS_:";

        std::string statement;
        if (keyword == "CM_")
        {
            statement = std::move(rawLine);
            ReadCommentLines(input, statement, lineNumber);
            if (input.fail() && HasReadFailed(input))
            {
                result.diagnostics.push_back(ReadError(filePath));
                return result;
            }
        }
        else
        {
            statement = std::move(line);
        }

        context.lineNumber = firstLine;
        try
        {
            if (!dispatcher.Dispatch(statement, context))
            {
                result.diagnostics.push_back(
                    {DbcDiagnosticSeverity::Warning, DbcDiagnosticCode::UnsupportedStatement,
                     filePath, firstLine,
                     "Unsupported statement '" + keyword +
                         "' is ignored; decoding or metadata may be incomplete."});
            }
        }
        catch (const std::exception& error)
        {
            result.diagnostics.push_back({DbcDiagnosticSeverity::Error, StatementErrorCode(keyword),
                                          filePath, firstLine, error.what()});
            return result;
        }
    }
    if (HasReadFailed(input))
    {
        result.diagnostics.push_back(ReadError(filePath));
        return result;
    }

    try
    {
        context.ResolveComments(filePath);
        context.ResolveValueDescriptions(filePath);
        context.ValidateMultiplexing(filePath);
        context.ResolveAttributes(filePath, result.diagnostics);
    }
    catch (const DbcDiagnosticError& error)
    {
        result.diagnostics.push_back(error.diagnostic);
        return result;
    }
    result.database = std::move(database);
    return result;
}

DbcDatabase DbcParser::ParseFile(const std::string& filePath) const
{
    DbcParseResult result = ParseFileWithDiagnostics(filePath);
    for (const DbcDiagnostic& diagnostic : result.diagnostics)
    {
        if (diagnostic.severity != DbcDiagnosticSeverity::Error)
        {
            continue;
        }
        if (diagnostic.lineNumber == 0)
        {
            throw std::runtime_error(diagnostic.message);
        }
        throw std::runtime_error(diagnostic.filePath + ":" + std::to_string(diagnostic.lineNumber) +
                                 ": " + diagnostic.message);
    }
    return std::move(result.database);
}
