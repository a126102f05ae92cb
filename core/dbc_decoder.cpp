#include "dbc_decoder.h"

#include "j1939.h"
#include "signal_layout.h"

#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace
{

// Up to this many selected keys, duplicates are found by a scan of the earlier
// ones, which needs no allocation; longer selections use a hash set.
constexpr std::size_t kLinearDuplicateScanLimit = 32;

std::uint64_t LowBitsMask(std::uint32_t length)
{
    return length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
}

std::uint64_t ByteAt(const std::vector<std::uint8_t>& data, std::uint64_t index)
{
    return index < data.size() ? data[static_cast<std::size_t>(index)] : 0;
}

bool IsSeenBefore(const std::vector<DecodedSignalValue>& earlier, const DecodeSignal* definition,
                  std::unordered_set<const DecodeSignal*>* seen)
{
    if (seen != nullptr)
    {
        return !seen->insert(definition).second;
    }
    for (const DecodedSignalValue& value : earlier)
    {
        if (value.definition.get() == definition)
        {
            return true;
        }
    }
    return false;
}

void TakeOutcome(DecodedSignalValue& target, const DecodedSignalValue& decoded)
{
    target.rawValue = decoded.rawValue;
    target.physicalValue = decoded.physicalValue;
    target.valid = decoded.valid;
    target.status = decoded.status;
}

void FoldSignalStatus(FrameDecodeStatus& frameStatus, const DecodedSignalValue& value)
{
    if (frameStatus == FrameDecodeStatus::Valid && !value.valid &&
        value.status != SignalDecodeStatus::Inactive)
    {
        frameStatus = FrameDecodeStatus::SignalErrors;
    }
}

} // namespace

const std::string* DecodedSignalValue::GetValueDescription() const
{
    if (!valid || !definition)
    {
        return nullptr;
    }
    return FindValueDescription(definition->valueDescriptions, rawValue);
}

std::shared_ptr<const DecodeFrame> DbcDecoder::FindFrame(const DecodeDatabase& database,
                                                         std::uint32_t canId, bool isExtended) const
{
    return ResolveFrame(database, canId, isExtended).definition;
}

DecodedFrameValue DbcDecoder::Decode(const DecodeDatabase& database, const RawCanFrame& frame) const
{
    return DecodeImpl(database, frame, nullptr);
}

DecodedFrameValue DbcDecoder::Decode(const DecodeDatabase& database, const RawCanFrame& frame,
                                     const std::vector<SignalKey>& selection) const
{
    return DecodeImpl(database, frame, &selection);
}

DecodedFrameValue DbcDecoder::DecodeImpl(const DecodeDatabase& database, const RawCanFrame& frame,
                                         const std::vector<SignalKey>* selection) const
{
    DecodedFrameValue result;
    result.key = FrameKey(frame.canId, frame.isExtended);

    PgnLookupResult match = ResolveFrame(database, frame.canId, frame.isExtended);
    if (match.ambiguous)
    {
        result.status = FrameDecodeStatus::AmbiguousFrame;
        return result;
    }
    if (!match.definition)
    {
        return result;
    }
    const DecodeFrame& definition = *match.definition;
    result.key = definition.GetKey();

    // With a selection the signal list doubles as the list of selected definitions:
    // each entry gets its definition and key first and is decoded in place afterwards.
    if (selection != nullptr)
    {
        CheckSelection(database, result.key, *selection, result.signals);
    }

    result.valid = true;
    result.status = frame.data.size() < definition.dlc ? FrameDecodeStatus::InsufficientPayload
                                                       : FrameDecodeStatus::Valid;
    const SelectorState selector = ReadSelector(definition, frame);
    if (selection != nullptr)
    {
        for (DecodedSignalValue& value : result.signals)
        {
            TakeOutcome(value, DecodeOneSignal(*value.definition, definition.dlc, frame, selector));
            FoldSignalStatus(result.status, value);
        }
    }
    else
    {
        result.signals.reserve(definition.signals.size());
        for (const DecodeSignal& signal : definition.signals)
        {
            DecodedSignalValue value = DecodeOneSignal(signal, definition.dlc, frame, selector);
            value.definition = std::shared_ptr<const DecodeSignal>(match.definition, &signal);
            // Assigned member by member: a temporary key would copy the name twice.
            value.key.frame = result.key;
            value.key.name = signal.name;
            FoldSignalStatus(result.status, value);
            result.signals.push_back(std::move(value));
        }
    }
    result.definition = std::move(match.definition);
    return result;
}

PgnLookupResult DbcDecoder::ResolveFrame(const DecodeDatabase& database, std::uint32_t canId,
                                         bool isExtended)
{
    PgnLookupResult result;
    result.definition = database.FindFrame(FrameKey(canId, isExtended));
    if (!result.definition && isExtended && canId <= dbc_detail::kMaxExtendedCanId)
    {
        result = database.FindFrameByPgn(ExtractJ1939Pgn(canId));
    }
    return result;
}

void DbcDecoder::CheckSelection(const DecodeDatabase& database, const FrameKey& frameKey,
                                const std::vector<SignalKey>& selection,
                                std::vector<DecodedSignalValue>& signals)
{
    std::unordered_set<const DecodeSignal*> seen;
    if (selection.size() > kLinearDuplicateScanLimit)
    {
        seen.reserve(selection.size());
    }
    std::unordered_set<const DecodeSignal*>* seenSet =
        selection.size() > kLinearDuplicateScanLimit ? &seen : nullptr;

    signals.reserve(selection.size());
    for (const SignalKey& key : selection)
    {
        if (!(key.frame == frameKey))
        {
            throw std::invalid_argument("Selected signal belongs to another frame: " + key.name);
        }
        // Every earlier key was found in this frame, so a repeated key finds the
        // same definition as its first occurrence and nothing else does.
        std::shared_ptr<const DecodeSignal> definition = database.FindSignal(key);
        if (definition && IsSeenBefore(signals, definition.get(), seenSet))
        {
            throw std::invalid_argument("Duplicate selected signal: " + key.name);
        }
        if (!definition)
        {
            throw std::invalid_argument("Unknown selected signal: " + key.name);
        }
        // Aggregate initialisation: emplace_back() would zero the whole record first.
        signals.push_back(DecodedSignalValue{std::move(definition), key});
    }
}

DbcDecoder::SelectorState DbcDecoder::ReadSelector(const DecodeFrame& definition,
                                                   const RawCanFrame& frame)
{
    SelectorState state;
    std::size_t count = 0;
    for (const DecodeSignal& signal : definition.signals)
    {
        if (signal.multiplexing.role == MultiplexRole::Selector)
        {
            state.definition = &signal;
            ++count;
        }
    }
    if (count != 1)
    {
        return state;
    }
    state.valid = state.definition->valueType == ValueType::Unsigned &&
                  IsValidDefinition(*state.definition, definition.dlc);
    if (state.valid)
    {
        state.available = ExtractUnsigned(frame.data, *state.definition, state.value);
    }
    return state;
}

bool DbcDecoder::IsValidDefinition(const DecodeSignal& signal, std::uint8_t dlc)
{
    const bool knownOrder =
        signal.byteOrder == ByteOrder::Intel || signal.byteOrder == ByteOrder::Motorola;
    const bool knownType =
        signal.valueType == ValueType::Unsigned || signal.valueType == ValueType::Signed;
    return knownOrder && knownType && dbc_detail::IsKnownRole(signal.multiplexing.role) &&
           IsValidSignalLayout(signal.startBit, signal.length, signal.byteOrder == ByteOrder::Intel,
                               dlc);
}

DecodedSignalValue DbcDecoder::DecodeOneSignal(const DecodeSignal& signal, std::uint8_t dlc,
                                               const RawCanFrame& frame,
                                               const SelectorState& selector)
{
    DecodedSignalValue result;
    const MultiplexRole role = signal.multiplexing.role;
    if (!IsValidDefinition(signal, dlc) ||
        (role != MultiplexRole::Unconditional && !selector.valid))
    {
        return result;
    }
    if (role == MultiplexRole::Branch)
    {
        if (!dbc_detail::IsBranchValueInRange(signal.multiplexing.value,
                                              selector.definition->length))
        {
            return result;
        }
        if (!selector.available)
        {
            result.status = SignalDecodeStatus::SelectorUnavailable;
            return result;
        }
        if (signal.multiplexing.value != selector.value)
        {
            result.status = SignalDecodeStatus::Inactive;
            return result;
        }
    }

    std::uint64_t bits = 0;
    if (!ExtractUnsigned(frame.data, signal, bits))
    {
        result.status = SignalDecodeStatus::InsufficientPayload;
        return result;
    }
    double number = 0.0;
    if (signal.valueType == ValueType::Signed)
    {
        const std::int64_t raw = SignExtend(bits, signal.length);
        result.rawValue = raw;
        number = static_cast<double>(raw);
    }
    else
    {
        result.rawValue = bits;
        number = static_cast<double>(bits);
    }
    // Rounded product first, then the offset: no fused multiply-add.
    const double scaled = signal.factor * number;
    result.physicalValue = scaled + signal.offset;
    if (!std::isfinite(result.physicalValue))
    {
        result.status = SignalDecodeStatus::PhysicalConversionFailed;
        return result;
    }
    result.valid = true;
    result.status = SignalDecodeStatus::Valid;
    return result;
}

bool DbcDecoder::ExtractUnsigned(const std::vector<std::uint8_t>& data, const DecodeSignal& signal,
                                 std::uint64_t& value)
{
    return signal.byteOrder == ByteOrder::Intel
               ? ExtractIntel(data, signal.startBit, signal.length, value)
               : ExtractMotorola(data, signal.startBit, signal.length, value);
}

// Both walkers read the bytes that hold the signal into a 64-bit window (plus a ninth
// byte when an unaligned 64-bit signal spans it); bytes past the payload read as 0 and
// are never needed once the last byte of the signal is known to be present.
bool DbcDecoder::ExtractIntel(const std::vector<std::uint8_t>& data, std::uint32_t startBit,
                              std::uint32_t length, std::uint64_t& value)
{
    value = 0;
    if (length == 0 || length > 64)
    {
        return false;
    }
    const std::uint64_t first = startBit;
    if ((first + length - 1) / 8 >= data.size())
    {
        return false;
    }
    const std::uint64_t firstByte = first / 8;
    const std::uint32_t shift = startBit % 8;
    std::uint64_t window = 0;
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        window |= ByteAt(data, firstByte + i) << (8 * i);
    }
    window >>= shift;
    if (shift != 0)
    {
        window |= ByteAt(data, firstByte + 8) << (64 - shift);
    }
    value = window & LowBitsMask(length);
    return true;
}

bool DbcDecoder::ExtractMotorola(const std::vector<std::uint8_t>& data, std::uint32_t startBit,
                                 std::uint32_t length, std::uint64_t& value)
{
    value = 0;
    if (length == 0 || length > 64)
    {
        return false;
    }
    // Position on the big-endian bit string that starts with bit 7 of byte 0.
    const std::uint64_t first = SignalStartCoordinate(startBit, false);
    if ((first + length - 1) / 8 >= data.size())
    {
        return false;
    }
    const std::uint64_t firstByte = first / 8;
    const std::uint32_t shift = static_cast<std::uint32_t>(first % 8);
    std::uint64_t window = 0;
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        window = (window << 8) | ByteAt(data, firstByte + i);
    }
    window <<= shift;
    if (shift != 0)
    {
        window |= ByteAt(data, firstByte + 8) >> (8 - shift);
    }
    value = window >> (64 - length);
    return true;
}

std::int64_t DbcDecoder::SignExtend(std::uint64_t value, std::uint32_t bitLength)
{
    if (bitLength == 0 || bitLength > 64)
    {
        return 0;
    }
    const std::uint64_t mask = LowBitsMask(bitLength);
    const std::uint64_t signBit = std::uint64_t{1} << (bitLength - 1);
    value &= mask;
    if ((value & signBit) != 0)
    {
        value |= ~mask;
    }
    return static_cast<std::int64_t>(value);
}
