/*
 * Turns a raw CAN frame into signal values. Decode resolves the frame definition, lists the wanted
 * signals as records in the result, loads the payload's leading bytes, reads the multiplexer
 * selector and then fills each record in place. That order matters: records must know their
 * definition before decoding, and branch signals depend on the selector. A faulty selection throws
 * std::invalid_argument, while lookup and payload problems are reported through status fields.
 */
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

// Returns 64 bits so that callers can shift the byte to any window position. An index past the
// payload yields 0, which lets the walkers fill a whole window near the end of the data.
std::uint64_t ByteAt(const std::vector<std::uint8_t>& data, std::uint64_t index)
{
    return index < data.size() ? data[static_cast<std::size_t>(index)] : 0;
}

// Written out byte by byte so that the compiler makes each a single load.
std::uint64_t LoadLittleEndian(const std::uint8_t* bytes)
{
    return std::uint64_t{bytes[0]} | std::uint64_t{bytes[1]} << 8 | std::uint64_t{bytes[2]} << 16 |
           std::uint64_t{bytes[3]} << 24 | std::uint64_t{bytes[4]} << 32 |
           std::uint64_t{bytes[5]} << 40 | std::uint64_t{bytes[6]} << 48 |
           std::uint64_t{bytes[7]} << 56;
}

// The caller must guarantee eight readable bytes. The first byte lands in bits 56 to 63, so
// Motorola signals read from the top of the window downwards.
std::uint64_t LoadBigEndian(const std::uint8_t* bytes)
{
    return std::uint64_t{bytes[0]} << 56 | std::uint64_t{bytes[1]} << 48 |
           std::uint64_t{bytes[2]} << 40 | std::uint64_t{bytes[3]} << 32 |
           std::uint64_t{bytes[4]} << 24 | std::uint64_t{bytes[5]} << 16 |
           std::uint64_t{bytes[6]} << 8 | std::uint64_t{bytes[7]};
}

// With a set, the call also records the definition, so ask once per key. Without one, it scans the
// records listed so far, so the caller must append the new record only afterwards.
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

// Only a Valid frame is downgraded, so an earlier InsufficientPayload is kept. An inactive branch
// signal is a normal result and does not count as an error.
void FoldSignalStatus(FrameDecodeStatus& frameStatus, const DecodedSignalValue& value)
{
    if (frameStatus == FrameDecodeStatus::Valid && !value.valid &&
        value.status != SignalDecodeStatus::Inactive)
    {
        frameStatus = FrameDecodeStatus::SignalErrors;
    }
}

} // namespace

// A value whose physical conversion failed also gets no description, although its raw value is
// set, because valid stays unset.
const std::string* DecodedSignalValue::GetValueDescription() const
{
    if (!valid || !definition)
    {
        return nullptr;
    }
    return FindValueDescription(definition->valueDescriptions, rawValue);
}

// Passes on only the definition; the ambiguity flag of the lookup is dropped here, whereas Decode
// reports it as AmbiguousFrame.
std::shared_ptr<const DecodeFrame> DbcDecoder::FindFrame(const DecodeDatabase& database,
                                                         std::uint32_t canId, bool isExtended) const
{
    return ResolveFrame(database, canId, isExtended).definition;
}

DecodedFrameValue DbcDecoder::Decode(const DecodeDatabase& database, const RawCanFrame& frame) const
{
    return DecodeImpl(database, frame, nullptr);
}

// An empty selection differs from none: it yields a result without signals, while the other
// overload passes null to list them all.
DecodedFrameValue DbcDecoder::Decode(const DecodeDatabase& database, const RawCanFrame& frame,
                                     const std::vector<SignalKey>& selection) const
{
    return DecodeImpl(database, frame, &selection);
}

DecodedFrameValue DbcDecoder::DecodeImpl(const DecodeDatabase& database, const RawCanFrame& frame,
                                         const std::vector<SignalKey>* selection) const
{
    DecodedFrameValue result;
    // The received ID serves as the key as long as no definition has been settled on.
    result.key = FrameKey(frame.canId, frame.isExtended);

    PgnLookupResult match = ResolveFrame(database, frame.canId, frame.isExtended);
    // Tested before the missing definition, so that an ambiguous PGN is reported as such and not
    // as an unmatched frame.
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
    // After a PGN match the definition's ID can differ from the received one. Selection keys are
    // compared with the definition's key, so it must be set before CheckSelection.
    result.key = definition.GetKey();

    // Every entry of the signal list gets its definition and key first and is decoded in place
    // afterwards, so that the bit arithmetic runs in a loop of its own; with a selection the
    // list doubles as the list of selected definitions.
    if (selection != nullptr)
    {
        CheckSelection(database, result.key, *selection, result.signals);
    }
    else
    {
        ListAllSignals(match.definition, result.key, result.signals);
    }

    // Valid here means that a definition was found; trouble with the payload or single signals
    // shows only in the status.
    result.valid = true;
    // A short payload does not stop decoding. With a dlc of 8 and 4 received bytes, signals that
    // lie within those 4 bytes still get values.
    result.status = frame.data.size() < definition.dlc ? FrameDecodeStatus::InsufficientPayload
                                                       : FrameDecodeStatus::Valid;
    const dbc_detail::FrameDecodePlan& plan = database.GetDecodePlan(definition);
    const Payload payload = ReadPayload(frame.data);
    const SelectorState selector = ReadSelector(definition, plan, payload);
    DecodeListedSignals(definition, plan, payload, selector, result);
    // Moved last, since the checks and the listing above still use match.definition.
    result.definition = std::move(match.definition);
    return result;
}

// An exact ID match wins; the PGN lookup is a fallback for extended IDs within range, and only it
// can set the ambiguity flag.
PgnLookupResult DbcDecoder::ResolveFrame(const DecodeDatabase& database, std::uint32_t canId,
                                         bool isExtended)
{
    PgnLookupResult result{database.FindFrame(FrameKey(canId, isExtended)), false};
    if (!result.definition && isExtended && canId <= dbc_detail::kMaxExtendedCanId)
    {
        result = database.FindFrameByPgn(ExtractJ1939Pgn(canId));
    }
    return result;
}

// Appends one record per key in selection order and throws at the first bad key.
void DbcDecoder::CheckSelection(const DecodeDatabase& database, const FrameKey& frameKey,
                                const std::vector<SignalKey>& selection,
                                std::vector<DecodedSignalValue>& signals)
{
    std::unordered_set<const DecodeSignal*> seen;
    if (selection.size() > kLinearDuplicateScanLimit)
    {
        seen.reserve(selection.size());
    }
    // Null selects the linear scan: 32 keys are scanned, 33 use the set.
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
        // Appended only after the duplicate test, because the linear scan would otherwise find the
        // key's own record.
        DecodedSignalValue& value = signals.emplace_back();
        value.definition = std::move(definition);
        value.key = key;
    }
}

void DbcDecoder::ListAllSignals(const std::shared_ptr<const DecodeFrame>& definition,
                                const FrameKey& frameKey, std::vector<DecodedSignalValue>& signals)
{
    signals.reserve(definition->signals.size());
    for (const DecodeSignal& signal : definition->signals)
    {
        DecodedSignalValue& value = signals.emplace_back();
        // The aliasing constructor points at the signal but shares ownership of the frame, so a
        // kept value keeps its whole frame definition alive.
        value.definition = std::shared_ptr<const DecodeSignal>(definition, &signal);
        value.key.frame = frameKey;
        value.key.name = signal.name;
    }
}

void DbcDecoder::DecodeListedSignals(const DecodeFrame& definition,
                                     const dbc_detail::FrameDecodePlan& plan,
                                     const Payload& payload, const SelectorState& selector,
                                     DecodedFrameValue& result)
{
    // Held in locals: the compiler cannot tell that the records written here leave them alone.
    const DecodeSignal* const signals = definition.signals.data();
    const dbc_detail::SignalDecodePlan* const plans = plan.signals.data();
    FrameDecodeStatus status = result.status;
    for (DecodedSignalValue& value : result.signals)
    {
        // Plans run parallel to the frame's signals, so the position in that vector picks the
        // plan. Each definition must therefore point into this very vector. A selection that lists
        // only the third signal still gets index 2.
        const auto index = static_cast<std::size_t>(value.definition.get() - signals);
        DecodeOneSignal(*value.definition, plans[index], payload, selector, value);
        FoldSignalStatus(status, value);
    }
    result.status = status;
}

// Reads the selector from the payload even when it is not among the selected signals, since
// selected branches need it. The value is the raw unsigned bit pattern; available can become true
// only if the plan marks the selector usable.
DbcDecoder::SelectorState DbcDecoder::ReadSelector(const DecodeFrame& definition,
                                                   const dbc_detail::FrameDecodePlan& plan,
                                                   const Payload& payload)
{
    SelectorState state;
    if (!plan.selectorIndex)
    {
        return state;
    }
    const std::size_t index = *plan.selectorIndex;
    state.definition = &definition.signals[index];
    state.valid = plan.selectorUsable;
    if (state.valid)
    {
        state.available =
            ExtractPlanned(payload, *state.definition, plan.signals[index].extraction, state.value);
    }
    return state;
}

// Declared inline, like ExtractPlanned: the hint lets the compiler fold both into the loop
// of DecodeListedSignals, which decodes every signal.
inline void DbcDecoder::DecodeOneSignal(const DecodeSignal& signal,
                                        const dbc_detail::SignalDecodePlan& plan,
                                        const Payload& payload, const SelectorState& selector,
                                        DecodedSignalValue& result)
{
    // The record keeps the status and values it was created with.
    if (!plan.decodable)
    {
        return;
    }
    if (signal.multiplexing.role == MultiplexRole::Branch)
    {
        if (!selector.available)
        {
            result.status = SignalDecodeStatus::SelectorUnavailable;
            return;
        }
        // Compared before extraction, so an inactive branch beyond a short payload reports
        // Inactive rather than InsufficientPayload. For example, a branch with value 3 is skipped
        // when the selector reads 5.
        if (signal.multiplexing.value != selector.value)
        {
            result.status = SignalDecodeStatus::Inactive;
            return;
        }
    }

    std::uint64_t bits = 0;
    if (!ExtractPlanned(payload, signal, plan.extraction, bits))
    {
        result.status = SignalDecodeStatus::InsufficientPayload;
        return;
    }
    double number = 0.0;
    if (signal.valueType == ValueType::Signed)
    {
        // The value type decides which integer type rawValue holds: eight bits of 0xFF become -1
        // when signed and 255 when unsigned.
        const std::int64_t raw = SignExtend(bits, signal.length);
        result.rawValue.emplace<std::int64_t>(raw);
        number = static_cast<double>(raw);
    }
    else
    {
        result.rawValue.emplace<std::uint64_t>(bits);
        // A double is exact only up to 2^53, so larger values may be rounded here while rawValue
        // keeps every bit.
        number = static_cast<double>(bits);
    }
    // Rounded product first, then the offset: no fused multiply-add.
    const double scaled = signal.factor * number;
    // With factor 0.5, offset -40 and raw value 100, the result is 50 - 40 = 10.
    result.physicalValue = scaled + signal.offset;
    // An infinite or NaN result leaves the raw and physical values in the record, but valid is not
    // set.
    if (!std::isfinite(result.physicalValue))
    {
        result.status = SignalDecodeStatus::PhysicalConversionFailed;
        return;
    }
    result.valid = true;
    result.status = SignalDecodeStatus::Valid;
}

// Loads the first eight bytes once per frame in both byte orders, for all signals to share. The
// payload only points at data, which must outlive it. Below eight bytes the windows are not
// loaded, and ExtractPlanned does not use them.
DbcDecoder::Payload DbcDecoder::ReadPayload(const std::vector<std::uint8_t>& data)
{
    Payload payload;
    payload.data = &data;
    if (data.size() >= 8)
    {
        payload.firstIntelWindow = LoadLittleEndian(data.data());
        payload.firstMotorolaWindow = LoadBigEndian(data.data());
    }
    return payload;
}

// A full window is one load, or none for the first eight bytes; a payload that ends inside
// the window, and a signal that spans nine bytes, take the byte-wise walkers.
inline bool DbcDecoder::ExtractPlanned(const Payload& payload, const DecodeSignal& signal,
                                       const dbc_detail::SignalExtraction& extraction,
                                       std::uint64_t& value)
{
    const std::vector<std::uint8_t>& data = *payload.data;
    // For windowByte 0 this demands at least eight bytes, the same condition under which
    // ReadPayload loaded the shared windows.
    if (extraction.fitsWindow && extraction.windowByte + std::size_t{8} <= data.size())
    {
        const bool intel = signal.byteOrder == ByteOrder::Intel;
        std::uint64_t window = intel ? payload.firstIntelWindow : payload.firstMotorolaWindow;
        if (extraction.windowByte != 0)
        {
            const std::uint8_t* bytes = data.data() + extraction.windowByte;
            window = intel ? LoadLittleEndian(bytes) : LoadBigEndian(bytes);
        }
        // With a window ending in 0xABCD, a shift of 4 and a mask of 0xFF, the value is 0xBC.
        value = (window >> extraction.shift) & extraction.mask;
        return true;
    }
    if (data.size() < extraction.requiredBytes)
    {
        value = 0;
        return false;
    }
    return ExtractUnsigned(data, signal, value);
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
    // Zero must be refused before the next check, where first + length - 1 would wrap around for a
    // start bit of 0.
    if (length == 0 || length > 64)
    {
        return false;
    }
    const std::uint64_t first = startBit;
    // The last bit decides how many bytes are needed: start 12 and length 8 end at bit 19, in byte
    // 2, so three bytes must be present.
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
    // Without a shift the window is already complete, and shifting by 64 would be undefined.
    if (shift != 0)
    {
        // The right shift emptied the top bits; the ninth byte refills them. Start 4 with length
        // 64 takes its highest four bits from there.
        window |= ByteAt(data, firstByte + 8) << (64 - shift);
    }
    // Cuts off the bits above the signal. Bytes 0x34 0x12 with start 4 and length 8 give 0x1234,
    // then 0x123, then 0x23.
    value = window & dbc_detail::LowBitsMask(length);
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
    // Positions here count from the most significant bit onwards, so the signal's last bit is also
    // its least significant one.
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
    // Drops the bits ahead of the signal, so that its most significant bit sits at bit 63.
    window <<= shift;
    if (shift != 0)
    {
        // Fills the low bits freed by the shift with the top bits of the ninth byte; a shift of 3
        // takes three of them.
        window |= ByteAt(data, firstByte + 8) >> (8 - shift);
    }
    // Moves the signal down to bit 0. Bytes 0x12 0x34 with position 4 and length 8 leave 0x234 at
    // the top, and shifting by 56 yields 0x23.
    value = window >> (64 - length);
    return true;
}

std::int64_t DbcDecoder::SignExtend(std::uint64_t value, std::uint32_t bitLength)
{
    // A length of 0 would lead to an undefined shift by 64, and one above 64 would wrap the
    // subtraction.
    if (bitLength == 0 || bitLength > 64)
    {
        return 0;
    }
    // Moved up to bit 63 and back: the arithmetic right shift copies the sign bit down.
    const std::uint32_t unusedBits = 64 - bitLength;
    // Four bits of 0xE move up by 60 and come back as -2. Bits above bitLength are shifted out and
    // do not affect the result.
    return static_cast<std::int64_t>(value << unusedBits) >> unusedBits;
}
