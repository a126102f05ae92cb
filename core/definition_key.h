#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>

struct FrameKey
{
    std::uint32_t canId = 0;
    bool isExtended = false;

    FrameKey() = default;
    FrameKey(std::uint32_t id, bool extended) : canId(id), isExtended(extended) {}

    bool operator==(const FrameKey& other) const
    {
        return canId == other.canId && isExtended == other.isExtended;
    }
};

struct SignalKey
{
    FrameKey frame;
    std::string name;

    SignalKey() = default;
    SignalKey(FrameKey frameKey, std::string signalName)
        : frame(frameKey), name(std::move(signalName))
    {
    }

    bool operator==(const SignalKey& other) const
    {
        return frame == other.frame && name == other.name;
    }
};

struct FrameKeyHasher
{
    std::uint64_t operator()(const FrameKey& key) const
    {
        return (static_cast<std::uint64_t>(key.canId) * 1315423911ULL) ^
               (key.isExtended ? 1ULL : 0ULL);
    }
};

struct SignalKeyHasher
{
    std::uint64_t operator()(const SignalKey& key) const
    {
        const std::uint64_t nameHash = std::hash<std::string>{}(key.name);
        return FrameKeyHasher{}(key.frame) ^ (nameHash << 1);
    }
};

namespace dbc_detail
{

inline constexpr std::uint32_t kMaxStandardCanId = 0x7FFu;
inline constexpr std::uint32_t kMaxExtendedCanId = 0x1FFFFFFFu;
// A DBC file writes an identifier as one unsigned 32-bit number: bit 31 marks it extended,
// bits 29 and 30 are never set.
inline constexpr std::uint32_t kMaxDbcCanId = std::numeric_limits<std::uint32_t>::max();
inline constexpr std::uint32_t kExtendedCanIdFlag = 0x80000000u;
inline constexpr std::uint32_t kReservedCanIdBits = 0x60000000u;

// The identifier and extended flag of an identifier word: the flag bit or a value above the
// 11-bit range marks an extended identifier.
inline void NormalizeCanId(std::uint32_t rawCanId, std::uint32_t& canId, bool& isExtended)
{
    isExtended = (rawCanId & kExtendedCanIdFlag) != 0 || rawCanId > kMaxStandardCanId;
    canId = rawCanId & kMaxExtendedCanId;
}

} // namespace dbc_detail
