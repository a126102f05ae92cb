/*
 * Describes DBC attributes as data: a definition fixes scope, type, range and default of a name,
 * and an assignment gives one target a value.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

enum class AttributeScope : std::int32_t
{
    Database = 0,
    Node = 1,
    Frame = 2,
    Signal = 3,
    Environment = 4,
};

enum class AttributeType : std::int32_t
{
    Integer = 0,
    Hex = 1,
    Float = 2,
    String = 3,
    Enum = 4,
};

// Integer, Hex and Enum values (an Enum as the label's position) are integers,
// Float values doubles, String values texts.
using AttributeValue = std::variant<std::int64_t, double, std::string>;
using AttributeMap = std::map<std::string, AttributeValue>;

struct AttributeDefinition
{
    AttributeScope scope = AttributeScope::Database;
    AttributeType type = AttributeType::String;
    std::int64_t integerMinimum = 0;
    // For Enum the last label's position, so three labels give 0 to 2.
    std::int64_t integerMaximum = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    std::vector<std::string> enumValues;
    std::optional<AttributeValue> defaultValue;
};

struct AttributeAssignment
{
    std::string name;
    AttributeScope scope = AttributeScope::Database;
    // Identifies the frame for Frame and Signal scope; other scopes leave it 0.
    std::uint32_t canId = 0;
    bool isExtended = false;
    // Signal, node or environment name; empty for Database and Frame scope.
    std::string targetName;
    AttributeValue value;
};
