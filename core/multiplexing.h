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
