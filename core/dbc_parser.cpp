#include "dbc_parser.h"

#include "dbc_statement_handler.h"
#include "text_utils.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

// Hands out the physical lines of a file one at a time. The file is read in blocks into one
// buffer of fixed size, which grows only to hold a line longer than itself; the file as a whole
// is never held.
class LineSource
{
public:
    explicit LineSource(std::FILE* file) : m_file(file), m_buffer(kBlockSize) {}

    // The next line without its line feed and one trailing carriage return, valid until the
    // next call; false when no line is left or reading broke off.
    bool Next(std::string_view& line)
    {
        std::size_t searched = m_begin;
        while (true)
        {
            const char* data = m_buffer.data();
            const void* feed = std::memchr(data + searched, '\n', m_end - searched);
            if (feed != nullptr)
            {
                const std::size_t end =
                    static_cast<std::size_t>(static_cast<const char*>(feed) - data);
                line = Take(end, end + 1);
                return true;
            }
            searched = m_end;
            if (!Refill(searched))
            {
                // The last line counts even without a line feed, unless reading broke off
                // inside it.
                m_stopped = m_begin == m_end || ReadBroke();
                if (!m_stopped)
                {
                    line = Take(m_end, m_end);
                }
                return !m_stopped;
            }
        }
    }

    // Whether the lines ran out through a hard error or before the end of the file.
    bool Failed() const { return m_stopped && ReadBroke(); }

private:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 16;
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

    bool ReadBroke() const { return std::ferror(m_file) != 0 || std::feof(m_file) == 0; }

    std::string_view Take(std::size_t end, std::size_t next)
    {
        std::string_view line(m_buffer.data() + m_begin, end - m_begin);
        if (m_atFileStart)
        {
            // Editors save UTF-8 text with this mark in front; no keyword can begin with it.
            m_atFileStart = false;
            if (line.starts_with(kByteOrderMark))
            {
                line.remove_prefix(kByteOrderMark.size());
            }
        }
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        m_begin = next;
        return line;
    }

    // Moves the unfinished line to the front and reads the next block behind it; false when
    // nothing more could be read.
    bool Refill(std::size_t& searched)
    {
        // fread comes back short only at the end of the file or after a read error, and keeps
        // what it got; after either nothing more is read, so no line follows a failure.
        if (std::feof(m_file) != 0 || std::ferror(m_file) != 0)
        {
            return false;
        }
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        searched -= m_begin;
        m_begin = 0;
        if (m_end == m_buffer.size())
        {
            m_buffer.resize(2 * m_buffer.size());
        }
        const std::size_t count =
            std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - m_end, m_file);
        m_end += count;
        return count > 0;
    }

    std::FILE* m_file;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0; // first character not handed out yet
    std::size_t m_end = 0;   // end of what was read
    bool m_atFileStart = true;
    bool m_stopped = false;
};

// Appends continuation lines while the first quoted text of a CM_ statement is open.
void ReadCommentLines(LineSource& lines, std::string& statement, std::size_t& lineNumber)
{
    std::size_t pos = statement.find('"');
    if (pos == std::string::npos)
    {
        return;
    }
    ++pos;
    std::string_view part;
    // A backslash at the end of one line escapes the line feed, so nothing on the next.
    while (!dbc_detail::FindClosingQuote(statement, pos) && lines.Next(part))
    {
        ++lineNumber;
        statement += '\n';
        statement.append(part);
    }
}

DbcDiagnosticCode StatementErrorCode(std::string_view keyword)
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

// The line loop of one parse: reads the file's statements and hands each to the dispatcher.
class StatementReader
{
public:
    StatementReader(std::FILE* file, const std::string& filePath, DbcParseContext& context,
                    std::vector<DbcDiagnostic>& diagnostics)
        : m_lines(file), m_filePath(filePath), m_context(context), m_diagnostics(diagnostics),
          m_ctype(std::use_facet<std::ctype<char>>(m_locale))
    {
    }

    // False when a statement or the file could not be read; its error is the last diagnostic.
    bool ReadAll()
    {
        std::string_view line;
        while (m_lines.Next(line))
        {
            ++m_lineNumber;
            if (!ReadStatement(line) || !DispatchStatement())
            {
                return false;
            }
        }
        return !Failed(m_lines.Failed());
    }

private:
    // Makes m_line the statement that starts with line; false when the file could not be
    // read.
    bool ReadStatement(std::string_view line)
    {
        m_statementLine = m_lineNumber;
        const std::string_view trimmed = dbc_detail::TrimTextView(line);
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
        m_keywordSize = keyword.size();
        if (keyword != "CM_")
        {
            m_keywordOffset = static_cast<std::size_t>(keyword.data() - trimmed.data());
            m_line = trimmed;
            return true;
        }
        m_keywordOffset = static_cast<std::size_t>(keyword.data() - line.data());
        m_line = line;
        ReadCommentLines(m_lines, m_line, m_lineNumber);
        return !Failed(m_lines.Failed());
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
                    "Unsupported statement '" + std::string(Keyword()) +
                        "' is ignored; decoding or metadata may be incomplete."));
            }
            return true;
        }
        catch (const std::exception& error)
        {
            m_diagnostics.push_back(MakeDiagnostic(DbcDiagnosticSeverity::Error,
                                                   StatementErrorCode(Keyword()), m_filePath,
                                                   m_statementLine, error.what()));
            return false;
        }
    }

    // The keyword of the statement in m_line, kept as a place rather than a copy.
    std::string_view Keyword() const
    {
        return std::string_view(m_line).substr(m_keywordOffset, m_keywordSize);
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

    LineSource m_lines;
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
    std::size_t m_keywordOffset = 0;
    std::size_t m_keywordSize = 0;
};

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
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

DbcParseResult dbc_detail::ParseOpenFile(std::FILE* file, const std::string& filePath,
                                         DbcParserOptions options)
{
    DbcParseResult result;
    DbcDatabase database;
    DbcParseContext context{.database = database, .enableJ1939 = options.enableJ1939};
    StatementReader reader(file, filePath, context, result.diagnostics);
    if (reader.ReadAll() && ResolveAtEndOfFile(context, filePath, result.diagnostics))
    {
        result.database = std::move(database);
    }
    return result;
}

DbcParser::DbcParser(DbcParserOptions parserOptions) : options(parserOptions) {}

DbcParseResult DbcParser::ParseFileWithDiagnostics(const std::string& filePath) const
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filePath.c_str(), "r"));
    if (!file)
    {
        DbcParseResult result;
        result.diagnostics.push_back(FileError(DbcDiagnosticCode::FileOpenError, filePath));
        return result;
    }
    return dbc_detail::ParseOpenFile(file.get(), filePath, options);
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
