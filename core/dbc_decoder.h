#pragma once

#include "decode_database.h"
#include "definition_key.h"
#include "value_descriptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RawCanFrame
{
    std::uint32_t canId = 0; // used as received, without masking
    bool isExtended = false;
    std::vector<std::uint8_t> data;
};

enum class SignalDecodeStatus : std::int32_t
{
    InvalidDefinition = 0,
    InsufficientPayload = 1,
    SelectorUnavailable = 2,
    Inactive = 3,
    Valid = 4,
    PhysicalConversionFailed = 5,
};

enum class FrameDecodeStatus : std::int32_t
{
    UnknownFrame = 0,
    InsufficientPayload = 1,
    SignalErrors = 2,
    Valid = 3,
    AmbiguousFrame = 4,
};

struct DecodedSignalValue
{
    // Shares ownership of the decode storage, so the value outlives its database.
    std::shared_ptr<const DecodeSignal> definition;
    SignalKey key;
    RawSignalValue rawValue{std::uint64_t{0}};
    double physicalValue = 0.0;
    bool valid = false;
    SignalDecodeStatus status = SignalDecodeStatus::InvalidDefinition;

    // Null unless the value is valid; the text lives in the definition's storage.
    const std::string* GetValueDescription() const;
};

struct DecodedFrameValue
{
    std::shared_ptr<const DecodeFrame> definition;
    FrameKey key;
    std::vector<DecodedSignalValue> signals;
    bool valid = false;
    FrameDecodeStatus status = FrameDecodeStatus::UnknownFrame;
};

// Stateless: one object, or a temporary, decodes any number of frames against any database.
// Problems of the received data show only in statuses; a malformed selection throws
// std::invalid_argument.
class DbcDecoder
{
public:
    std::shared_ptr<const DecodeFrame> FindFrame(const DecodeDatabase& database,
                                                 std::uint32_t canId, bool isExtended) const;

    DecodedFrameValue Decode(const DecodeDatabase& database, const RawCanFrame& frame) const;
    DecodedFrameValue Decode(const DecodeDatabase& database, const RawCanFrame& frame,
                             const std::vector<SignalKey>& selection) const;

private:
    struct SelectorState
    {
        const DecodeSignal* definition = nullptr;
        bool valid = false;
        bool available = false;
        std::uint64_t value = 0;
    };

    // The received bytes, with the first eight read once as a window in each byte order,
    // which is where every signal of a frame of up to eight bytes lies.
    struct Payload
    {
        const std::vector<std::uint8_t>* data = nullptr;
        std::uint64_t firstIntelWindow = 0; // only when at least eight bytes arrived
        std::uint64_t firstMotorolaWindow = 0;
    };

    DecodedFrameValue DecodeImpl(const DecodeDatabase& database, const RawCanFrame& frame,
                                 const std::vector<SignalKey>* selection) const;

    static PgnLookupResult ResolveFrame(const DecodeDatabase& database, std::uint32_t canId,
                                        bool isExtended);
    static void CheckSelection(const DecodeDatabase& database, const FrameKey& frameKey,
                               const std::vector<SignalKey>& selection,
                               std::vector<DecodedSignalValue>& signals);
    static void ListAllSignals(const std::shared_ptr<const DecodeFrame>& definition,
                               const FrameKey& frameKey, std::vector<DecodedSignalValue>& signals);
    static void DecodeListedSignals(const DecodeFrame& definition,
                                    const dbc_detail::FrameDecodePlan& plan, const Payload& payload,
                                    const SelectorState& selector, DecodedFrameValue& result);
    static SelectorState ReadSelector(const DecodeFrame& definition,
                                      const dbc_detail::FrameDecodePlan& plan,
                                      const Payload& payload);
    static Payload ReadPayload(const std::vector<std::uint8_t>& data);

    // Fills the outcome of a record that still holds its default raw value and status.
    static void DecodeOneSignal(const DecodeSignal& signal,
                                const dbc_detail::SignalDecodePlan& plan, const Payload& payload,
                                const SelectorState& selector, DecodedSignalValue& result);
    static bool ExtractPlanned(const Payload& payload, const DecodeSignal& signal,
                               const dbc_detail::SignalExtraction& extraction,
                               std::uint64_t& value);
    static bool ExtractUnsigned(const std::vector<std::uint8_t>& data, const DecodeSignal& signal,
                                std::uint64_t& value);
    static bool ExtractIntel(const std::vector<std::uint8_t>& data, std::uint32_t startBit,
                             std::uint32_t length, std::uint64_t& value);
    static bool ExtractMotorola(const std::vector<std::uint8_t>& data, std::uint32_t startBit,
                                std::uint32_t length, std::uint64_t& value);
    static std::int64_t SignExtend(std::uint64_t value, std::uint32_t bitLength);
};
