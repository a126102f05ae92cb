#pragma once

#include "dbc_database.h"
#include "dbc_diagnostic.h"
#include "definition_key.h"
#include "typefactory.h"
#include "value_descriptions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Carries one finished Error diagnostic out of the end-of-file steps.
class DbcDiagnosticError : public std::runtime_error
{
public:
    DbcDiagnosticError(DbcDiagnosticCode code, const std::string& filePath, std::size_t lineNumber,
                       const std::string& message);

    DbcDiagnostic diagnostic;
};

struct PendingValueDescriptions
{
    std::uint32_t canId;
    bool isExtended;
    std::string signalName;
    ValueDescriptions descriptions;
    std::size_t lineNumber;
};

struct PendingComment
{
    std::uint32_t canId;
    bool isExtended;
    bool isSignal;
    std::string signalName;
    std::string comment;
    std::size_t lineNumber;
};

struct PendingAttribute
{
    std::string statement;
    std::size_t lineNumber;
};

namespace dbc_detail
{

// The first frame of each key in model order, so that a parse looks frames up in constant time.
// It takes in the frames appended since the last look-up, and reads the whole list again when
// the list no longer matches it.
class FrameIndex
{
public:
    struct Match
    {
        FrameInfo* first = nullptr;
        bool ambiguous = false; // a later frame has the same key
    };

    Match Find(std::vector<FrameInfo>& frames, const FrameKey& key);

private:
    struct Entry
    {
        std::size_t first = 0;
        bool repeated = false;
    };

    void CatchUp(const std::vector<FrameInfo>& frames);

    std::unordered_map<FrameKey, Entry, FrameKeyHasher> m_entries;
    std::size_t m_covered = 0;
};

// The signals of one frame by name. Frames with few signals are scanned; larger ones are
// indexed, and the index follows the signals appended to that frame.
class SignalIndex
{
public:
    struct Match
    {
        SignalInfo* first = nullptr;
        bool ambiguous = false; // a later signal has the same name
    };

    Match Find(FrameInfo& frame, std::string_view name);

    static bool IsScanned(const FrameInfo& frame);
    static Match Scan(FrameInfo& frame, std::string_view name);

private:
    // Hashes of the names, so that moving the signals invalidates nothing.
    std::unordered_multimap<std::size_t, std::size_t> m_signalsByHash;
    const FrameInfo* m_frame = nullptr;
    std::size_t m_covered = 0;
};

// Signal look-ups in any frame of a model whose frames no longer move, as in the end-of-file
// steps: one index per frame that has too many signals to scan.
class SignalLookups
{
public:
    SignalIndex::Match Find(FrameInfo& frame, std::string_view name);

private:
    std::unordered_map<const FrameInfo*, SignalIndex> m_indexes;
};

} // namespace dbc_detail

// State of one parse, shared by every handler.
struct DbcParseContext
{
    DbcDatabase& database;
    FrameInfo* currentFrame = nullptr; // last element of database.frames once a frame exists
    bool enableJ1939 = false;
    std::size_t lineNumber = 0; // first line of the statement being handled
    std::vector<PendingValueDescriptions> pendingValues{};
    std::vector<std::vector<std::size_t>> signalLines{}; // per frame, the line of each signal
    std::vector<PendingComment> pendingComments{};
    std::vector<PendingAttribute> pendingAttributes{};
    dbc_detail::FrameIndex frameIndex{};
    dbc_detail::SignalIndex currentFrameSignals{}; // the signals of currentFrame

    void ValidateMultiplexing(const std::string& filePath) const;
    void ResolveComments(const std::string& filePath);
    void ResolveAttributes(const std::string& filePath, std::vector<DbcDiagnostic>& diagnostics);
    void ResolveValueDescriptions(const std::string& filePath);
};

class DbcStatementHandler
{
public:
    virtual ~DbcStatementHandler() = default;
    // Reports a bad statement by throwing std::runtime_error with the message.
    virtual void Handle(const std::string& line, DbcParseContext& context) const = 0;
};

class DbcHeaderHandler : public DbcStatementHandler
{
public:
    void Handle(const std::string& line, DbcParseContext& context) const override;
};

class DbcUnsupportedMultiplexingHandler : public DbcStatementHandler
{
public:
    void Handle(const std::string& line, DbcParseContext& context) const override;
};

class DbcFrameHandler : public DbcStatementHandler
{
public:
    void Handle(const std::string& line, DbcParseContext& context) const override;

private:
    static FrameInfo ParseFrameLine(const std::string& line);
};

class DbcSignalHandler : public DbcStatementHandler
{
public:
    void Handle(const std::string& line, DbcParseContext& context) const override;

private:
    static SignalInfo ParseSignalLine(const std::string& line);
};

class DbcCommentHandler : public DbcStatementHandler
{
public:
    void Handle(const std::string& line, DbcParseContext& context) const override;
};

class DbcValueDescriptionHandler : public DbcStatementHandler
{
public:
    void Handle(const std::string& line, DbcParseContext& context) const override;
};

class DbcAttributeHandler : public DbcStatementHandler
{
public:
    void Handle(const std::string& line, DbcParseContext& context) const override;
};

class DbcStatementDispatcher
{
public:
    DbcStatementDispatcher();

    // Registers Handler under keyword and makes its one instance, replacing any earlier one.
    template <typename Handler> void RegisterType(const std::string& keyword)
    {
        m_factory.template registerType<Handler>(keyword);
        m_handlers.insert_or_assign(keyword, m_factory.create(keyword));
    }

    // False when no handler is registered for the statement's first word.
    bool Dispatch(const std::string& line, DbcParseContext& context) const;

private:
    // Hashes keywords held as text and keywords read as views alike, so that a look-up copies
    // nothing.
    struct KeywordHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view keyword) const
        {
            return std::hash<std::string_view>{}(keyword);
        }
    };
    using HandlerMap = std::unordered_map<std::string, std::shared_ptr<DbcStatementHandler>,
                                          KeywordHash, std::equal_to<>>;

    TypeFactory<std::string, DbcStatementHandler> m_factory;
    HandlerMap m_handlers;
    // What separates the keyword: the global locale's whitespace when the dispatcher was made,
    // looked up once rather than for every statement.
    std::locale m_locale;
    const std::ctype<char>* m_ctype = &std::use_facet<std::ctype<char>>(m_locale);
};
