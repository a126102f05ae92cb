/*
 * Checks the DBC parser's building blocks one at a time, against expected values written out by
 * hand or worked out by a slower, simpler method. Qt Test calls the slots one after another; a
 * slot with a _data partner runs once per table row. The bit-layout slots compare the library's
 * answers with NextBit, which steps through a signal one bit at a time. The factory and dispatcher
 * slots register small types defined here. The handler types count in static members that outlive
 * a test, so a slot that reads a counter resets it first.
 */
#include "coverage_checks.h"

#include "check_support.h"
#include "dbc_parser.h"
#include "dbc_statement_handler.h"
#include "definition_key.h"
#include "j1939.h"
#include "signal_layout.h"
#include "text_utils.h"
#include "typefactory.h"

#include <QTest>

#include <algorithm>
#include <bit>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{

// Counts its constructions and calls; every call appends a default frame.
class CountingHandler : public DbcStatementHandler
{
public:
    // The dispatcher builds the handler out of the test's reach, so this count is the only sign of
    // how many instances were made.
    CountingHandler() { ++constructed; }

    // Runs on a const object, which is why everything it records is static. The frame goes through
    // context.database into the database the context was made from, so a test can see that the
    // context was passed on.
    void Handle(const std::string& line, DbcParseContext& context) const override
    {
        ++calls;
        lastLine = line;
        context.database.frames.emplace_back();
    }

    // Shared by all instances and kept between tests: set the counters to zero before a dispatcher
    // is filled, or they still hold what an earlier slot left.
    static inline int constructed = 0;
    static inline int calls = 0;
    // Holds the text of the latest call only, leading blanks included.
    static inline std::string lastLine;
};

// Leaves the context alone, so an empty frame list shows that no other handler ran in its place.
class ReplacementHandler : public DbcStatementHandler
{
public:
    void Handle(const std::string&, DbcParseContext&) const override { ++calls; }

    static inline int calls = 0;
};

// The base type for the factory check. Its destructor is virtual because products are held and
// released through the base type.
class Reporter
{
public:
    virtual ~Reporter() = default;
    virtual int Report() const = 0;
};

class FirstReporter : public Reporter
{
public:
    // Takes a move-only argument, so a factory can build it only if the argument is moved along
    // all the way.
    explicit FirstReporter(std::unique_ptr<int> value) : m_value(std::move(value)) {}
    // The pointer must not be null; it is read without a test.
    int Report() const override { return *m_value; }

private:
    std::unique_ptr<int> m_value;
};

class SecondReporter : public FirstReporter
{
public:
    using FirstReporter::FirstReporter;
    // One more than the base gives, so 42 shows as 43 and the number tells which type was built.
    int Report() const override { return FirstReporter::Report() + 1; }
};

// The bit a signal covers after the given one: Motorola signals run down to bit 0 of a byte and
// go on at bit 7 of the next.
std::uint64_t NextBit(std::uint64_t bit, bool littleEndian)
{
    // Motorola from bit 3 visits 3, 2, 1, 0 and then 0 + 15 = 15, which is bit 7 of byte 1. From
    // bit 8 the next is 23. The arithmetic is 64 bits wide, so a start at the top of the 32-bit
    // range cannot wrap back to 0.
    return littleEndian ? bit + 1 : (bit % 8 != 0 ? bit - 1 : bit + 15);
}

// The bit walk of a signal: valid when every visited bit lies in the payload.
bool WalkFits(std::uint32_t startBit, std::uint32_t length, bool littleEndian, std::uint8_t dlc)
{
    // These limits hold whatever the payload size. Without the first one the loop would not run at
    // all and a length of 0 would count as fitting.
    if (length == 0 || length > 64)
    {
        return false;
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(dlc) * 8;
    std::uint64_t bit = startBit;
    for (std::uint32_t step = 0; step < length; ++step)
    {
        // Tested before each step, so the bit after the last one may lie outside: Intel 0|8 with
        // dlc 1 visits 0 to 7 and passes, though NextBit then yields 8.
        if (bit >= bits)
        {
            return false;
        }
        bit = NextBit(bit, littleEndian);
    }
    return true;
}

// The bits a signal covers, walked one by one; nullopt when one lies beyond the first 64.
std::optional<std::bitset<64>> WalkedBits(std::uint32_t startBit, std::uint32_t length,
                                          bool littleEndian)
{
    std::bitset<64> covered;
    std::uint64_t bit = startBit;
    // Lengths above 64 are cut to 64. Length 0 returns an empty set for every start bit, even one
    // past 63, since no bit is visited. PayloadBitMask has to agree with both.
    for (std::uint32_t step = 0; step < std::min(length, 64u); ++step)
    {
        // Keeps the position in range for set(), which throws outside the bitset.
        if (bit >= covered.size())
        {
            return std::nullopt;
        }
        covered.set(bit);
        bit = NextBit(bit, littleEndian);
    }
    return covered;
}

} // namespace

void CoverageChecks::recordDefaults()
{
    // The language accepts a const object without an initialiser only if its plain members have
    // defaults, so this line also stops compiling when a number is added to the record without
    // one.
    const SignalInfo signal;
    QCOMPARE(static_cast<int>(signal.multiplexing.role),
             static_cast<int>(MultiplexRole::Unconditional));
    QCOMPARE(signal.multiplexing.value, std::uint64_t{0});
    QVERIFY(signal.name.empty() && signal.unit.empty() && signal.comment.empty());
    QCOMPARE(signal.startBit, 0u);
    QCOMPARE(signal.length, 0u);
    QVERIFY(signal.isLittleEndian);
    QVERIFY(!signal.isSigned);
    // Factor 1 and offset 0 leave a raw value unchanged when it is scaled.
    QCOMPARE(signal.factor, 1.0);
    QCOMPARE(signal.offset, 0.0);
    QCOMPARE(signal.minimum, 0.0);
    QCOMPARE(signal.maximum, 0.0);
    QVERIFY(signal.receivers.empty() && signal.valueDescriptions.empty() &&
            signal.attributes.empty());

    const FrameInfo frame;
    QVERIFY(frame.name.empty() && frame.transmitter.empty() && frame.comment.empty());
    QCOMPARE(frame.canId, 0u);
    QVERIFY(!frame.isExtended);
    QCOMPARE(frame.pgn, 0u);
    QVERIFY(!frame.hasPgn);
    QCOMPARE(frame.dlc, std::uint8_t{0});
    QVERIFY(frame.signals.empty() && frame.attributes.empty());
    // Empty optionals, not zeros: a cycle time that was not given differs from a cycle time of 0.
    QVERIFY(!frame.frameFormat.has_value() && !frame.cycleTimeMs.has_value());

    const DbcDatabase database;
    QVERIFY(database.frames.empty() && database.attributeDefinitions.empty() &&
            database.attributeAssignments.empty() && database.attributes.empty());

    const AttributeDefinition definition;
    QCOMPARE(static_cast<int>(definition.scope), static_cast<int>(AttributeScope::Database));
    QCOMPARE(static_cast<int>(definition.type), static_cast<int>(AttributeType::String));
    QCOMPARE(definition.integerMinimum, std::int64_t{0});
    QCOMPARE(definition.integerMaximum, std::int64_t{0});
    QCOMPARE(definition.minimum, 0.0);
    QCOMPARE(definition.maximum, 0.0);
    QVERIFY(definition.enumValues.empty() && !definition.defaultValue.has_value());

    const AttributeAssignment assignment;
    QCOMPARE(static_cast<int>(assignment.scope), static_cast<int>(AttributeScope::Database));
    QCOMPARE(assignment.canId, 0u);
    QVERIFY(!assignment.isExtended);
    QVERIFY(assignment.name.empty() && assignment.targetName.empty());
    // The default value is an integer zero, not an empty text.
    QVERIFY(assignment.value == AttributeValue{std::int64_t{0}});

    const DbcParserOptions options;
    QVERIFY(!options.enableJ1939);
    const DbcParseResult result;
    QVERIFY(result.diagnostics.empty() && result.database.frames.empty());
}

// A raw value is held as a signed or an unsigned 64-bit integer, and 0 held one way does not equal
// 0 held the other. NormalizeValueKey settles on one form: negative values stay signed, all others
// become unsigned. FindValueDescription applies the same rule to the value it looks up, so a table
// with normalised keys can be searched with either type.
void CoverageChecks::valueKeysNormaliseAndOrder()
{
    constexpr std::int64_t minSigned = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t maxSigned = std::numeric_limits<std::int64_t>::max();
    constexpr std::uint64_t maxUnsigned = std::numeric_limits<std::uint64_t>::max();
    QVERIFY(NormalizeValueKey(std::int64_t{0}) == RawSignalValue{std::uint64_t{0}});
    QVERIFY(NormalizeValueKey(maxSigned) == RawSignalValue{static_cast<std::uint64_t>(maxSigned)});
    QVERIFY(NormalizeValueKey(std::int64_t{-1}) == RawSignalValue{std::int64_t{-1}});
    QVERIFY(NormalizeValueKey(minSigned) == RawSignalValue{minSigned});
    // Above the signed range: taken through a signed 64-bit integer it would turn into -1.
    QVERIFY(NormalizeValueKey(maxUnsigned) == RawSignalValue{maxUnsigned});
    QVERIFY(RawSignalValue{std::int64_t{0}} != RawSignalValue{std::uint64_t{0}});

    ValueDescriptions descriptions;
    // The insertion order differs from the expected one, so the walk below shows the container's
    // own ordering.
    for (const RawSignalValue& key :
         {RawSignalValue{maxUnsigned}, RawSignalValue{std::int64_t{0}}, RawSignalValue{minSigned},
          RawSignalValue{maxSigned}, RawSignalValue{std::int64_t{-1}}})
    {
        descriptions.emplace(NormalizeValueKey(key), "text");
    }
    // Signed keys come before unsigned ones. Since only negative values stay signed, this is
    // numeric order as well: -2^63, -1, 0, 2^63-1, 2^64-1.
    const std::vector<RawSignalValue> expected = {
        RawSignalValue{minSigned}, RawSignalValue{std::int64_t{-1}},
        RawSignalValue{std::uint64_t{0}}, RawSignalValue{static_cast<std::uint64_t>(maxSigned)},
        RawSignalValue{maxUnsigned}};
    std::vector<RawSignalValue> order;
    for (const auto& entry : descriptions)
    {
        order.push_back(entry.first);
    }
    QVERIFY(order == expected);

    const ValueDescriptions states = {{RawSignalValue{std::uint64_t{1}}, "On"},
                                      {RawSignalValue{std::int64_t{-1}}, "Error"}};
    // The signed 1 becomes an unsigned 1 before the search, which is how it meets the key.
    const std::string* on = FindValueDescription(states, std::int64_t{1});
    QVERIFY(on != nullptr);
    // Compares addresses: the result points into the map and is not a copy, so it lives only as
    // long as the entry does.
    QCOMPARE(on, &states.at(RawSignalValue{std::uint64_t{1}}));
    QCOMPARE(Q(*FindValueDescription(states, std::int64_t{-1})), QStringLiteral("Error"));
    QVERIFY(FindValueDescription(states, std::uint64_t{2}) == nullptr);
    QVERIFY(FindValueDescription(ValueDescriptions{}, std::int64_t{0}) == nullptr);
    // A key held signal although non-negative is never found.
    const ValueDescriptions raw = {{RawSignalValue{std::int64_t{3}}, "Three"}};
    // The search asks for unsigned 3 while the table holds signed 3. Code that fills a table by
    // hand has to normalise its keys.
    QVERIFY(FindValueDescription(raw, std::int64_t{3}) == nullptr);
}

// The minus sign makes -0 look negative, yet the number is 0 and its key must be the unsigned
// zero. Choosing the form by the sign character would store a signed zero, which the lookup would
// miss.
void CoverageChecks::valueKeyWrittenAsMinusZero()
{
    DbcFiles files;
    const DbcDatabase database = DbcParser().ParseFile(
        files.Write("BO_ 1 Frame: 1 ECU\nSG_ Value : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
                    "VAL_ 1 Value -0 \"Zero\";"));
    const ValueDescriptions& descriptions = database.frames.at(0).signals.at(0).valueDescriptions;
    QCOMPARE(descriptions.size(), std::size_t{1});
    QVERIFY(descriptions.begin()->first == RawSignalValue{std::uint64_t{0}});
    QVERIFY(descriptions.find(RawSignalValue{std::int64_t{0}}) == descriptions.end());
    const std::string* zero = FindValueDescription(descriptions, std::int64_t{0});
    QVERIFY(zero != nullptr);
    QCOMPARE(Q(*zero), QStringLiteral("Zero"));
}

// Changes go both ways, first in the copy and then in the source, and reach down to the value
// descriptions of a signal. Storage shared at any of these levels would show on the other side.
void CoverageChecks::copiesAreIndependent()
{
    DbcDatabase source;
    source.frames.emplace_back();
    source.frames[0].name = "Frame";
    source.frames[0].signals.emplace_back();
    source.frames[0].signals[0].valueDescriptions.emplace(std::uint64_t{1}, "On");

    DbcDatabase copy = source;
    copy.frames[0].name = "Renamed";
    copy.frames[0].signals[0].valueDescriptions.clear();
    QCOMPARE(Q(source.frames[0].name), QStringLiteral("Frame"));
    QCOMPARE(source.frames[0].signals[0].valueDescriptions.size(), std::size_t{1});

    source.frames[0].signals[0].name = "Changed";
    QVERIFY(copy.frames[0].signals[0].name.empty());
    QVERIFY(copy.frames[0].signals[0].valueDescriptions.empty());
}

// The expected hashes follow canId * 1315423911, with the lowest bit flipped for an extended
// frame. For id 1 the product is odd, so flipping gives 1315423910, one less; adding the flag
// instead would give 1315423912.
void CoverageChecks::frameKeysAndHashers()
{
    QVERIFY(!(FrameKey(17, false) == FrameKey(17, true)));
    QVERIFY(FrameKey(17, true) == FrameKey(17, true));
    QVERIFY(FrameKey() == FrameKey(0, false));
    // Stored as given, without masking.
    QCOMPARE(FrameKey(0xFFFFFFFFu, true).canId, 0xFFFFFFFFu);

    const FrameKeyHasher hash;
    QCOMPARE(hash(FrameKey(0, false)), std::uint64_t{0});
    QCOMPARE(hash(FrameKey(0, true)), std::uint64_t{1});
    QCOMPARE(hash(FrameKey(1, false)), std::uint64_t{1315423911});
    QCOMPARE(hash(FrameKey(1, true)), std::uint64_t{1315423910});
    // The product needs 63 bits, so this value shows that the multiplication is done in 64 bits
    // and not cut to 32.
    QCOMPARE(hash(FrameKey(0xFFFFFFFFu, false)), std::uint64_t{0xFFFFFFFFu} * 1315423911u);

    // The same number as a standard and as an extended id makes two entries.
    std::unordered_map<FrameKey, int, FrameKeyHasher> frames;
    frames[FrameKey(17, false)] = 1;
    frames[FrameKey(17, true)] = 2;
    QCOMPARE(frames.size(), std::size_t{2});
    QCOMPARE(frames.at(FrameKey(17, false)), 1);

    const SignalKey key(FrameKey(17, false), "State");
    // The standard fixes no value for the hash of a text, so the expected part is computed at run
    // time.
    const std::uint64_t nameHash = std::hash<std::string>{}("State");
    QCOMPARE(SignalKeyHasher{}(key), hash(key.frame) ^ (nameHash << 1));
}

void CoverageChecks::signalKeysInHashedMap()
{
    // Each of the others differs from the first key in one part only: the extended flag, the id,
    // the name, or just the case of a letter. A comparison that skipped a part would merge two
    // entries, and the size would drop below 5.
    const std::vector<SignalKey> keys = {
        SignalKey(FrameKey(17, false), "State"), SignalKey(FrameKey(17, true), "State"),
        SignalKey(FrameKey(18, false), "State"), SignalKey(FrameKey(17, false), "Renamed"),
        SignalKey(FrameKey(17, false), "state")};
    std::unordered_map<SignalKey, std::size_t, SignalKeyHasher> map;
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        map.emplace(keys[i], i);
    }
    QCOMPARE(map.size(), keys.size());
    // emplace leaves an existing entry alone, so a merged key would give back the index of the
    // earlier one.
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        QCOMPARE(map.at(keys[i]), i);
    }
    QVERIFY(SignalKey() == SignalKey(FrameKey(), ""));
}

void CoverageChecks::trimText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("trimmed");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("blanks only") << QByteArray(" \t\n\v\f\r") << QByteArray();
    QTest::newRow("statement line")
        << QByteArray("  BO_ 1 Frame: 8 ECU \r") << QByteArray("BO_ 1 Frame: 8 ECU");
    QTest::newRow("inner blanks") << QByteArray("a  b") << QByteArray("a  b");
    // 0xA0 and 0x85 count as blanks in some single-byte character sets, but in UTF-8 they are
    // parts of characters: à is C3 A0 and Å is C3 85. Trimming must not cut them off the end of a
    // text.
    QTest::newRow("high bytes") << QByteArray("\xA0\xC3\xA4 x \xA0\x85")
                                << QByteArray("\xA0\xC3\xA4 x \xA0\x85");
}

void CoverageChecks::trimText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, trimmed);
    // Compared as bytes, because a conversion to QString would alter text that is not valid UTF-8.
    QCOMPARE(QByteArray::fromStdString(dbc_detail::TrimText(text.toStdString())), trimmed);
}

// The reader of short decimals must give the very bits that from_chars gives, and leave every
// other token to it.
void CoverageChecks::wholeNumberRealsMatchFromChars()
{
    // 9007199254740992 is 2^53; the next whole number has no double of its own and must be
    // rounded. The 19- and 20-digit numbers come near the limit of 64 bits. Among the odd forms
    // from_chars decides: it reads "inf" and "nan", refuses "+1", and stops at the x of "0x10".
    const char* const tokens[] = {"0",
                                  "-0",
                                  "-0.0",
                                  "1.",
                                  ".5",
                                  "-.5",
                                  "0.03125",
                                  "-273.15",
                                  "1000.5",
                                  "0.1",
                                  "0.3",
                                  "123456.789",
                                  "9007199254740992",
                                  "9007199254740993",
                                  "-9007199254740993.5",
                                  "0.0000000000000000000001",
                                  "0.00000000000000000000001",
                                  "1234567890123456789",
                                  "12345678901234567890",
                                  "0000000000000000000001",
                                  "3.0000000000000004",
                                  "1e5",
                                  "-2.5E-3",
                                  "",
                                  "-",
                                  ".",
                                  "-.",
                                  "1..2",
                                  "1.2.3",
                                  "--1",
                                  "+1",
                                  " 1",
                                  "1 ",
                                  "0x10",
                                  "inf",
                                  "nan",
                                  "1e400"};
    std::vector<std::string> texts(std::begin(tokens), std::end(tokens));
    // Random decimals of up to 17 digits with the point anywhere.
    std::mt19937_64 random(11);
    // The generator has a fixed seed, so every run tests the same 20000 tokens.
    for (int i = 0; i < 20000; ++i)
    {
        const std::string digits = std::to_string(random() % 100000000000000000u);
        // Both ends are possible: for the digits 12345, point 0 gives ".12345", 2 gives "12.345"
        // and 5 gives "12345." with nothing after the point.
        const std::size_t point = random() % (digits.size() + 1);
        std::string text = random() % 2 != 0 ? "-" : "";
        text.append(digits, 0, point);
        text += '.';
        text.append(digits, point);
        texts.push_back(std::move(text));
    }
    for (const std::string& token : texts)
    {
        const std::string_view text(token);
        // from_chars leaves its target unchanged when it fails. For value, a success reported
        // without a result would show up as 42.
        double expected = 42.0;
        const auto [stop, error] =
            std::from_chars(text.data(), text.data() + text.size(), expected);
        // Stopping early counts as failure: in "1.2.3" from_chars reads 1.2 and stops at the
        // second point, but the token as a whole is no number.
        const bool expectedOk = error == std::errc{} && stop == text.data() + text.size();
        double value = 42.0;
        const bool ok = dbc_detail::ParseWholeNumber(text, value);
        QVERIFY2(ok == expectedOk, token.c_str());
        if (ok)
        {
            // == would take -0.0 for 0.0 and would never match nan with itself. Comparing the bits
            // tells the first two apart and lets nan match.
            QVERIFY2(std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(expected),
                     token.c_str());
        }
    }
}

void CoverageChecks::j1939Pgns_data()
{
    QTest::addColumn<uint>("canId");
    QTest::addColumn<uint>("pgn");
    // The group number is taken from bits 8 to 25. When the byte at bits 16 to 23 is below 240,
    // the byte under it is an address and becomes 0: 0x18EF1234 gives 0xEF00 = 61184, while
    // 0x18F00400 keeps it and gives 0xF004 = 61444.
    QTest::newRow("18EF1234") << 418320948u << 61184u;
    QTest::newRow("18F00400") << 418382848u << 61444u;
    // Differs from the row above only in the priority bits, which take no part in the result.
    QTest::newRow("0CF00400") << 217056256u << 61444u;
    QTest::newRow("1FFFFFFF") << 536870911u << 262143u;
    QTest::newRow("PF 239 drops PS") << 0x00EFABFFu << 0xEF00u;
    QTest::newRow("PF 240 keeps PS") << 0x00F0ABFFu << 0xF0ABu;
    // Shifted right by 8 this is 0xFFF0AB, and keeping 18 bits leaves 0x3F0AB.
    QTest::newRow("bits above 28 ignored") << 0xFFF0AB00u << 0x3F0ABu;
}

void CoverageChecks::j1939Pgns()
{
    QFETCH(uint, canId);
    QFETCH(uint, pgn);
    QCOMPARE(ExtractJ1939Pgn(canId), pgn);
}

// An Intel start bit is its own coordinate. For Motorola the bits of each byte are turned round, 7
// to 0 and 0 to 7, so that a signal runs upward through consecutive coordinates: start 3 becomes
// 4, and twelve bits cover 4 to 15.
void CoverageChecks::signalStartCoordinates()
{
    QCOMPARE(SignalStartCoordinate(13, true), std::uint64_t{13});
    const std::pair<std::uint32_t, std::uint64_t> motorola[] = {{7, 0},  {0, 7},   {15, 8},
                                                                {8, 15}, {63, 56}, {56, 63}};
    for (const auto& [startBit, coordinate] : motorola)
    {
        QCOMPARE(SignalStartCoordinate(startBit, false), coordinate);
        QCOMPARE(SignalStartCoordinate(startBit, false), std::uint64_t{startBit ^ 7u});
    }
    // Only the low three bits change, so even the largest start bit maps without overflow.
    QCOMPARE(SignalStartCoordinate(4294967295u, false), std::uint64_t{4294967288u});
    QCOMPARE(SignalStartCoordinate(4294967295u, true), std::uint64_t{4294967295u});
}

void CoverageChecks::signalLayoutEdges_data()
{
    QTest::addColumn<uint>("startBit");
    QTest::addColumn<uint>("length");
    QTest::addColumn<bool>("intel");
    QTest::addColumn<int>("dlc");
    QTest::addColumn<bool>("fits");
    QTest::newRow("length 0") << 0u << 0u << true << 8 << false;
    // The largest payload has room for 65 bits, so only the limit of 64 can refuse this row and
    // the next.
    QTest::newRow("length 65") << 0u << 65u << true << 255 << false;
    QTest::newRow("motorola length 65") << 7u << 65u << false << 255 << false;
    QTest::newRow("no payload") << 0u << 1u << true << 0 << false;
    QTest::newRow("motorola no payload") << 7u << 1u << false << 0 << false;
    // 255 bytes hold the bits 0 to 2039.
    QTest::newRow("intel 2039 in 255") << 2039u << 1u << true << 255 << true;
    QTest::newRow("intel 2040 in 255") << 2040u << 1u << true << 255 << false;
    QTest::newRow("intel 0|64 in 8") << 0u << 64u << true << 8 << true;
    QTest::newRow("intel 1|64 in 8") << 1u << 64u << true << 8 << false;
    QTest::newRow("motorola 7|64 in 8") << 7u << 64u << false << 8 << true;
    // Bits 3 to 0 of byte 0 give 4 and bits 15 to 8 give the other 8, so the signal ends exactly
    // with byte 1.
    QTest::newRow("motorola 3|12 in 2") << 3u << 12u << false << 2 << true;
    QTest::newRow("motorola 3|12 in 1") << 3u << 12u << false << 1 << false;
    QTest::newRow("motorola 0|2 in 1") << 0u << 2u << false << 1 << false;
    QTest::newRow("motorola 0|1 in 1") << 0u << 1u << false << 1 << true;
    // Start plus length is 2^32 here; a 32-bit sum would wrap to 0 and seem to fit.
    QTest::newRow("intel top start") << 4294967295u << 1u << true << 255 << false;
    QTest::newRow("motorola top start") << 4294967295u << 1u << false << 255 << false;
    QTest::newRow("huge length") << 0u << 4294967295u << true << 255 << false;
}

void CoverageChecks::signalLayoutEdges()
{
    QFETCH(uint, startBit);
    QFETCH(uint, length);
    QFETCH(bool, intel);
    QFETCH(int, dlc);
    QFETCH(bool, fits);
    QCOMPARE(IsValidSignalLayout(startBit, length, intel, static_cast<std::uint8_t>(dlc)), fits);
}

// Goes through 340,992 layouts and takes the expected answer for each from WalkFits, which shares
// no arithmetic with a closed formula.
void CoverageChecks::signalLayoutMatchesBitWalk()
{
    std::size_t valid = 0;
    for (const int dlc : {0, 1, 8, 64, 255})
    {
        // Starts run one byte past the payload, so refusals are tested too. With dlc 0 all 8
        // starts lie outside.
        const std::uint32_t bits = static_cast<std::uint32_t>(dlc) * 8 + 8;
        for (const bool intel : {true, false})
        {
            for (std::uint32_t startBit = 0; startBit < bits; ++startBit)
            {
                for (std::uint32_t length = 1; length <= 64; ++length)
                {
                    const auto payload = static_cast<std::uint8_t>(dlc);
                    const bool walk = WalkFits(startBit, length, intel, payload);
                    // The text is put together only on a mismatch, which spares the loop that work
                    // for every layout.
                    if (IsValidSignalLayout(startBit, length, intel, payload) != walk)
                    {
                        QFAIL(qPrintable(QStringLiteral("start %1 length %2 intel %3 dlc %4")
                                             .arg(startBit)
                                             .arg(length)
                                             .arg(intel)
                                             .arg(dlc)));
                    }
                    valid += walk ? 1 : 0;
                }
            }
        }
    }
    // Without this, the check would also pass if both sides refused everything.
    QVERIFY(valid > 0);
}

// Starts reach 79, past the 64 bits a mask can hold. Motorola 56|2 visits 56 and then 71, so there
// is no mask. Motorola 7|15 visits 7 to 0 and 15 to 9, which gives 0xFEFF.
void CoverageChecks::payloadBitMaskMatchesBitWalk()
{
    for (const bool intel : {true, false})
    {
        for (std::uint32_t startBit = 0; startBit < 80; ++startBit)
        {
            for (const std::uint32_t length : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 31u, 63u, 64u, 65u})
            {
                const std::optional<std::uint64_t> mask =
                    dbc_detail::PayloadBitMask(startBit, length, intel);
                const std::optional<std::bitset<64>> walked = WalkedBits(startBit, length, intel);
                const QString where = QStringLiteral("start %1 length %2 intel %3")
                                          .arg(startBit)
                                          .arg(length)
                                          .arg(intel);
                // No mask and an empty mask are different answers: length 0 has a mask of 0, even
                // from start 79.
                QVERIFY2(mask.has_value() == walked.has_value(), qPrintable(where));
                if (mask && walked)
                {
                    QVERIFY2(std::bitset<64>(*mask) == *walked, qPrintable(where));
                }
            }
        }
    }
}

void CoverageChecks::typeFactory()
{
    using Factory = TypeFactory<std::string, Reporter, std::unique_ptr<int>>;
    Factory factory;
    QVERIFY(!factory.contains("value"));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, factory.creator("missing"));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                             factory.create("missing", std::make_unique<int>(1)));

    factory.registerType<FirstReporter>("value");
    QVERIFY(factory.contains("value"));
    QVERIFY(!factory.contains("Value"));
    std::unique_ptr<int> owned = std::make_unique<int>(42);
    // The argument travels by move into the new object, so owned is empty afterwards and the
    // object alone holds the 42.
    const Factory::BasePtr first = factory.create("value", std::move(owned));
    QVERIFY(owned == nullptr);
    QCOMPARE(first->Report(), 42);
    // A copy of the creator, taken before the name is registered again; it goes on making
    // FirstReporter objects.
    const Factory::CreatorFn fetched = factory.creator("value");
    QCOMPARE(fetched(std::make_unique<int>(7))->Report(), 7);
    // first is still alive, so a different address means a second object and not a shared one.
    QVERIFY(factory.create("value", std::make_unique<int>(5)) != first);

    // Registering a name again replaces its type without an error. Objects and creators handed out
    // before stay as they were.
    factory.registerType<SecondReporter>("value");
    QCOMPARE(factory.create("value", std::make_unique<int>(42))->Report(), 43);
    QCOMPARE(first->Report(), 42);
    QCOMPARE(fetched(std::make_unique<int>(7))->Report(), 7);
    QCOMPARE(factory.creator("value")(std::make_unique<int>(7))->Report(), 8);
}

void CoverageChecks::dispatcherCallsOneInstancePerKeyword()
{
    CountingHandler::constructed = 0;
    CountingHandler::calls = 0;
    DbcStatementDispatcher dispatcher;
    dispatcher.RegisterType<CountingHandler>("TEST_");
    DbcDatabase database;
    // The context writes into database, which must stay alive as long as the context is used.
    DbcParseContext context = ContextOf(database);

    QVERIFY(dispatcher.Dispatch("TEST_ first", context));
    QVERIFY(dispatcher.Dispatch("TEST_ second", context));
    QCOMPARE(CountingHandler::constructed, 1);
    QCOMPARE(CountingHandler::calls, 2);
    QCOMPARE(database.frames.size(), std::size_t{2});

    // The keyword has to match as a whole word and in the same case. TEST_OTHER, BO_TX_BU_ and
    // VAL_TABLE_ merely begin with known keywords, and blank text has no keyword at all. Dispatch
    // answers false for these instead of throwing.
    for (const char* line :
         {"TEST_OTHER data", "BO_TX_BU_ 1 : ECU;", "VAL_TABLE_ States 0 \"Off\" 1 \"On\";", "TEST",
          "test_ x", "", " \t "})
    {
        QVERIFY(!dispatcher.Dispatch(line, context));
    }
    QCOMPARE(CountingHandler::calls, 2);
    QCOMPARE(database.frames.size(), std::size_t{2});

    // The keyword is the word after any leading blanks; the handler gets the text unchanged.
    QVERIFY(dispatcher.Dispatch(" \t TEST_\tdata", context));
    QCOMPARE(Q(CountingHandler::lastLine), QStringLiteral(" \t TEST_\tdata"));
    // A newline ends the keyword just as a blank does, since a statement can span several lines.
    QVERIFY(dispatcher.Dispatch("TEST_\nsecond line", context));
    QCOMPARE(CountingHandler::calls, 4);
    QCOMPARE(CountingHandler::constructed, 1);
}

void CoverageChecks::dispatcherKeywordEdges()
{
    const DbcStatementDispatcher dispatcher;
    DbcDatabase database;
    DbcParseContext context = ContextOf(database);
    // These keywords are accepted and leave the context as it was. The colon may stand apart,
    // touch the keyword or be missing.
    for (const char* line : {"VERSION \"1.0\"", "NS_ :", "NS_:", "BS_:", "BS_", "BU_: ECU", "BU_"})
    {
        QVERIFY(dispatcher.Dispatch(line, context));
    }
    QVERIFY(database.frames.empty() && context.signalLines.empty());
    QVERIFY(context.pendingComments.empty() && context.pendingValues.empty());
    QVERIFY(context.currentFrame == nullptr);

    // Unlike an unknown keyword, which gives false, this one raises an error. The context is used
    // again afterwards.
    try
    {
        dispatcher.Dispatch("SG_MUL_VAL_ 1 Value Mode 1-2;", context);
        QFAIL("SG_MUL_VAL_ was accepted");
    }
    catch (const std::runtime_error& error)
    {
        QCOMPARE(Q(error.what()),
                 QStringLiteral("Extended and nested multiplexing are unsupported."));
    }

    // Tabs separate the words of a comment statement like blanks.
    QVERIFY(dispatcher.Dispatch("BO_\t1\tFrame:\t1\tECU", context));
    QVERIFY(dispatcher.Dispatch("CM_\tBO_\t1\t\"Tabbed\";", context));
    QCOMPARE(context.pendingComments.size(), std::size_t{1});
}

// The last registration under a keyword wins, for one added by the caller and for the built-in BO_
// alike. The built-in handler would have added a frame, so the empty list confirms that it was not
// called.
void CoverageChecks::dispatcherReplacesHandlers()
{
    CountingHandler::calls = 0;
    ReplacementHandler::calls = 0;
    DbcStatementDispatcher dispatcher;
    dispatcher.RegisterType<CountingHandler>("TEST_");
    dispatcher.RegisterType<ReplacementHandler>("TEST_");
    dispatcher.RegisterType<ReplacementHandler>("BO_");
    DbcDatabase database;
    DbcParseContext context = ContextOf(database);
    QVERIFY(dispatcher.Dispatch("TEST_ data", context));
    QVERIFY(dispatcher.Dispatch("BO_ 1 Frame: 1 ECU", context));
    QCOMPARE(CountingHandler::calls, 0);
    QCOMPARE(ReplacementHandler::calls, 2);
    QVERIFY(database.frames.empty());
}

void CoverageChecks::hasErrors()
{
    DbcParseResult result;
    QVERIFY(!result.HasErrors());
    // Walks the codes by number, each as a warning, to show that the code has no say and only the
    // severity counts. A code numbered after UnsupportedAttribute is not covered until this bound
    // moves.
    for (int code = 0; code <= static_cast<int>(DbcDiagnosticCode::UnsupportedAttribute); ++code)
    {
        result.diagnostics.push_back({DbcDiagnosticSeverity::Warning,
                                      static_cast<DbcDiagnosticCode>(code), "a.dbc", 1, "w"});
    }
    QVERIFY(!result.HasErrors());
    result.diagnostics.push_back(
        {DbcDiagnosticSeverity::Error, DbcDiagnosticCode::UnsupportedStatement, "a.dbc", 2, "e"});
    QVERIFY(result.HasErrors());
}

// what() joins the parts as path:line: message, while diagnostic keeps each of them separately, so
// callers need not take the text apart.
void CoverageChecks::diagnosticErrorText()
{
    const DbcDiagnosticError error(DbcDiagnosticCode::InvalidMultiplexing, "dir/file name.dbc", 12,
                                   "Some message.");
    QCOMPARE(Q(error.what()), QStringLiteral("dir/file name.dbc:12: Some message."));
    QCOMPARE(static_cast<int>(error.diagnostic.severity),
             static_cast<int>(DbcDiagnosticSeverity::Error));
    QCOMPARE(static_cast<int>(error.diagnostic.code),
             static_cast<int>(DbcDiagnosticCode::InvalidMultiplexing));
    QCOMPARE(Q(error.diagnostic.filePath), QStringLiteral("dir/file name.dbc"));
    QCOMPARE(error.diagnostic.lineNumber, std::size_t{12});
    QCOMPARE(Q(error.diagnostic.message), QStringLiteral("Some message."));

    const DbcDiagnosticError atZero(DbcDiagnosticCode::InvalidAttribute, "x.dbc", 0, "Whole.");
    QCOMPARE(Q(atZero.what()), QStringLiteral("x.dbc:0: Whole."));
    // Read through the base class, as a caller that catches std::runtime_error would.
    const std::runtime_error& base = atZero;
    QCOMPARE(Q(base.what()), QStringLiteral("x.dbc:0: Whole."));
}
