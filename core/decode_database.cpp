#include "decode_database.h"

#include "j1939.h"
#include "signal_layout.h"

#include <bitset>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

struct DecodeDatabase::Storage
{
    explicit Storage(const std::vector<DecodeFrame>& input);
    explicit Storage(std::vector<DecodeFrame>&& input);

    std::vector<DecodeFrame> frames;
    std::unordered_map<FrameKey, std::size_t, FrameKeyHasher> frameIndexByKey;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> frameIndicesByPgn;
    std::vector<dbc_detail::FrameDecodePlan> decodePlans; // one per frame, in frame order
};

namespace
{

// 255 payload bytes: dlc is an unsigned 8-bit byte count.
constexpr std::size_t MaximumPayloadBits = 2040;

// Bit b stands for bit b mod 8 of payload byte b / 8 in both byte orders.
using SignalBits = std::bitset<MaximumPayloadBits>;

[[noreturn]] void Reject(const char* text, const std::string& item)
{
    throw std::invalid_argument(text + item);
}

bool IsKnownByteOrder(ByteOrder order)
{
    return order == ByteOrder::Intel || order == ByteOrder::Motorola;
}

bool IsKnownValueType(ValueType type)
{
    return type == ValueType::Unsigned || type == ValueType::Signed;
}

bool HasValidNumbers(const DecodeSignal& signal)
{
    return std::isfinite(signal.factor) && std::isfinite(signal.offset) &&
           std::isfinite(signal.minimum) && std::isfinite(signal.maximum) &&
           !(signal.maximum < signal.minimum);
}

void ValidateSignal(const DecodeSignal& signal, std::uint8_t dlc)
{
    if (!IsKnownByteOrder(signal.byteOrder))
    {
        Reject("Invalid signal byte order: ", signal.name);
    }
    if (!IsKnownValueType(signal.valueType))
    {
        Reject("Invalid signal value type: ", signal.name);
    }
    if (!dbc_detail::IsKnownRole(signal.multiplexing.role))
    {
        Reject("Invalid multiplexing role: ", signal.name);
    }
    if (!IsValidSignalLayout(signal.startBit, signal.length, signal.byteOrder == ByteOrder::Intel,
                             dlc))
    {
        Reject("Invalid signal length or payload position: ", signal.name);
    }
    if (!HasValidNumbers(signal))
    {
        Reject("Invalid signal numeric parameters: ", signal.name);
    }
}

// Only for signals whose layout fits the payload.
SignalBits GetSignalBits(const DecodeSignal& signal)
{
    SignalBits bits;
    const bool littleEndian = signal.byteOrder == ByteOrder::Intel;
    const std::uint64_t start = SignalStartCoordinate(signal.startBit, littleEndian);
    for (std::uint64_t index = 0; index < signal.length; ++index)
    {
        const std::uint64_t coordinate = start + index;
        bits.set(static_cast<std::size_t>(littleEndian ? coordinate : coordinate ^ 7u));
    }
    return bits;
}

bool AreMutuallyExclusive(const DecodeSignal& first, const DecodeSignal& second)
{
    return dbc_detail::AreMutuallyExclusive(first.multiplexing, second.multiplexing);
}

bool IsBranchInRange(const DecodeSignal& branch, const DecodeSignal* selector)
{
    return selector != nullptr &&
           dbc_detail::IsBranchValueInRange(branch.multiplexing.value, selector->length);
}

void ValidateFrame(const DecodeFrame& frame)
{
    const std::uint32_t maximumId =
        frame.isExtended ? dbc_detail::kMaxExtendedCanId : dbc_detail::kMaxStandardCanId;
    if (frame.canId > maximumId)
    {
        Reject("Invalid normalized CAN ID: ", std::to_string(frame.canId));
    }
    if (frame.hasPgn && (!frame.isExtended || frame.pgn != ExtractJ1939Pgn(frame.canId)))
    {
        Reject("Invalid J1939 PGN metadata: ", frame.name);
    }

    std::unordered_set<std::string_view> names;
    names.reserve(frame.signals.size());
    const DecodeSignal* selector = nullptr;
    for (const DecodeSignal& signal : frame.signals)
    {
        if (!names.insert(signal.name).second)
        {
            Reject("Duplicate runtime signal key: ", signal.name);
        }
        ValidateSignal(signal, frame.dlc);
        if (signal.multiplexing.role == MultiplexRole::Selector)
        {
            if (selector != nullptr || signal.valueType != ValueType::Unsigned)
            {
                throw std::invalid_argument(
                    "Multiplexing requires one unsigned selector per frame");
            }
            selector = &signal;
        }
    }

    std::vector<SignalBits> layouts;
    layouts.reserve(frame.signals.size());
    for (std::size_t i = 0; i < frame.signals.size(); ++i)
    {
        const DecodeSignal& signal = frame.signals[i];
        if (signal.multiplexing.role == MultiplexRole::Branch && !IsBranchInRange(signal, selector))
        {
            Reject("Missing selector or branch value outside selector range: ", signal.name);
        }
        const SignalBits bits = GetSignalBits(signal);
        for (std::size_t j = 0; j < i; ++j)
        {
            if (!AreMutuallyExclusive(signal, frame.signals[j]) && (bits & layouts[j]).any())
            {
                Reject("Overlapping signals: ", signal.name);
            }
        }
        layouts.push_back(bits);
    }
}

bool IsDecodable(const DecodeSignal& signal, std::uint8_t dlc)
{
    return IsKnownByteOrder(signal.byteOrder) && IsKnownValueType(signal.valueType) &&
           dbc_detail::IsKnownRole(signal.multiplexing.role) &&
           IsValidSignalLayout(signal.startBit, signal.length, signal.byteOrder == ByteOrder::Intel,
                               dlc);
}

// usableSelector: the frame's one unsigned, decodable selector, or null.
dbc_detail::SignalDecodePlan MakeSignalPlan(const DecodeSignal& signal, std::uint8_t dlc,
                                            const DecodeSignal* usableSelector)
{
    const MultiplexRole role = signal.multiplexing.role;
    dbc_detail::SignalDecodePlan plan;
    plan.decodable = IsDecodable(signal, dlc) &&
                     (role == MultiplexRole::Unconditional || usableSelector != nullptr) &&
                     (role != MultiplexRole::Branch || IsBranchInRange(signal, usableSelector));
    if (plan.decodable)
    {
        plan.extraction = dbc_detail::MakeSignalExtraction(
            signal.startBit, signal.length, signal.byteOrder == ByteOrder::Intel, dlc);
    }
    return plan;
}

dbc_detail::FrameDecodePlan MakeDecodePlan(const DecodeFrame& frame)
{
    dbc_detail::FrameDecodePlan plan;
    std::size_t selectorCount = 0;
    for (std::size_t i = 0; i < frame.signals.size(); ++i)
    {
        if (frame.signals[i].multiplexing.role == MultiplexRole::Selector)
        {
            plan.selectorIndex = i;
            ++selectorCount;
        }
    }
    const DecodeSignal* selector =
        plan.selectorIndex ? &frame.signals[*plan.selectorIndex] : nullptr;
    plan.selectorUsable = selectorCount == 1 && selector->valueType == ValueType::Unsigned &&
                          IsDecodable(*selector, frame.dlc);

    plan.signals.reserve(frame.signals.size());
    for (const DecodeSignal& signal : frame.signals)
    {
        plan.signals.push_back(
            MakeSignalPlan(signal, frame.dlc, plan.selectorUsable ? selector : nullptr));
    }
    return plan;
}

} // namespace

DecodeDatabase::Storage::Storage(const std::vector<DecodeFrame>& input)
    : Storage(std::vector<DecodeFrame>(input))
{
}

DecodeDatabase::Storage::Storage(std::vector<DecodeFrame>&& input) : frames(std::move(input))
{
    std::unordered_set<FrameKey, FrameKeyHasher> keys;
    keys.reserve(frames.size());
    for (const DecodeFrame& frame : frames)
    {
        ValidateFrame(frame);
        if (!keys.insert(frame.GetKey()).second)
        {
            throw std::invalid_argument("Duplicate runtime frame key");
        }
    }

    frameIndexByKey.reserve(frames.size());
    decodePlans.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        decodePlans.push_back(MakeDecodePlan(frames[i]));
        frameIndexByKey.emplace(frames[i].GetKey(), i);
        if (frames[i].hasPgn)
        {
            frameIndicesByPgn[frames[i].pgn].push_back(i);
        }
    }
}

DecodeDatabase::DecodeDatabase(const std::vector<DecodeFrame>& frames)
    : m_storage(std::make_shared<const Storage>(frames))
{
}

DecodeDatabase::DecodeDatabase(TakeOver, std::vector<DecodeFrame>&& frames)
    : m_storage(std::make_shared<const Storage>(std::move(frames)))
{
}

const dbc_detail::FrameDecodePlan& DecodeDatabase::GetDecodePlan(const DecodeFrame& frame) const
{
    return m_storage->decodePlans[static_cast<std::size_t>(&frame - m_storage->frames.data())];
}

const std::vector<DecodeFrame>& DecodeDatabase::GetFrames() const
{
    static const std::vector<DecodeFrame> empty;
    return m_storage ? m_storage->frames : empty;
}

std::shared_ptr<const DecodeFrame> DecodeDatabase::FindFrame(const FrameKey& key) const
{
    if (!m_storage)
    {
        return nullptr;
    }
    const auto entry = m_storage->frameIndexByKey.find(key);
    if (entry == m_storage->frameIndexByKey.end())
    {
        return nullptr;
    }
    return std::shared_ptr<const DecodeFrame>(m_storage, &m_storage->frames[entry->second]);
}

PgnLookupResult DecodeDatabase::FindFrameByPgn(std::uint32_t pgn) const
{
    PgnLookupResult result;
    if (!m_storage)
    {
        return result;
    }
    const auto entry = m_storage->frameIndicesByPgn.find(pgn);
    if (entry == m_storage->frameIndicesByPgn.end())
    {
        return result;
    }
    if (entry->second.size() > 1)
    {
        result.ambiguous = true;
        return result;
    }
    result.definition =
        std::shared_ptr<const DecodeFrame>(m_storage, &m_storage->frames[entry->second.front()]);
    return result;
}

std::shared_ptr<const DecodeSignal> DecodeDatabase::FindSignal(const SignalKey& key) const
{
    std::shared_ptr<const DecodeFrame> frame = FindFrame(key.frame);
    if (!frame)
    {
        return nullptr;
    }
    for (const DecodeSignal& signal : frame->signals)
    {
        if (signal.name == key.name)
        {
            return std::shared_ptr<const DecodeSignal>(std::move(frame), &signal);
        }
    }
    return nullptr;
}
