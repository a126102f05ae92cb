#include "decode_database.h"

#include "j1939.h"
#include "signal_layout.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{

// Frame positions by key: open addressing over a power-of-two table at most half full, so a
// lookup is a multiply, a shift and mostly a single probe, with no node to follow.
class FrameKeyIndex
{
public:
    explicit FrameKeyIndex(std::size_t keyCount)
    {
        const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(2 * keyCount, 2));
        m_slots.resize(slotCount);
        m_shift = 64 - std::countr_zero(slotCount);
    }

    // False when the key is present already.
    bool Insert(const FrameKey& key, std::size_t position)
    {
        Slot& slot = m_slots[SlotOf(key)];
        if (slot.position != kEmpty)
        {
            return false;
        }
        slot = Slot{key, position};
        return true;
    }

    const std::size_t* Find(const FrameKey& key) const
    {
        const Slot& slot = m_slots[SlotOf(key)];
        return slot.position == kEmpty ? nullptr : &slot.position;
    }

private:
    static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);

    struct Slot
    {
        FrameKey key;
        std::size_t position = kEmpty;
    };

    // The slot holding the key, or the empty slot where it belongs.
    std::size_t SlotOf(const FrameKey& key) const
    {
        // The multiplier spreads the hash over the high bits, which pick the slot.
        const std::uint64_t mixed = FrameKeyHasher{}(key)*0x9E3779B97F4A7C15ULL;
        const std::size_t mask = m_slots.size() - 1;
        std::size_t index = static_cast<std::size_t>(mixed >> m_shift);
        while (m_slots[index].position != kEmpty && !(m_slots[index].key == key))
        {
            index = (index + 1) & mask;
        }
        return index;
    }

    std::vector<Slot> m_slots;
    int m_shift = 0;
};

} // namespace

struct DecodeDatabase::Storage
{
    explicit Storage(const std::vector<DecodeFrame>& input);
    Storage(std::size_t frameCount, std::size_t signalCount, const FrameFiller& fill);

    std::vector<DecodeFrame> frames;
    FrameKeyIndex frameIndexByKey;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> frameIndicesByPgn;
    // The plans of every signal, frame after frame; each frame's plan spans its own.
    std::vector<dbc_detail::SignalDecodePlan> signalPlans;
    std::vector<dbc_detail::FrameDecodePlan> decodePlans; // one per frame, in frame order
};

namespace
{

// 255 payload bytes: dlc is an unsigned 8-bit byte count.
constexpr std::size_t MaximumPayloadBits = 2040;

// Bit b stands for bit b mod 8 of payload byte b / 8 in both byte orders.
using SignalBits = std::bitset<MaximumPayloadBits>;

// Up to this many signals a frame's names are checked by a scan of the earlier ones, which
// needs no allocation; larger frames use a hash set.
constexpr std::size_t kLinearNameScanLimit = 32;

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

void ValidateFrameHeader(const DecodeFrame& frame)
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
}

// Working space of ValidateFrame, kept from one frame to the next so that small frames
// allocate nothing.
struct FrameChecks
{
    std::vector<std::size_t> nameHashes; // of the frame's earlier signals
    std::vector<SignalBits> layouts;
};

// Small frames compare the name with the earlier ones, as texts only where the hashes agree;
// larger frames use a hash set.
bool IsNameRepeated(const std::string& name, const std::vector<DecodeSignal>& signals,
                    std::vector<std::size_t>& hashes, std::unordered_set<std::string_view>* names)
{
    if (names != nullptr)
    {
        return !names->insert(name).second;
    }
    const std::size_t hash = std::hash<std::string_view>{}(name);
    for (std::size_t earlier = 0; earlier < hashes.size(); ++earlier)
    {
        if (hashes[earlier] == hash && signals[earlier].name == name)
        {
            return true;
        }
    }
    hashes.push_back(hash);
    return false;
}

// The first pass: names, each signal's own properties, the selector. Returns the selector.
const DecodeSignal* ValidateSignals(const DecodeFrame& frame, std::vector<std::size_t>& hashes)
{
    std::unordered_set<std::string_view> names;
    const bool useSet = frame.signals.size() > kLinearNameScanLimit;
    if (useSet)
    {
        names.reserve(frame.signals.size());
    }
    hashes.clear();
    const DecodeSignal* selector = nullptr;
    for (const DecodeSignal& signal : frame.signals)
    {
        if (IsNameRepeated(signal.name, frame.signals, hashes, useSet ? &names : nullptr))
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
    return selector;
}

// The second pass: branch ranges and overlaps.
void ValidateMultiplexingAndOverlaps(const DecodeFrame& frame, const DecodeSignal* selector,
                                     std::vector<SignalBits>& layouts)
{
    layouts.clear();
    layouts.reserve(frame.signals.size());
    // Bits of every earlier signal: a signal that meets none of them overlaps no single one,
    // so only a signal that meets some is compared pair by pair.
    SignalBits occupied;
    for (std::size_t i = 0; i < frame.signals.size(); ++i)
    {
        const DecodeSignal& signal = frame.signals[i];
        if (signal.multiplexing.role == MultiplexRole::Branch && !IsBranchInRange(signal, selector))
        {
            Reject("Missing selector or branch value outside selector range: ", signal.name);
        }
        const SignalBits& bits = layouts.emplace_back(GetSignalBits(signal));
        if ((bits & occupied).any())
        {
            for (std::size_t j = 0; j < i; ++j)
            {
                if (!AreMutuallyExclusive(signal, frame.signals[j]) && (bits & layouts[j]).any())
                {
                    Reject("Overlapping signals: ", signal.name);
                }
            }
        }
        occupied |= bits;
    }
}

void ValidateFrame(const DecodeFrame& frame, FrameChecks& checks)
{
    ValidateFrameHeader(frame);
    const DecodeSignal* selector = ValidateSignals(frame, checks.nameHashes);
    ValidateMultiplexingAndOverlaps(frame, selector, checks.layouts);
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

// Appends the plans of the frame's signals to signalPlans; the result's span is left empty.
dbc_detail::FrameDecodePlan MakeDecodePlan(const DecodeFrame& frame,
                                           std::vector<dbc_detail::SignalDecodePlan>& signalPlans)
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

    for (const DecodeSignal& signal : frame.signals)
    {
        signalPlans.push_back(
            MakeSignalPlan(signal, frame.dlc, plan.selectorUsable ? selector : nullptr));
    }
    return plan;
}

template <typename Frame> std::size_t CountSignals(const std::vector<Frame>& frames)
{
    std::size_t count = 0;
    for (const Frame& frame : frames)
    {
        count += frame.signals.size();
    }
    return count;
}

} // namespace

DecodeDatabase::Storage::Storage(const std::vector<DecodeFrame>& input)
    : Storage(input.size(), CountSignals(input),
              [&input](std::size_t index, DecodeFrame& frame) { frame = input[index]; })
{
}

// Validation and the duplicate-key rule alternate frame by frame, so the first frame that
// fails decides the error; the key index doubles as the set of keys seen. A frame is checked
// and planned right after it is filled, while its records are still in the cache.
DecodeDatabase::Storage::Storage(std::size_t frameCount, std::size_t signalCount,
                                 const FrameFiller& fill)
    : frameIndexByKey(frameCount)
{
    frames.reserve(frameCount);
    signalPlans.reserve(signalCount);
    decodePlans.reserve(frameCount);
    FrameChecks checks;
    for (std::size_t i = 0; i < frameCount; ++i)
    {
        DecodeFrame& frame = frames.emplace_back();
        fill(i, frame);
        ValidateFrame(frame, checks);
        if (!frameIndexByKey.Insert(frame.GetKey(), i))
        {
            throw std::invalid_argument("Duplicate runtime frame key");
        }
        decodePlans.push_back(MakeDecodePlan(frame, signalPlans));
    }
    // Spans are taken only now that signalPlans no longer grows.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        decodePlans[i].signals = {signalPlans.data() + offset, frames[i].signals.size()};
        offset += frames[i].signals.size();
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

DecodeDatabase::DecodeDatabase(std::size_t frameCount, std::size_t signalCount,
                               const FrameFiller& fill)
    : m_storage(std::make_shared<const Storage>(frameCount, signalCount, fill))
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
    const std::size_t* position = m_storage->frameIndexByKey.Find(key);
    if (position == nullptr)
    {
        return nullptr;
    }
    return std::shared_ptr<const DecodeFrame>(m_storage, &m_storage->frames[*position]);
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
