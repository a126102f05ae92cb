#pragma once

#include "attributes.h"
#include "definition_key.h"
#include "multiplexing.h"
#include "signal_layout.h"
#include "value_descriptions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class ByteOrder : std::int32_t
{
    Intel = 0,
    Motorola = 1,
};

enum class ValueType : std::int32_t
{
    Unsigned = 0,
    Signed = 1,
};

struct DecodeSignal
{
    Multiplexing multiplexing;
    std::string name;
    // Bit n is bit n mod 8 of payload byte n div 8; the least significant bit
    // for Intel, the most significant for Motorola.
    std::uint32_t startBit = 0;
    std::uint32_t length = 0;
    ByteOrder byteOrder = ByteOrder::Intel;
    ValueType valueType = ValueType::Unsigned;
    double factor = 1.0;
    double offset = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    std::string unit;
    std::vector<std::string> receivers;
    ValueDescriptions valueDescriptions;
    std::string comment;
    AttributeMap attributes;
};

struct DecodeFrame
{
    std::string name;
    std::uint32_t canId = 0; // without flag bits
    bool isExtended = false;
    std::uint8_t dlc = 0; // payload length in bytes, not a CAN length code
    std::uint32_t pgn = 0;
    bool hasPgn = false;
    std::string transmitter;
    std::string comment;
    std::vector<DecodeSignal> signals;
    AttributeMap attributes;
    std::optional<std::string> frameFormat;
    std::optional<std::uint32_t> cycleTimeMs;

    FrameKey GetKey() const { return FrameKey(canId, isExtended); }
};

struct PgnLookupResult
{
    std::shared_ptr<const DecodeFrame> definition;
    bool ambiguous = false;
};

namespace dbc_detail
{

// What decoding a frame needs beyond its definitions, worked out when the database is built.
struct SignalDecodePlan
{
    // The definition can be decoded: known enumerations, a layout within the payload, and
    // for a selector or branch one usable selector that can carry the branch's value.
    bool decodable = false;
    SignalExtraction extraction;
};

struct FrameDecodePlan
{
    // One per signal of the frame, in its order; held in the database's storage.
    std::span<const SignalDecodePlan> signals;
    // The last selector of the frame; usable only when it is the only one, unsigned and
    // decodable.
    std::optional<std::size_t> selectorIndex;
    bool selectorUsable = false;
};

} // namespace dbc_detail

// Immutable, validated snapshot of frame definitions. Copies share one constant
// storage, and every definition handed out shares its ownership, so definitions
// outlive the database object they came from.
class DecodeDatabase
{
public:
    DecodeDatabase() = default;
    // Throws std::invalid_argument for the first definition that cannot be decoded.
    explicit DecodeDatabase(const std::vector<DecodeFrame>& frames);

    const std::vector<DecodeFrame>& GetFrames() const;
    std::shared_ptr<const DecodeFrame> FindFrame(const FrameKey& key) const;
    PgnLookupResult FindFrameByPgn(std::uint32_t pgn) const;
    std::shared_ptr<const DecodeSignal> FindSignal(const SignalKey& key) const;

private:
    friend class DbcDecoder;
    friend class DbcDecodeBuilder;
    struct Storage;
    // Fills the given frame of the list, which starts from a default record, in place.
    using FrameFiller = std::function<void(std::size_t index, DecodeFrame& frame)>;

    // Frames are filled straight into the storage and each is checked while still in the
    // cache; the rules and their order are those of the constructor from a list. signalCount,
    // the number of signals of all frames, only sizes the storage.
    DecodeDatabase(std::size_t frameCount, std::size_t signalCount, const FrameFiller& fill);

    // The plan of a frame held by this database's storage.
    const dbc_detail::FrameDecodePlan& GetDecodePlan(const DecodeFrame& frame) const;

    std::shared_ptr<const Storage> m_storage;
};
