/*
 * Feeds broken and borderline frame definitions to the decode database and checks whether it
 * rejects them, and with which message. The helpers build small frames, the Add functions turn
 * them into rows of test data, and the test functions run on those rows. Where the parsed model
 * can express a definition, it also goes through DbcDecodeBuilder, which must give the same
 * outcome. Many rejected rows break more than one rule, so they also pin the order in which rules
 * are applied. The last test compares the layout rule with a plain walk over the bits.
 */
#include "validation_checks.h"

#include "check_support.h"
#include "dbc_decode_builder.h"
#include "decode_database.h"

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

constexpr double Largest = std::numeric_limits<double>::max();
constexpr std::uint32_t MaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t MaxU64 = std::numeric_limits<std::uint64_t>::max();
// Used for a signed selector and for a second one alike; it carries no signal name, unlike the
// messages for a single signal.
const char* const SelectorText = "Multiplexing requires one unsigned selector per frame";

DecodeSignal MakeSignal(const std::string& name, std::uint32_t startBit, std::uint32_t length,
                        ByteOrder order = ByteOrder::Intel)
{
    DecodeSignal signal;
    signal.name = name;
    signal.startBit = startBit;
    signal.length = length;
    signal.byteOrder = order;
    return signal;
}

DecodeSignal MakeSelector(const std::string& name, std::uint32_t startBit, std::uint32_t length)
{
    DecodeSignal signal = MakeSignal(name, startBit, length);
    signal.multiplexing.role = MultiplexRole::Selector;
    return signal;
}

// The value is the selector's raw value for which this signal is present; the frame needs a
// selector for it to be valid.
DecodeSignal MakeBranch(const std::string& name, std::uint32_t startBit, std::uint32_t length,
                        std::uint64_t value, ByteOrder order = ByteOrder::Intel)
{
    DecodeSignal signal = MakeSignal(name, startBit, length, order);
    signal.multiplexing = {MultiplexRole::Branch, value};
    return signal;
}

DecodeFrame MakeFrame(std::uint32_t canId, bool extended, std::uint8_t dlc,
                      std::vector<DecodeSignal> signals = {})
{
    DecodeFrame frame;
    frame.canId = canId;
    frame.isExtended = extended;
    frame.dlc = dlc;
    frame.signals = std::move(signals);
    return frame;
}

// Standard 0x123, eight bytes, one 8-bit unsigned Intel signal "Value" at bit 0.
DecodeFrame BaseFrame()
{
    return MakeFrame(0x123, false, 8, {MakeSignal("Value", 0, 8)});
}

// Applies one change to a fresh BaseFrame and returns it as a list of one, so no row can affect
// another.
template <typename Change> FrameList ChangedBase(Change change)
{
    DecodeFrame frame = BaseFrame();
    change(frame);
    return {frame};
}

// Index 0 exists because BaseFrame holds one signal.
template <typename Change> FrameList ChangedValue(Change change)
{
    return ChangedBase([&](DecodeFrame& frame) { change(frame.signals[0]); });
}

// The parsed model that builds into the same frames; only in-range enumerations
// can be expressed by the model's flags.
bool ModelCanExpress(const FrameList& frames)
{
    for (const DecodeFrame& frame : frames)
    {
        for (const DecodeSignal& signal : frame.signals)
        {
            // The model stores byte order and signedness as two flags. Byte order 99 would become
            // "not little endian", that is Motorola, and the builder would no longer see the fault
            // that the row is about. An odd multiplexing role needs no such test, because ToModel
            // copies it unchanged.
            const auto order = static_cast<std::int32_t>(signal.byteOrder);
            const auto type = static_cast<std::int32_t>(signal.valueType);
            if (order < 0 || order > 1 || type < 0 || type > 1)
            {
                return false;
            }
        }
    }
    return true;
}

// Carries over the members that the rules look at, so that the builder has to arrive at the same
// frames. The rest, such as units and comments, keep their defaults.
DbcDatabase ToModel(const FrameList& frames)
{
    DbcDatabase model;
    for (const DecodeFrame& frame : frames)
    {
        FrameInfo info;
        info.name = frame.name;
        info.canId = frame.canId;
        info.isExtended = frame.isExtended;
        info.pgn = frame.pgn;
        info.hasPgn = frame.hasPgn;
        info.dlc = frame.dlc;
        for (const DecodeSignal& signal : frame.signals)
        {
            SignalInfo parsed;
            parsed.multiplexing = signal.multiplexing;
            parsed.name = signal.name;
            parsed.startBit = signal.startBit;
            parsed.length = signal.length;
            parsed.isLittleEndian = signal.byteOrder == ByteOrder::Intel;
            parsed.isSigned = signal.valueType == ValueType::Signed;
            parsed.factor = signal.factor;
            parsed.offset = signal.offset;
            parsed.minimum = signal.minimum;
            parsed.maximum = signal.maximum;
            info.signals.push_back(parsed);
        }
        model.frames.push_back(info);
    }
    return model;
}

// QTest copies the row name, so callers may pass the characters of a local string.
void AddRejection(const char* name, const FrameList& frames, const std::string& message)
{
    QTest::newRow(name) << frames << QString::fromStdString(message);
}

void AddIdentifierRejections()
{
    const std::string text = "Invalid normalized CAN ID: ";
    // 0x800 is one above 0x7FF, the largest 11-bit identifier. The message gives the number in
    // decimal.
    AddRejection("standard 0x800", ChangedBase([](DecodeFrame& f) { f.canId = 0x800; }),
                 text + "2048");
    // One above 0x1FFFFFFF, the largest 29-bit identifier.
    AddRejection("extended 0x20000000",
                 ChangedBase(
                     [](DecodeFrame& f)
                     {
                         f.canId = 0x20000000;
                         f.isExtended = true;
                     }),
                 text + "536870912");
    // DBC files mark extended identifiers with bit 31. A normalized identifier no longer has it,
    // so 0x80000123 is refused even though the extended flag is set.
    AddRejection("extended with bit 31",
                 ChangedBase(
                     [](DecodeFrame& f)
                     {
                         f.canId = 0x80000123;
                         f.isExtended = true;
                     }),
                 text + "2147483939");
    AddRejection("standard 4294967295", ChangedBase([](DecodeFrame& f) { f.canId = MaxU32; }),
                 text + "4294967295");

    const std::string pgnText = "Invalid J1939 PGN metadata: ";
    DecodeFrame wrongPgn = MakeFrame(0x18F00442, true, 0);
    wrongPgn.hasPgn = true;
    // One more than 0xF004, the PGN that identifier 0x18F00442 contains.
    wrongPgn.pgn = 0xF005;
    AddRejection("pgn differs from identifier", {wrongPgn}, pgnText);
    wrongPgn.name = "Engine";
    AddRejection("pgn message names frame", {wrongPgn}, pgnText + "Engine");
    // A PGN exists in 29-bit identifiers only, so the flag alone makes a standard frame invalid.
    DecodeFrame standardPgn = MakeFrame(1, false, 0);
    standardPgn.hasPgn = true;
    AddRejection("pgn on standard frame", {standardPgn}, pgnText);
    // Still has the wrong PGN from above and now an identifier past 29 bits as well; the
    // identifier is reported first.
    DecodeFrame badIdAndPgn = wrongPgn;
    badIdAndPgn.canId = 0x20000000;
    AddRejection("identifier before pgn", {badIdAndPgn}, "Invalid normalized CAN ID: 536870912");
}

void AddSignalPropertyRejections()
{
    // The copy also lies on the same bits, so this row shows that the repeated name is reported
    // before the overlap.
    AddRejection("duplicate signal name",
                 ChangedBase([](DecodeFrame& f) { f.signals.push_back(f.signals[0]); }),
                 "Duplicate runtime signal key: Value");
    AddRejection("duplicate one-bit signals",
                 {MakeFrame(17, false, 1, {MakeSignal("State", 0, 1), MakeSignal("State", 0, 1)})},
                 "Duplicate runtime signal key: State");
    // Past 32 signals the names are compared another way.
    DecodeFrame wide = MakeFrame(17, false, 8);
    for (std::uint32_t bit = 0; bit < 32; ++bit)
    {
        wide.signals.push_back(MakeSignal("S" + std::to_string(bit), bit, 1));
    }
    // Bit 32 is free, as the loop took bits 0 to 31, so the repeated name is the only rule this
    // 33rd signal breaks.
    wide.signals.push_back(MakeSignal("S20", 32, 1));
    AddRejection("duplicate in a frame of 33 signals", {wide}, "Duplicate runtime signal key: S20");
    AddRejection("byte order 99",
                 ChangedValue([](DecodeSignal& s) { s.byteOrder = static_cast<ByteOrder>(99); }),
                 "Invalid signal byte order: Value");
    AddRejection("value type 99",
                 ChangedValue([](DecodeSignal& s) { s.valueType = static_cast<ValueType>(99); }),
                 "Invalid signal value type: Value");
    AddRejection(
        "role 99",
        ChangedValue([](DecodeSignal& s) { s.multiplexing.role = static_cast<MultiplexRole>(99); }),
        "Invalid multiplexing role: Value");

    const std::string layout = "Invalid signal length or payload position: ";
    // Lengths from 1 to 64 are valid; this row and the next lie just outside both ends.
    AddRejection("length 0", ChangedValue([](DecodeSignal& s) { s.length = 0; }), layout + "Value");
    AddRejection("length 65", ChangedValue([](DecodeSignal& s) { s.length = 65; }),
                 layout + "Value");
    AddRejection("length 4294967295", ChangedValue([](DecodeSignal& s) { s.length = MaxU32; }),
                 layout + "Value");
    // In 32 bits, 4294967295 + 8 wraps to 7, which would seem to lie inside the 64 payload bits.
    // The end has to be worked out without that wrap.
    AddRejection("intel start 4294967295",
                 ChangedValue([](DecodeSignal& s) { s.startBit = MaxU32; }), layout + "Value");
    // For Motorola this start is bit 7 of byte 536870911, so the signal would fill that one byte,
    // far past the payload.
    AddRejection("motorola start 4294967295",
                 ChangedValue(
                     [](DecodeSignal& s)
                     {
                         s.startBit = MaxU32;
                         s.byteOrder = ByteOrder::Motorola;
                     }),
                 layout + "Value");
    // Eight bytes from byte 536870911 on: here the end passes the 32-bit range as well as the
    // start lying outside the payload.
    AddRejection("motorola start 4294967295 length 64",
                 ChangedValue(
                     [](DecodeSignal& s)
                     {
                         s.startBit = MaxU32;
                         s.length = 64;
                         s.byteOrder = ByteOrder::Motorola;
                     }),
                 layout + "Value");
    // The end would be 57 + 8 = 65, one bit past the 64 of the payload.
    AddRejection("intel start 57", ChangedValue([](DecodeSignal& s) { s.startBit = 57; }),
                 layout + "Value");
    // Bit 56 is the lowest bit of byte 7, the last one. A Motorola signal goes on at bit 71, in
    // byte 8, so one bit fits and seven do not.
    AddRejection("motorola start 56",
                 ChangedValue(
                     [](DecodeSignal& s)
                     {
                         s.startBit = 56;
                         s.byteOrder = ByteOrder::Motorola;
                     }),
                 layout + "Value");
    AddRejection("dlc 0", ChangedBase([](DecodeFrame& f) { f.dlc = 0; }), layout + "Value");
    // With an empty signal name the message ends right after its prefix, trailing space included.
    AddRejection("dlc 0 unnamed signal", {MakeFrame(0x123, false, 0, {MakeSignal("", 0, 8)})},
                 layout);
    // Bits 3, 2, 1 and 0 fit in the single byte; the fifth would be bit 15 in byte 1.
    AddRejection("motorola start 3 length 5",
                 {MakeFrame(0x123, false, 1, {MakeSignal("Value", 3, 5, ByteOrder::Motorola)})},
                 layout + "Value");
    // 3 + 6 = 9 is one more than the eight bits of the payload.
    AddRejection("intel start 3 length 6",
                 {MakeFrame(0x123, false, 1, {MakeSignal("Value", 3, 6)})}, layout + "Value");
}

void AddNumericRejections()
{
    const std::string text = "Invalid signal numeric parameters: ";
    const double broken[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    const char* brokenNames[] = {"nan", "+inf", "-inf"};
    // Pointers to members let one loop break each of the four numbers in turn: with three bad
    // values that makes twelve rows.
    double DecodeSignal::*const fields[] = {&DecodeSignal::factor, &DecodeSignal::offset,
                                            &DecodeSignal::minimum, &DecodeSignal::maximum};
    const char* fieldNames[] = {"factor", "offset", "minimum", "maximum"};
    for (int f = 0; f < 4; ++f)
    {
        for (int b = 0; b < 3; ++b)
        {
            const std::string row = std::string(fieldNames[f]) + " " + brokenNames[b];
            const auto field = fields[f];
            const double value = broken[b];
            // The references captured here are used up before ChangedValue returns, so the row
            // keeps no link to the loop's locals.
            AddRejection(row.c_str(), ChangedValue([&](DecodeSignal& s) { s.*field = value; }),
                         text + "Value");
        }
    }
    AddRejection("maximum below minimum",
                 ChangedValue(
                     [](DecodeSignal& s)
                     {
                         s.minimum = 2;
                         s.maximum = 1;
                     }),
                 text + "Value");
    // Two half-byte signals share the frame without overlapping, and the message must name the
    // broken one.
    DecodeFrame scaled =
        MakeFrame(0x123, false, 1, {MakeSignal("Scaled", 0, 4), MakeSignal("Good", 4, 4)});
    scaled.signals[0].offset = std::numeric_limits<double>::quiet_NaN();
    AddRejection("nan offset next to good signal", {scaled}, text + "Scaled");
}

// "Bad" copies "Good" with one change and lies on its bits wherever the change
// leaves it a position: its own properties are reported, never an overlap.
void AddRuleOrderRejections()
{
    const std::string layout = "Invalid signal length or payload position: Bad";
    for (const ByteOrder order : {ByteOrder::Intel, ByteOrder::Motorola})
    {
        const bool intel = order == ByteOrder::Intel;
        // Four bits of a single byte in both cases: Intel takes bits 0 to 3, Motorola bits 7 down
        // to 4.
        const DecodeSignal good = MakeSignal("Good", intel ? 0 : 7, 4, order);
        struct Case
        {
            const char* name;
            // A plain function pointer is enough, since none of the lambdas below captures
            // anything.
            void (*change)(DecodeSignal&);
            std::string message;
        };
        const Case cases[] = {
            {"length 0", [](DecodeSignal& s) { s.length = 0; }, layout},
            {"length 65", [](DecodeSignal& s) { s.length = 65; }, layout},
            {"start past payload", [](DecodeSignal& s) { s.startBit += 8; }, layout},
            {"start 4294967295", [](DecodeSignal& s) { s.startBit = MaxU32; }, layout},
            {"byte order 99", [](DecodeSignal& s) { s.byteOrder = static_cast<ByteOrder>(99); },
             "Invalid signal byte order: Bad"},
            {"value type 99", [](DecodeSignal& s) { s.valueType = static_cast<ValueType>(99); },
             "Invalid signal value type: Bad"},
            {"role 99",
             [](DecodeSignal& s) { s.multiplexing.role = static_cast<MultiplexRole>(99); },
             "Invalid multiplexing role: Bad"},
            {"branch without selector",
             [](DecodeSignal& s) {
                 s.multiplexing = {MultiplexRole::Branch, 0};
             },
             "Missing selector or branch value outside selector range: Bad"},
        };
        for (const Case& item : cases)
        {
            DecodeSignal bad = good;
            bad.name = "Bad";
            item.change(bad);
            const std::string row =
                std::string("order ") + (intel ? "intel " : "motorola ") + item.name;
            // The good signal comes first, so its bits are already taken when the bad one is
            // examined and an early overlap test would show.
            AddRejection(row.c_str(), {MakeFrame(0, false, 1, {good, bad})}, item.message);
        }
    }
}

void AddMultiplexingRejections()
{
    const std::string range = "Missing selector or branch value outside selector range: ";
    AddRejection("branch without selector",
                 ChangedValue(
                     [](DecodeSignal& s) {
                         s.multiplexing = {MultiplexRole::Branch, 0};
                     }),
                 range + "Value");
    AddRejection("signed selector",
                 ChangedValue(
                     [](DecodeSignal& s)
                     {
                         s.multiplexing.role = MultiplexRole::Selector;
                         s.valueType = ValueType::Signed;
                     }),
                 SelectorText);
    // The selectors lie on separate bytes, so nothing but their number is wrong.
    AddRejection(
        "two selectors",
        {MakeFrame(0x123, false, 8, {MakeSelector("Value", 0, 8), MakeSelector("Other", 8, 8)})},
        SelectorText);
    // An 8-bit selector reads 0 to 255, so a branch for 256 could never be present.
    AddRejection(
        "branch value 256 for 8-bit selector",
        {MakeFrame(0x123, false, 8, {MakeSelector("Value", 0, 8), MakeBranch("Other", 8, 8, 256)})},
        range + "Other");
    // A 1-bit selector reads 0 or 1, so branch value 2 is out of range. The branch stands before
    // the selector in the list, so the selector has to be known before branches can be judged.
    AddRejection(
        "branch before its out-of-range selector",
        {MakeFrame(0x123, false, 8, {MakeBranch("Early", 8, 8, 2), MakeSelector("Value", 0, 1)})},
        range + "Early");

    // Valid for branch values 0 and 1; the rows below each add one fault to it.
    const auto frame17 = [](std::uint64_t branchValue)
    {
        return MakeFrame(17, false, 16,
                         {MakeSelector("Selector", 0, 1), MakeBranch("Branch", 8, 8, branchValue),
                          MakeSignal("Ordinary", 16, 8)});
    };
    AddRejection("branch value 2 for 1-bit selector", {frame17(2)}, range + "Branch");
    DecodeFrame signedSelector = frame17(1);
    signedSelector.signals[0].valueType = ValueType::Signed;
    AddRejection("frame 17 signed selector", {signedSelector}, SelectorText);
    // The copy lies on the first selector's bits, yet the second selector is reported, not the
    // overlap.
    DecodeFrame secondSelector = frame17(1);
    secondSelector.signals.push_back(secondSelector.signals[0]);
    secondSelector.signals.back().name = "SecondSelector";
    AddRejection("frame 17 second selector on same bits", {secondSelector}, SelectorText);
    // The layout is reported before the branch is compared with a selector range, which has no
    // meaning for 65 bits.
    DecodeFrame longSelector = frame17(1);
    longSelector.signals[0].length = 65;
    AddRejection("frame 17 selector length 65", {longSelector},
                 "Invalid signal length or payload position: Selector");
}

void AddOverlapRejections()
{
    const std::string text = "Overlapping signals: ";
    // In these rows the message names the later of the two signals in the list.
    AddRejection("copy of value",
                 ChangedBase(
                     [](DecodeFrame& f)
                     {
                         f.signals.push_back(f.signals[0]);
                         f.signals.back().name = "Other";
                     }),
                 text + "Other");
    // Motorola start 7 with eight bits covers byte 0, the same bits as Intel start 0, so positions
    // have to be compared bit by bit and not by start bit.
    AddRejection(
        "motorola on intel byte",
        {MakeFrame(0x123, false, 8,
                   {MakeSignal("Value", 0, 8), MakeSignal("Other", 7, 8, ByteOrder::Motorola)})},
        text + "Other");
    // The selector is read whatever its value, so a branch may not share its bits.
    AddRejection(
        "branch on selector",
        {MakeFrame(0x123, false, 8, {MakeSelector("Value", 0, 8), MakeBranch("Other", 0, 8, 1)})},
        text + "Other");
    // Branches for the same value are present together and so may not share bits; those for
    // different values may.
    AddRejection("branches of equal value",
                 {MakeFrame(0x123, false, 8,
                            {MakeSelector("Value", 0, 8), MakeBranch("Other", 8, 8, 1),
                             MakeBranch("Third", 8, 8, 1)})},
                 text + "Third");
    // The ordinary signal covers bits 8 to 15 and is present for any selector value, so one shared
    // bit, 15, is enough.
    AddRejection("branch on unconditional",
                 {MakeFrame(0x123, false, 8,
                            {MakeSelector("Value", 0, 8), MakeSignal("Plain", 8, 8),
                             MakeBranch("Other", 15, 1, 1)})},
                 text + "Other");
    // The Motorola signal takes bit 0 and then continues at bit 15, which the one-bit Intel signal
    // already holds.
    AddRejection(
        "motorola crossing into intel byte",
        {MakeFrame(0x123, false, 2,
                   {MakeSignal("Low", 15, 1), MakeSignal("Other", 0, 2, ByteOrder::Motorola)})},
        text + "Other");
}

void AddFrameListRejections()
{
    const std::string duplicate = "Duplicate runtime frame key";
    AddRejection("duplicate frame key", {MakeFrame(17, false, 0), MakeFrame(17, false, 0)},
                 duplicate);
    // Repeats key 17 and also has a signal in an empty payload. A frame's own rules come before
    // the test for a repeated key.
    DecodeFrame repeatAndBroken = MakeFrame(17, false, 0, {MakeSignal("Value", 0, 8)});
    AddRejection("repeated key that also breaks a rule", {MakeFrame(17, false, 0), repeatAndBroken},
                 "Invalid signal length or payload position: Value");
    // The name is not part of the key, so renaming does not make the frame distinct. The repeat is
    // reported although a broken frame follows: frames are judged in list order.
    DecodeFrame named = BaseFrame();
    named.name = "Renamed";
    AddRejection("repeat before a broken frame", {BaseFrame(), named, MakeFrame(0x800, false, 0)},
                 duplicate);
    AddRejection("broken frame after valid ones",
                 {MakeFrame(1, false, 0), MakeFrame(2, true, 0), MakeFrame(0x800, false, 0)},
                 "Invalid normalized CAN ID: 2048");
}

void AddAccepted(const char* name, const FrameList& frames)
{
    QTest::newRow(name) << frames;
}

// Every bit a signal covers, walked as the decoder reads it: Intel upwards,
// Motorola from its start bit down through each byte, then on to the next byte.
bool FitsByBitWalk(std::uint64_t startBit, std::uint32_t length, bool intel, std::uint8_t dlc)
{
    if (length == 0 || length > 64)
    {
        return false;
    }
    // Wider than the start bit's own type, so that a walk from 4294967295 goes on to 4294967296
    // and does not wrap back into the payload.
    std::uint64_t bit = startBit;
    for (std::uint32_t i = 0; i < length; ++i)
    {
        if (bit / 8 >= dlc)
        {
            return false;
        }
        // From the lowest bit of a byte, Motorola jumps to the top bit of the next: from 0 to 15,
        // from 8 to 23.
        bit = intel ? bit + 1 : (bit % 8 == 0 ? bit + 15 : bit - 1);
    }
    return true;
}

} // namespace

void ValidationChecks::rejectsBrokenDefinitions_data()
{
    // Column names and types have to match the QFETCH lines of the test function.
    QTest::addColumn<FrameList>("frames");
    QTest::addColumn<QString>("message");
    AddIdentifierRejections();
    AddSignalPropertyRejections();
    AddNumericRejections();
    AddRuleOrderRejections();
    AddMultiplexingRejections();
    AddOverlapRejections();
    AddFrameListRejections();
}

void ValidationChecks::rejectsBrokenDefinitions()
{
    QFETCH(FrameList, frames);
    QFETCH(QString, message);

    // The frame list is checked directly first, then once more by way of the parsed model, and
    // both must give the same text.
    QCOMPARE(RejectionOf([&] { DecodeDatabase database(frames); }), message);
    // Rows with an enumeration value outside the model's two flags are tested on the direct way
    // alone.
    if (ModelCanExpress(frames))
    {
        const DbcDatabase model = ToModel(frames);
        QCOMPARE(RejectionOf([&] { DbcDecodeBuilder().Build(model); }), message);
    }
}

void ValidationChecks::acceptsEdgeDefinitions_data()
{
    QTest::addColumn<FrameList>("frames");

    AddAccepted("base frame", {BaseFrame()});
    AddAccepted("default frame", {DecodeFrame()});
    AddAccepted("empty list", {});
    // Without hasPgn the number carries no meaning, so even one that no identifier could contain
    // is accepted.
    AddAccepted("pgn field ignored without pgn flag",
                ChangedBase([](DecodeFrame& f) { f.pgn = 0xFFFFFFFF; }));
    // In 0x123 the PDU format byte is 0, so the byte below it, 1, is a destination address and not
    // part of the PGN, which is therefore 0.
    DecodeFrame pgnZero = MakeFrame(0x123, true, 0);
    pgnZero.hasPgn = true;
    AddAccepted("extended 0x123 with pgn 0", {pgnZero});
    DecodeFrame j1939 = MakeFrame(0x18F00442, true, 8, {MakeSignal("Value", 0, 8)});
    j1939.hasPgn = true;
    j1939.pgn = 0xF004;
    AddAccepted("extended with its pgn", {j1939});

    for (const std::uint8_t dlc : {std::uint8_t{8}, std::uint8_t{64}, std::uint8_t{255}})
    {
        for (const ByteOrder order : {ByteOrder::Intel, ByteOrder::Motorola})
        {
            // The first bit of the last eight bytes: 0 for dlc 8, 448 for 64 and 1976 for 255.
            // Motorola starts at the top bit of that byte, hence the 7 added below.
            const std::uint32_t lastStart = dlc * 8u - 64u;
            DecodeSignal value = order == ByteOrder::Intel
                                     ? MakeSignal("Value", lastStart, 64, order)
                                     : MakeSignal("Value", lastStart + 7, 64, order);
            value.factor = -2;
            value.offset = Largest;
            // The limits are finite and in order, but their distance is more than a double can
            // hold, so a check that subtracts them would get infinity.
            value.minimum = -Largest;
            value.maximum = Largest;
            const std::string row = "identifier limits, dlc " + std::to_string(dlc) +
                                    (order == ByteOrder::Intel ? " intel" : " motorola");
            // 0x7FF appears twice, as a standard and as an extended identifier, and these are
            // different keys.
            AddAccepted(row.c_str(), {MakeFrame(0x7FF, false, dlc, {value}),
                                      MakeFrame(0x7FF, true, dlc, {value}),
                                      MakeFrame(0x1FFFFFFF, true, dlc, {value})});
        }
    }

    for (const ByteOrder order : {ByteOrder::Intel, ByteOrder::Motorola})
    {
        for (const ValueType type : {ValueType::Unsigned, ValueType::Signed})
        {
            // An empty name is allowed. A 64-bit signal fills the whole payload, from bit 0 for
            // Intel or bit 7 for Motorola.
            DecodeSignal unnamed = MakeSignal("", order == ByteOrder::Intel ? 0 : 7, 64, order);
            unnamed.valueType = type;
            unnamed.factor = 0.5;
            unnamed.offset = 10;
            const std::string row = std::string("unnamed 64-bit ") +
                                    (order == ByteOrder::Intel ? "intel" : "motorola") +
                                    (type == ValueType::Signed ? " signed" : " unsigned");
            AddAccepted(row.c_str(), {MakeFrame(0, false, 8, {unnamed})});
        }
    }
    AddAccepted("same signal name in standard and extended frame",
                {MakeFrame(291, false, 1, {MakeSignal("State", 0, 8)}),
                 MakeFrame(291, true, 1, {MakeSignal("State", 0, 8)})});

    // Bits 3 down to 0 end exactly at the end of the byte; one more bit is among the rejected
    // rows, as it is for the Intel signal below.
    AddAccepted("motorola start 3 length 4",
                {MakeFrame(1, false, 1, {MakeSignal("Value", 3, 4, ByteOrder::Motorola)})});
    AddAccepted("intel start 3 length 5", {MakeFrame(1, false, 1, {MakeSignal("Value", 3, 5)})});
    // The second and the fourth layout cross a byte boundary: start 15 with 16 bits fills bytes 1
    // and 2, and start 3 with 12 bits takes four bits of byte 0 and all of byte 1.
    AddAccepted("motorola layouts of eight bytes",
                {MakeFrame(1, false, 8, {MakeSignal("A", 7, 64, ByteOrder::Motorola)}),
                 MakeFrame(2, false, 8, {MakeSignal("B", 15, 16, ByteOrder::Motorola)}),
                 MakeFrame(3, false, 8, {MakeSignal("C", 0, 2, ByteOrder::Motorola)}),
                 MakeFrame(4, false, 8, {MakeSignal("D", 3, 12, ByteOrder::Motorola)}),
                 MakeFrame(5, false, 8, {MakeSignal("E", 5, 4, ByteOrder::Motorola)})});
    AddAccepted("signals side by side to the last bit",
                {MakeFrame(1, false, 2, {MakeSignal("Low", 0, 8), MakeSignal("High", 8, 8)}),
                 MakeFrame(2, false, 1, {MakeSignal("Whole", 7, 8, ByteOrder::Motorola)})});
    // Intel holds bits 0 to 3 and Motorola bits 7 to 4, so they meet without sharing a bit.
    AddAccepted(
        "motorola next to intel in the same byte",
        {MakeFrame(1, false, 1,
                   {MakeSignal("Low", 0, 4), MakeSignal("High", 7, 4, ByteOrder::Motorola)})});

    const auto scaled = [](double factor, double offset)
    {
        DecodeFrame frame =
            MakeFrame(0x123, false, 1, {MakeSignal("Scaled", 0, 4), MakeSignal("Good", 4, 4)});
        frame.signals[0].factor = factor;
        frame.signals[0].offset = offset;
        return frame;
    };
    // Raw 2 times this factor is already past the range of a double. The definition is accepted
    // all the same, since the rule asks for finite parameters and not for finite results.
    AddAccepted("largest factor", {scaled(Largest, 0)});
    AddAccepted("half largest factor with largest offset", {scaled(Largest / 2, Largest)});
    // Every raw value then gives 42; a zero factor is not an error.
    AddAccepted("factor 0", {scaled(0, 42)});
    DecodeFrame scaledSelector = BaseFrame();
    scaledSelector.signals[0].multiplexing.role = MultiplexRole::Selector;
    scaledSelector.signals[0].factor = Largest;
    AddAccepted("selector with largest factor", {scaledSelector});

    AddAccepted(
        "branch within selector range",
        {MakeFrame(0x123, false, 8, {MakeSelector("Value", 0, 8), MakeBranch("Other", 8, 8, 3)})});
    AddAccepted("branch 255 for 8-bit selector",
                {MakeFrame(0x123, false, 8,
                           {MakeSelector("Value", 0, 8), MakeBranch("Other", 8, 8, 255)})});
    AddAccepted("branch 1 for 1-bit selector",
                {MakeFrame(17, false, 16,
                           {MakeSelector("Selector", 0, 1), MakeBranch("Branch", 8, 8, 1),
                            MakeSignal("Ordinary", 16, 8)})});
    // A 64-bit selector has 2^64 values, a count that does not fit in 64 bits, so its range needs
    // care. A signed comparison would also take 2^63 for a negative number.
    AddAccepted("branch 2^63 for 64-bit selector",
                {MakeFrame(0x123, false, 9,
                           {MakeSelector("Value", 0, 64),
                            MakeBranch("Other", 64, 8, std::uint64_t{1} << 63)})});
    // Both branches cover bits 64 to 71, one upwards and one downwards. Their values differ, so
    // they are not present together and may share the byte.
    AddAccepted("64-bit selector with sharing branches",
                {MakeFrame(0x123, false, 9,
                           {MakeSelector("Value", 0, 64), MakeBranch("First", 64, 8, MaxU64),
                            MakeBranch("Second", 71, 8, 0, ByteOrder::Motorola)})});
    AddAccepted(
        "branch listed before selector",
        {MakeFrame(0x123, false, 8, {MakeBranch("Early", 8, 8, 1), MakeSelector("Value", 0, 8)})});
}

void ValidationChecks::acceptsEdgeDefinitions()
{
    QFETCH(FrameList, frames);

    const DecodeDatabase database(frames);
    QCOMPARE(database.GetFrames().size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const DecodeFrame& stored = database.GetFrames()[i];
        // Compares addresses, so the lookup has to lead to the very frame in the list and not to
        // an equal copy.
        QCOMPARE(database.FindFrame(frames[i].GetKey()).get(), &stored);
        for (std::size_t j = 0; j < stored.signals.size(); ++j)
        {
            // The name comes from the input and the expected address from the database, so this
            // also shows that signals keep their order.
            const SignalKey key(stored.GetKey(), frames[i].signals[j].name);
            QCOMPARE(database.FindSignal(key).get(), &stored.signals[j]);
        }
    }
    // The frame count is enough here; that the builder did not throw is the main point.
    QCOMPARE(DbcDecodeBuilder().Build(ToModel(frames)).GetFrames().size(), frames.size());
}

// Tries start bits and lengths around the limits for several payload sizes and both byte orders,
// and expects the database to accept exactly what the bit walk accepts.
void ValidationChecks::layoutRuleMatchesBitWalk()
{
    // With length 8, a start of MaxU32 - 8 still has its end within 32 bits, while MaxU32 - 7
    // makes the sum wrap to 0.
    const std::uint32_t starts[] = {MaxU32 - 8, MaxU32 - 7, MaxU32 - 1, MaxU32};
    for (const std::uint8_t dlc : {0, 1, 2, 8, 16, 255})
    {
        // The start of the payload, the region around its end, and the top of the range.
        const std::uint32_t payloadBits = dlc * 8u;
        // A set, because the ranges added below overlap for small payloads and a start bit need be
        // tried just once.
        std::set<std::uint32_t> startBits(std::begin(starts), std::end(starts));
        // The cap of 200 keeps large payloads quick; for them the second loop adds the region
        // around the end.
        for (std::uint32_t start = 0; start < std::min(payloadBits + 16u, 200u); ++start)
        {
            startBits.insert(start);
        }
        // Begins 80 bits before the end, more than the longest valid signal. The condition keeps
        // the unsigned subtraction from wrapping: for dlc 8 it would be 64 - 80.
        for (std::uint32_t start = payloadBits > 80u ? payloadBits - 80u : 0u;
             start < payloadBits + 16u; ++start)
        {
            startBits.insert(start);
        }
        for (const bool intel : {true, false})
        {
            for (const std::uint32_t start : startBits)
            {
                // Goes past both ends of the valid lengths: 0 below, 65 and 66 above.
                for (std::uint32_t length = 0; length <= 66; ++length)
                {
                    const FrameList frames = {
                        MakeFrame(0x123, false, dlc,
                                  {MakeSignal("Value", start, length,
                                              intel ? ByteOrder::Intel : ByteOrder::Motorola)})};
                    const bool expected = FitsByBitWalk(start, length, intel, dlc);
                    const QString result = RejectionOf([&] { DecodeDatabase database(frames); });
                    const QString wanted =
                        expected
                            ? QStringLiteral("<accepted>")
                            : QStringLiteral("Invalid signal length or payload position: Value");
                    // The description is put together on a mismatch only, as this runs for a great
                    // many combinations. QFAIL leaves the test at the first one.
                    if (result != wanted)
                    {
                        QFAIL(qPrintable(QStringLiteral("dlc %1 start %2 length %3 %4: %5")
                                             .arg(dlc)
                                             .arg(start)
                                             .arg(length)
                                             .arg(intel ? "intel" : "motorola", result)));
                    }
                }
            }
        }
    }
}
