#include "dbc_parser.h"

#include "dbc_statement_handler.h"
#include "text_utils.h"

#include <cstddef>
#include <exception>
#include <fstream>
#include <locale>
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
void ReadCommentLines(std::istream& input, std::string& statement, std::size_t& lineNumber)
{
    std::string part;
    std::size_t pos = statement.find('"');
    if (pos == std::string::npos)
    {
        return;
    }
    ++pos;
    // A backslash at the end of one line escapes the line feed, so nothing on the next.
    while (!dbc_detail::FindClosingQuote(statement, pos) && std::getline(input, part))
    {
        ++lineNumber;
        RemoveCarriageReturn(part);
        statement += '\n';
        statement += part;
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
bool EndsNamespaceBlock(std::string_view keyword)
{
    return keyword == "BO_" || keyword == "SG_" || keyword == "BS_" || keyword == "BS_:" ||
           keyword == "BU_" || keyword == "BU_:";
}

DbcDiagnostic MakeDiagnostic(DbcDiagnosticSeverity severity, DbcDiagnosticCode code,
                             const std::string& filePath, std::size_t lineNumber,
                             std::string message)
{
    return DbcDiagnostic{severity, code, filePath, lineNumber, std::move(message)};
}

DbcDiagnostic FileError(DbcDiagnosticCode code, const std::string& filePath)
{
    const char* what = code == DbcDiagnosticCode::FileOpenError ? "Failed to open DBC file: "
                                                                : "Failed to read DBC file: ";
    return MakeDiagnostic(DbcDiagnosticSeverity::Error, code, filePath, 0, what + filePath);
}

bool HasReadFailed(const std::istream& input)
{
    return input.bad() || !input.eof();
}

// Removes the leading and trailing blanks of line in place.
void TrimInPlace(std::string& line)
{
    const std::string_view trimmed = dbc_detail::TrimTextView(line);
    const std::size_t leading = static_cast<std::size_t>(trimmed.data() - line.data());
    line.resize(leading + trimmed.size());
    line.erase(0, leading);
}

// The line loop of one parse: reads the file's statements and hands each to the dispatcher.
class StatementReader
{
public:
    StatementReader(std::istream& input, const std::string& filePath, DbcParseContext& context,
                    std::vector<DbcDiagnostic>& diagnostics)
        : m_input(input), m_filePath(filePath), m_context(context), m_diagnostics(diagnostics),
          m_ctype(std::use_facet<std::ctype<char>>(m_locale))
    {
    }

    // False when a statement or the file could not be read; its error is the last diagnostic.
    bool ReadAll()
    {
        while (std::getline(m_input, m_line))
        {
            ++m_lineNumber;
            RemoveCarriageReturn(m_line);
            if (!ReadStatement() || !DispatchStatement())
            {
                return false;
            }
        }
        return !Failed(HasReadFailed(m_input));
    }

private:
    // Makes m_line the statement that starts on the line just read; false when the line
    // carries no statement or the file could not be read.
    bool ReadStatement()
    {
        m_statementLine = m_lineNumber;
        const std::string_view trimmed = dbc_detail::TrimTextView(m_line);
        std::size_t pos = 0;
        const std::string_view keyword = dbc_detail::NextStreamWord(trimmed, pos, m_ctype);
        const bool hasArgument = !dbc_detail::NextStreamWord(trimmed, pos, m_ctype).empty();
        if (trimmed.empty() || (m_inNamespaceBlock && !hasArgument && !EndsNamespaceBlock(keyword)))
        {
            m_hasStatement = false;
            return true;
        }
        m_hasStatement = true;
        m_inNamespaceBlock = keyword == "NS_" || keyword == "NS_:";
        m_keyword = keyword;
        if (keyword != "CM_")
        {
            TrimInPlace(m_line);
            return true;
        }
        ReadCommentLines(m_input, m_line, m_lineNumber);
        return !Failed(m_input.fail() && HasReadFailed(m_input));
    }

    // False after a statement error.
    bool DispatchStatement()
    {
        if (!m_hasStatement)
        {
            return true;
        }
        m_context.lineNumber = m_statementLine;
        try
        {
            if (!m_dispatcher.Dispatch(m_line, m_context))
            {
                m_diagnostics.push_back(MakeDiagnostic(
                    DbcDiagnosticSeverity::Warning, DbcDiagnosticCode::UnsupportedStatement,
                    m_filePath, m_statementLine,
                    "Unsupported statement '" + m_keyword +
                        "' is ignored; decoding or metadata may be incomplete."));
            }
            return true;
        }
        catch (const std::exception& error)
        {
            m_diagnostics.push_back(MakeDiagnostic(DbcDiagnosticSeverity::Error,
                                                   StatementErrorCode(m_keyword), m_filePath,
                                                   m_statementLine, error.what()));
            return false;
        }
    }

    // Records a read error when there is one.
    bool Failed(bool readFailed)
    {
        if (readFailed)
        {
            m_diagnostics.push_back(FileError(DbcDiagnosticCode::FileReadError, m_filePath));
        }
        return readFailed;
    }

    std::istream& m_input;
    const std::string& m_filePath;
    DbcParseContext& m_context;
    std::vector<DbcDiagnostic>& m_diagnostics;
    const DbcStatementDispatcher m_dispatcher;
    // One classification of whitespace for the whole parse.
    const std::locale m_locale;
    const std::ctype<char>& m_ctype;
    bool m_inNamespaceBlock = false;
    bool m_hasStatement = false;
    std::size_t m_lineNumber = 0;
    std::size_t m_statementLine = 0;
    // Buffers reused from line to line.
    std::string m_line;
    std::string m_keyword;
};

// Runs the end-of-file steps in their order; false after the first of them fails.
bool ResolveAtEndOfFile(DbcParseContext& context, const std::string& filePath,
                        std::vector<DbcDiagnostic>& diagnostics)
{
    try
    {
        context.ResolveComments(filePath);
        context.ResolveValueDescriptions(filePath);
        context.ValidateMultiplexing(filePath);
        context.ResolveAttributes(filePath, diagnostics);
        return true;
    }
    catch (const DbcDiagnosticError& error)
    {
        diagnostics.push_back(error.diagnostic);
        return false;
    }
}

} // namespace

DbcParser::DbcParser(DbcParserOptions parserOptions) : options(parserOptions) {}

DbcParseResult DbcParser::ParseFileWithDiagnostics(const std::string& filePath) const
{
    DbcParseResult result;
    std::ifstream input(filePath);
    if (!input.is_open())
    {
        result.diagnostics.push_back(FileError(DbcDiagnosticCode::FileOpenError, filePath));
        return result;
    }
    DbcDatabase database;
    DbcParseContext context{.database = database, .enableJ1939 = options.enableJ1939};
    StatementReader reader(input, filePath, context, result.diagnostics);
    if (reader.ReadAll() && ResolveAtEndOfFile(context, filePath, result.diagnostics))
    {
        result.database = std::move(database);
    }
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
