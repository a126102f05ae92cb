#pragma once

#include "dbc_database.h"
#include "dbc_diagnostic.h"
#include "typefactory.h"
#include "value_descriptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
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
    using HandlerMap = std::unordered_map<std::string, std::shared_ptr<DbcStatementHandler>>;

    TypeFactory<std::string, DbcStatementHandler> m_factory;
    HandlerMap m_handlers;
};
