#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

// Signed first: every signed value orders before every unsigned one.
using RawSignalValue = std::variant<std::int64_t, std::uint64_t>;
using ValueDescriptions = std::map<RawSignalValue, std::string>;

// Canonical key form: only negative numbers stay signed, so a map of normalised
// keys iterates in numeric order.
inline RawSignalValue NormalizeValueKey(const RawSignalValue& value)
{
    if (const auto* signedValue = std::get_if<std::int64_t>(&value);
        signedValue && *signedValue >= 0)
    {
        return RawSignalValue{static_cast<std::uint64_t>(*signedValue)};
    }
    return value;
}

inline const std::string* FindValueDescription(const ValueDescriptions& descriptions,
                                               const RawSignalValue& rawValue)
{
    const auto entry = descriptions.find(NormalizeValueKey(rawValue));
    return entry == descriptions.end() ? nullptr : &entry->second;
}
