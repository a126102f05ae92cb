#pragma once

#include <cstdint>

enum class MultiplexRole : std::int32_t
{
    Unconditional = 0,
    Selector = 1,
    Branch = 2,
};

struct Multiplexing
{
    MultiplexRole role = MultiplexRole::Unconditional;
    // Selector value under which a Branch is present; 0 for the other roles.
    std::uint64_t value = 0;
};

namespace dbc_detail
{

inline bool IsKnownRole(MultiplexRole role)
{
    return role == MultiplexRole::Unconditional || role == MultiplexRole::Selector ||
           role == MultiplexRole::Branch;
}

// Whether a selector of selectorLength bits can carry a branch's value.
inline bool IsBranchValueInRange(std::uint64_t value, std::uint32_t selectorLength)
{
    return selectorLength >= 64 || value < (std::uint64_t{1} << selectorLength);
}

// Two branches under different selector values are never present in one frame together.
inline bool AreMutuallyExclusive(const Multiplexing& first, const Multiplexing& second)
{
    return first.role == MultiplexRole::Branch && second.role == MultiplexRole::Branch &&
           first.value != second.value;
}

} // namespace dbc_detail
