/*
 * Checks DbcDecoder by building small DecodeDatabase objects in memory, decoding hand-made
 * payloads and comparing the results as short texts such as "Value Valid u4660 4660". Qt Test
 * calls a method ending in _data first to fill a table, then calls the method of the same name
 * once per row, which fetches the columns by name and type. The helpers in the unnamed namespace
 * build signals, frames, selections and payload bytes, and hold a second, slower bit reader that
 * serves as a reference. Databases are built inside the functions that use them, so no test
 * depends on another having run. The later tests cover multiplexing, signal selections, frame
 * lookup by identifier or PGN, and the shared ownership behind the returned pointers.
 */
#include "decoder_checks.h"

#include "check_support.h"
#include "dbc_decode_builder.h"
#include "dbc_decoder.h"
#include "signal_layout.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// As a factor this overflows for a raw value of 2 or more, which gives infinity and so a failed
// physical conversion. Half of it times 2 is still finite.
constexpr double kMax = std::numeric_limits<double>::max();
// All 64 bits set: the largest unsigned raw value and, read as signed, -1. It also supplies the
// ones that ReferenceRaw shifts in for sign extension.
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// Leaves the multiplexing, the declared range and the value descriptions at their defaults;
// callers set those on the returned copy. The default factor 1 and offset 0 make the physical
// value equal the raw value, as far as a double can hold it.
DecodeSignal MakeSignal(std::string name, ByteOrder order, std::uint32_t startBit,
                        std::uint32_t length, ValueType type = ValueType::Unsigned,
                        double factor = 1.0, double offset = 0.0)
{
    DecodeSignal signal;
    signal.name = std::move(name);
    signal.byteOrder = order;
    signal.startBit = startBit;
    signal.length = length;
    signal.valueType = type;
    signal.factor = factor;
    signal.offset = offset;
    return signal;
}

// Takes the signal by value and returns it, so calls can be nested around MakeSignal and a signal
// passed by name stays unchanged.
DecodeSignal AsSelector(DecodeSignal signal)
{
    signal.multiplexing.role = MultiplexRole::Selector;
    return signal;
}

// The value is the raw selector reading that switches this branch on, before any factor or offset
// of the selector.
DecodeSignal AsBranch(DecodeSignal signal, std::uint64_t value)
{
    signal.multiplexing.role = MultiplexRole::Branch;
    signal.multiplexing.value = value;
    return signal;
}

// Every frame gets the same name, so the tests tell frames apart by identifier and extended flag.
// No PGN is set here; WithPgn adds it.
DecodeFrame MakeFrame(std::uint32_t canId, bool isExtended, std::uint8_t dlc,
                      std::vector<DecodeSignal> signals = {})
{
    DecodeFrame frame;
    frame.name = "Frame";
    frame.canId = canId;
    frame.isExtended = isExtended;
    frame.dlc = dlc;
    frame.signals = std::move(signals);
    return frame;
}

// Sets the flag together with the number, because 0 is itself a usable PGN and cannot stand for
// "none". The number is taken as given and not derived from the identifier.
DecodeFrame WithPgn(DecodeFrame frame, std::uint32_t pgn)
{
    frame.hasPgn = true;
    frame.pgn = pgn;
    return frame;
}

// Returns the message of a rejected selection, or a null string when decoding went through. The
// decoded result is dropped, so a caller that needs it decodes again. Only std::invalid_argument
// is caught; another exception would escape into the test.
QString ErrorOf(const DecodeDatabase& database, const RawCanFrame& frame,
                const std::vector<SignalKey>& selection)
{
    try
    {
        DbcDecoder().Decode(database, frame, selection);
    }
    catch (const std::invalid_argument& error)
    {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// The bit numbering written out bit by bit, independent of the decoder's window reads.
std::optional<std::uint64_t> ReferenceBits(const std::vector<std::uint8_t>& data, ByteOrder order,
                                           std::uint32_t startBit, std::uint32_t length)
{
    std::uint64_t value = 0;
    // Intel signals grow upwards from the least significant bit of the start position. Bytes 12 34
    // with start 0 and length 16 give 0x3412, which is 13330.
    if (order == ByteOrder::Intel)
    {
        for (std::uint32_t i = 0; i < length; ++i)
        {
            const std::uint64_t position = std::uint64_t{startBit} + i;
            // Checked for each bit, so a signal that begins inside the payload but ends beyond it
            // yields no value at all instead of a partial one.
            if (position / 8 >= data.size())
            {
                return std::nullopt;
            }
            value |= std::uint64_t{(data[position / 8] >> (position % 8)) & 1u} << i;
        }
        return value;
    }
    // Renumbers the start bit so that positions run from the top bit of byte 0 downwards and
    // onwards without jumps. Start 7 becomes 0, start 0 becomes 7, start 15 becomes 8 and start 12
    // becomes 11.
    const std::uint64_t coordinate = (startBit / 8) * 8 + 7 - (startBit % 8);
    for (std::uint32_t k = 0; k < length; ++k)
    {
        const std::uint64_t position = coordinate + k;
        if (position / 8 >= data.size())
        {
            return std::nullopt;
        }
        // The most significant bit comes first, so earlier bits move up as later ones arrive. For
        // byte AC with start 5 and length 4, the positions 2 to 5 hold 1, 0, 1, 1, which makes 11.
        value = (value << 1) | ((data[position / 8] >> (7 - position % 8)) & 1u);
    }
    return value;
}

// Turns the collected bits into the raw value the decoder should report. The integer type returned
// matters as well as the number, since signed and unsigned raw values are told apart in the
// results ("s2" against "u2").
RawSignalValue ReferenceRaw(std::uint64_t bits, std::uint32_t length, ValueType type)
{
    if (type == ValueType::Unsigned)
    {
        return bits;
    }
    // The top bit of the signal is its sign. The length must be at least 1, or the shift count
    // would wrap around.
    const bool negative = ((bits >> (length - 1)) & 1u) != 0;
    // Fills the bits above the signal with ones for a negative value: length 4 with bits 1110
    // becomes -2. At length 64 there is nothing to fill, and shifting a 64-bit number by 64 would
    // be undefined, hence the condition.
    return static_cast<std::int64_t>(negative && length < 64 ? bits | (kAllOnes << length) : bits);
}

// Byte i takes bits 8*i and up, so 0x3412 becomes 12 34 followed by six zero bytes. An Intel
// signal at start 0 reads the value back.
std::vector<std::uint8_t> LittleEndianBytes(std::uint64_t value)
{
    std::vector<std::uint8_t> bytes(8);
    for (std::size_t i = 0; i < 8; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

// The highest byte goes first, so 0x1234 becomes six zero bytes and then 12 34. A 64-bit Motorola
// signal at start 7 reads the value back.
std::vector<std::uint8_t> BigEndianBytes(std::uint64_t value)
{
    std::vector<std::uint8_t> bytes(8);
    for (std::size_t i = 0; i < 8; ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    }
    return bytes;
}

// Writes the bytes as pairs of hex digits separated by spaces, the same form as the handwritten
// payloads in the tables. QByteArray copies the bytes, so the argument may be a temporary.
QByteArray Hex(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()))
        .toHex(' ');
}

// Selection entries: "A" names (17, standard) "A"; "18/A" frame 18; "17x/A" the extended 17.
std::vector<SignalKey> ParseSelection(const QStringList& entries)
{
    std::vector<SignalKey> keys;
    for (const QString& entry : entries)
    {
        // An entry without a slash keeps this default, the standard frame 17 that checksSelections
        // receives.
        FrameKey frame(17, false);
        QString name = entry;
        if (const qsizetype slash = entry.indexOf('/'); slash >= 0)
        {
            QString id = entry.left(slash);
            // The marker has to be cut off before the number is read, since toUInt returns 0 for
            // text that is not a plain number. "17x/A" thus becomes identifier 17, extended,
            // signal "A".
            frame.isExtended = id.endsWith('x');
            if (frame.isExtended)
            {
                id.chop(1);
            }
            frame.canId = id.toUInt();
            name = entry.mid(slash + 1);
        }
        // Keys are added in the order of the entries, and repeated entries stay repeated, because
        // both order and duplicates are under test.
        keys.emplace_back(frame, name.toStdString());
    }
    return keys;
}

// "First" and "Second" are branches of one selector, "Common" is unconditional.
DecodeDatabase MultiplexedDatabase()
{
    // Byte 1 read as signed and doubled: FF is raw -1 and physical -2.
    DecodeSignal first =
        AsBranch(MakeSignal("First", ByteOrder::Intel, 8, 8, ValueType::Signed, 2.0), 1);
    // The description belongs to the raw value -1, not to the scaled -2, so it shows that the
    // lookup uses the raw reading.
    first.valueDescriptions[RawSignalValue{std::int64_t{-1}}] = "Negative";
    // "First" and "Second" both read byte 1, in different byte orders, so only the selector in
    // byte 0 decides which one counts. "Mode" stands last and is scaled by 10 plus 3, so a decoder
    // that needed the selector first, or compared its physical value (13 for raw 1), would pick
    // the wrong branch.
    return DecodeDatabase({MakeFrame(
        0x200, false, 3,
        {first, AsBranch(MakeSignal("Second", ByteOrder::Motorola, 15, 8), 2),
         MakeSignal("Common", ByteOrder::Intel, 16, 8),
         AsSelector(MakeSignal("Mode", ByteOrder::Intel, 0, 8, ValueType::Unsigned, 10.0, 3.0))})});
}

// The frame length and the layout of its one signal "Value".
struct ValueLayout
{
    // Defaults let a table row name only what matters to it. The order of the members must stay as
    // it is, because the rows use designated initializers, which C++ requires in declaration
    // order.
    int dlc = 8;
    // Held as int, like the table column, and cast back to ByteOrder in the test.
    int byteOrder = 0;
    uint startBit = 0;
    uint length = 0;
    bool isSigned = false;
    double factor = 1;
    double offset = 0;
};

// Signal "Scaled" reads raw 2: its scaling, the physical value, its status, the frame's
// status and the description found.
struct PhysicalRow
{
    double factor = 1;
    double offset = 0;
    double physical = 0;
    QString status{};
    QString frameStatus{};
    // Stays null for rows whose conversion fails, which means that no description may be offered
    // for them.
    QString description{};
};

// Frame 17 with signals "First" and "Second" or none, received with `bytes` bytes of 0x2A.
struct PayloadRow
{
    int dlc = 0;
    int byteOrder = 0;
    bool withSignals = false;
    int bytes = 0;
    QString frameStatus{};
    QStringList signals{};
};

// Writes one table row from a PayloadRow. The order and types of the fields must match the columns
// added in followsPayloadLength_data, since Qt Test pairs them by position.
QTestData& operator<<(QTestData& data, const PayloadRow& row)
{
    return data << row.dlc << row.byteOrder << row.withSignals << row.bytes << row.frameStatus
                << row.signals;
}

} // namespace

// Each row holds one signal layout, a payload in hex and the expected text of status, raw value
// and physical value. The expected numbers were fixed by hand or follow from arithmetic on known
// values, not from the decoder.
void DecoderChecks::extractsHandComputedValues_data()
{
    // Columns must exist before the first row, and the row lambda below streams its values in
    // exactly this order.
    QTest::addColumn<int>("dlc");
    QTest::addColumn<int>("byteOrder");
    QTest::addColumn<uint>("startBit");
    QTest::addColumn<uint>("length");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("frameStatus");

    const int intel = static_cast<int>(ByteOrder::Intel);
    const int motorola = static_cast<int>(ByteOrder::Motorola);
    // The signal and the frame have separate expectations: a signal can be Valid while the frame
    // is InsufficientPayload, because the frame is measured against its full declared length.
    const auto row = [](const char* name, const ValueLayout& layout, const QByteArray& payload,
                        const QString& expected, const QString& frameStatus)
    {
        QTest::newRow(name) << layout.dlc << layout.byteOrder << layout.startBit << layout.length
                            << layout.isSigned << layout.factor << layout.offset << payload
                            << expected << frameStatus;
    };

    // Eight-byte frame, received short or complete.
    row("motorola 7|16", {.dlc = 8, .byteOrder = motorola, .startBit = 7, .length = 16}, "12 34",
        "Valid u4660 4660", "InsufficientPayload");
    // AC is 1010 1100; bits 5 down to 2 are 1011, which is 11.
    row("motorola 5|4 inside one byte",
        {.dlc = 8, .byteOrder = motorola, .startBit = 5, .length = 4}, "AC", "Valid u11 11",
        "InsufficientPayload");
    // Takes the low half of AB and then the whole of CD, giving 0xBCD, which is 3021.
    row("motorola 3|12 across bytes",
        {.dlc = 8, .byteOrder = motorola, .startBit = 3, .length = 12}, "AB CD", "Valid u3021 3021",
        "InsufficientPayload");
    // The lowest bit of byte 0 is followed by the highest bit of byte 1. Both are set, so the
    // result is 3.
    row("motorola 0|2 across bytes", {.dlc = 8, .byteOrder = motorola, .startBit = 0, .length = 2},
        "01 80", "Valid u3 3", "InsufficientPayload");
    // Start 15 is the top bit of byte 1, so the FF in front must not show up in the value.
    row("motorola 15|16 skips byte 0",
        {.dlc = 8, .byteOrder = motorola, .startBit = 15, .length = 16}, "FF 12 34",
        "Valid u4660 4660", "InsufficientPayload");
    // FF FE is -2 in 16 bits, and -2 * 0.5 + 10 is 9.
    row("motorola signed scaled",
        {.dlc = 8,
         .byteOrder = motorola,
         .startBit = 7,
         .length = 16,
         .isSigned = true,
         .factor = 0.5,
         .offset = 10},
        "FF FE", "Valid s-2 9", "InsufficientPayload");
    // All eight declared bytes are present, so here the frame is Valid too.
    row("motorola 64 bits", {.dlc = 8, .byteOrder = motorola, .startBit = 7, .length = 64},
        "00 00 00 00 00 00 12 34", "Valid u4660 4660", "Valid");
    row("motorola 64 bits, 2^62", {.dlc = 8, .byteOrder = motorola, .startBit = 7, .length = 64},
        "40 00 00 00 00 00 00 00", "Valid u4611686018427387904 4611686018427387904", "Valid");
    // Half of the signal is there, yet the result carries no number: the expected text is the
    // status alone.
    row("motorola missing byte", {.dlc = 8, .byteOrder = motorola, .startBit = 7, .length = 16},
        "12", "InsufficientPayload", "InsufficientPayload");
    row("motorola empty payload", {.dlc = 8, .byteOrder = motorola, .startBit = 7, .length = 8}, "",
        "InsufficientPayload", "InsufficientPayload");
    // The same bytes as in the first row, read in the other order: 0x3412 is 13330.
    row("intel 0|16", {.dlc = 8, .byteOrder = intel, .startBit = 0, .length = 16}, "12 34",
        "Valid u13330 13330", "InsufficientPayload");
    row("intel signed scaled",
        {.dlc = 8,
         .byteOrder = intel,
         .startBit = 0,
         .length = 16,
         .isSigned = true,
         .factor = 0.5,
         .offset = 10},
        "FE FF", "Valid s-2 9", "InsufficientPayload");
    row("intel missing byte", {.dlc = 8, .byteOrder = intel, .startBit = 0, .length = 16}, "12",
        "InsufficientPayload", "InsufficientPayload");
    // A sixteen-byte frame with one byte received. The missing upper half of the signal must be
    // reported and not read as zero.
    row("intel 16 bits over one byte of sixteen",
        {.dlc = 16, .byteOrder = intel, .startBit = 0, .length = 16}, "FF", "InsufficientPayload",
        "InsufficientPayload");

    // Sixteen-byte frame over a cut of A5 3C 81 7E 12 D4 69 B0 5A C3.
    const QByteArray pattern = "A5 3C 81 7E 12 D4 69 B0 5A C3";
    // A byte takes three characters with its space, and the last space is dropped: cut(2) keeps
    // five characters, "A5 3C". At least one byte must be asked for.
    const auto cut = [&pattern](int bytes)
    {
        return pattern.left(bytes * 3 - 1);
    };
    // Fits rows with factor 1 and offset 0 only. The physical value is the raw value turned into a
    // double, which rounds numbers too large for its 53 bits of precision.
    const auto Valid = [](std::uint64_t raw)
    {
        return "Valid u" + QString::number(raw) + " " + Number(static_cast<double>(raw));
    };
    row("pattern intel 0|16", {.dlc = 16, .byteOrder = intel, .startBit = 0, .length = 16}, cut(2),
        "Valid u15525 15525", "InsufficientPayload");
    // 0x3CA5 shifted right by 3 leaves 1940, which already fits into 12 bits.
    row("pattern intel 3|12", {.dlc = 16, .byteOrder = intel, .startBit = 3, .length = 12}, cut(2),
        "Valid u1940 1940", "InsufficientPayload");
    row("pattern intel 0|64", {.dlc = 16, .byteOrder = intel, .startBit = 0, .length = 64}, cut(8),
        Valid(0xB069D4127E813CA5ull), "InsufficientPayload");
    // Bits 15 to 78 touch bytes 1 to 9. A 64-bit signal that starts off a byte boundary needs nine
    // bytes, more than one 64-bit word can hold, so the decoder must join two reads.
    row("pattern intel 15|64 over nine bytes",
        {.dlc = 16, .byteOrder = intel, .startBit = 15, .length = 64}, cut(10),
        Valid(0x86B560D3A824FD02ull), "InsufficientPayload");
    row("pattern motorola 7|16", {.dlc = 16, .byteOrder = motorola, .startBit = 7, .length = 16},
        cut(2), "Valid u42300 42300", "InsufficientPayload");
    // The last bit of A5 is 1 and the top seven bits of 3C are 0011110; together 10011110 is 158.
    row("pattern motorola 0|8", {.dlc = 16, .byteOrder = motorola, .startBit = 0, .length = 8},
        cut(2), "Valid u158 158", "InsufficientPayload");
    row("pattern motorola 3|12", {.dlc = 16, .byteOrder = motorola, .startBit = 3, .length = 12},
        cut(2), "Valid u1340 1340", "InsufficientPayload");
    // Five bits from 3C (11100) and five from 81 (10000) give 1110010000, which is 912.
    row("pattern motorola 12|10", {.dlc = 16, .byteOrder = motorola, .startBit = 12, .length = 10},
        cut(3), "Valid u912 912", "InsufficientPayload");
    // Begins at the last bit of byte 0 and ends in byte 8, so it also spans nine bytes, this time
    // in Motorola order.
    row("pattern motorola 0|64 over nine bytes",
        {.dlc = 16, .byteOrder = motorola, .startBit = 0, .length = 64}, cut(9),
        Valid(0x9E40BF096A34D82Dull), "InsufficientPayload");
    row("pattern motorola 15|64", {.dlc = 16, .byteOrder = motorola, .startBit = 15, .length = 64},
        cut(9), Valid(0x3C817E12D469B05Aull), "InsufficientPayload");
    row("pattern motorola 8|64 over nine bytes",
        {.dlc = 16, .byteOrder = motorola, .startBit = 8, .length = 64}, cut(10),
        Valid(0x40BF096A34D82D61ull), "InsufficientPayload");

    // 64-bit values at the limits of both value types, factor 0.5 and offset 10.
    struct Limit
    {
        // The same bit pattern is expected once as unsigned and once as signed; both texts hold
        // the raw value and then the physical one.
        const char* name;
        std::uint64_t bits;
        const char* asUnsigned;
        const char* asSigned;
    };
    // The raw value must stay exact to the last digit while the physical value is rounded. Near
    // 2^62 neighbouring doubles are 1024 apart, so the offset of 10 vanishes: 7FFF.. gives
    // 4611686018427387904. For all ones read as signed, -1 * 0.5 + 10 is 9.5.
    const Limit limits[] = {
        {"0", 0, "u0 10", "s0 10"},
        {"7FFF..", 0x7FFFFFFFFFFFFFFFull, "u9223372036854775807 4611686018427387904",
         "s9223372036854775807 4611686018427387904"},
        {"8000..", 0x8000000000000000ull, "u9223372036854775808 4611686018427387904",
         "s-9223372036854775808 -4611686018427387904"},
        {"8000..01", 0x8000000000000001ull, "u9223372036854775809 4611686018427387904",
         "s-9223372036854775807 -4611686018427387904"},
        {"FFFF..", kAllOnes, "u18446744073709551615 9223372036854775808", "s-1 9.5"},
    };
    for (const Limit& limit : limits)
    {
        for (const bool isSigned : {false, true})
        {
            const QString expected =
                QString("Valid ") + (isSigned ? limit.asSigned : limit.asUnsigned);
            const QByteArray suffix = QByteArray(" ") + limit.name + (isSigned ? " signed" : "");
            // The joined name is a temporary that lives until the end of this statement, long
            // enough for the row to be created from its pointer.
            row(("intel 64-bit" + suffix).constData(),
                {.dlc = 8,
                 .byteOrder = intel,
                 .startBit = 0,
                 .length = 64,
                 .isSigned = isSigned,
                 .factor = 0.5,
                 .offset = 10},
                Hex(LittleEndianBytes(limit.bits)), expected, "Valid");
            // Same value and same expectation as the Intel row; only the byte order of the payload
            // and the start bit change.
            row(("motorola 64-bit" + suffix).constData(),
                {.dlc = 8,
                 .byteOrder = motorola,
                 .startBit = 7,
                 .length = 64,
                 .isSigned = isSigned,
                 .factor = 0.5,
                 .offset = 10},
                Hex(BigEndianBytes(limit.bits)), expected, "Valid");
        }
    }

    // Signed values at the edges of their length, sixteen-byte frame read from eight.
    struct Sample
    {
        uint length;
        qint64 value;
        QByteArray intelPayload;
        QByteArray motorolaPayload;
    };
    // Intel payloads hold the value at the low end and Motorola payloads at the high end. For 7
    // bits, -64 is 1000000: 40 in Intel order, and 80 in Motorola order, where one unused bit
    // follows it.
    const Sample samples[] = {
        {1, -1, "01 00 00 00 00 00 00 00", "80 00 00 00 00 00 00 00"},
        {2, 1, "01 00 00 00 00 00 00 00", "40 00 00 00 00 00 00 00"},
        {7, -64, "40 00 00 00 00 00 00 00", "80 00 00 00 00 00 00 00"},
        {7, 63, "3F 00 00 00 00 00 00 00", "7E 00 00 00 00 00 00 00"},
        {8, -128, "80 00 00 00 00 00 00 00", "80 00 00 00 00 00 00 00"},
        {31, -1, "FF FF FF 7F 00 00 00 00", "FF FF FF FE 00 00 00 00"},
        {32, 2147483647, "FF FF FF 7F 00 00 00 00", "7F FF FF FF 00 00 00 00"},
        {63, -4611686018427387904LL, "00 00 00 00 00 00 00 40", "80 00 00 00 00 00 00 00"},
        {63, 4611686018427387903LL, "FF FF FF FF FF FF FF 3F", "7F FF FF FF FF FF FF FE"},
    };
    for (const Sample& sample : samples)
    {
        // Without factor and offset the physical value is the signed raw value as a double. The
        // frame stays InsufficientPayload because only eight of its sixteen bytes are sent.
        const QString expected = "Valid s" + QString::number(sample.value) + " " +
                                 Number(static_cast<double>(sample.value));
        const QByteArray suffix =
            " signed " + QByteArray::number(sample.length) + " " + QByteArray::number(sample.value);
        row(("intel" + suffix).constData(),
            {.dlc = 16,
             .byteOrder = intel,
             .startBit = 0,
             .length = sample.length,
             .isSigned = true},
            sample.intelPayload, expected, "InsufficientPayload");
        row(("motorola" + suffix).constData(),
            {.dlc = 16,
             .byteOrder = motorola,
             .startBit = 7,
             .length = sample.length,
             .isSigned = true},
            sample.motorolaPayload, expected, "InsufficientPayload");
    }
    // Stops at 63 because the mask below would need a shift by 64, which is undefined. Full 64-bit
    // values are covered by the limits above.
    for (const uint length : {1u, 2u, 7u, 8u, 31u, 32u, 63u})
    {
        const std::uint64_t mask = (std::uint64_t{1} << length) - 1;
        const qint64 half = qint64{1} << (length - 1);
        // Zero, minus one, and the smallest and largest value that fit the length. For length 7,
        // half is 64 and the limits are -64 and 63.
        for (const qint64 value : {qint64{0}, qint64{-1}, -half, half - 1})
        {
            // Cuts the two's complement form down to the signal's own bits: -64 in 7 bits becomes
            // 0x40. The decoder must restore the sign from that.
            const std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
            const QString expected =
                "Valid s" + QString::number(value) + " " + Number(static_cast<double>(value));
            const QByteArray suffix =
                " edge " + QByteArray::number(length) + " " + QByteArray::number(value);
            row(("intel" + suffix).constData(),
                {.dlc = 16, .byteOrder = intel, .startBit = 0, .length = length, .isSigned = true},
                Hex(LittleEndianBytes(bits)), expected, "InsufficientPayload");
            // The shift moves the signal's top bit to the top of byte 0, where Motorola start 7
            // begins to read. For length 7, 0x40 shifted by 57 gives a first byte of 80. Lengths 1
            // to 63 keep the shift count below 64.
            row(("motorola" + suffix).constData(),
                {.dlc = 16,
                 .byteOrder = motorola,
                 .startBit = 7,
                 .length = length,
                 .isSigned = true},
                Hex(BigEndianBytes(bits << (64 - length))), expected, "InsufficientPayload");
        }
    }

    // The declared range is never applied.
    row("range: factor 0",
        {.dlc = 16, .byteOrder = intel, .startBit = 0, .length = 8, .factor = 0, .offset = 7}, "0A",
        "Valid u10 7", "InsufficientPayload");
    // 10 * -2 + 5 is -15, below the minimum of 0 that the test sets.
    row("range: negative factor",
        {.dlc = 16, .byteOrder = intel, .startBit = 0, .length = 8, .factor = -2, .offset = 5},
        "0A", "Valid u10 -15", "InsufficientPayload");
    row("range: above maximum",
        {.dlc = 16, .byteOrder = intel, .startBit = 0, .length = 8, .factor = 2, .offset = 3}, "0A",
        "Valid u10 23", "InsufficientPayload");
}

// Decodes one payload with a one-signal frame and checks both the numbers and the pointers in the
// result. The fetched names and types must match the columns of the _data method.
void DecoderChecks::extractsHandComputedValues()
{
    QFETCH(int, dlc);
    QFETCH(int, byteOrder);
    QFETCH(uint, startBit);
    QFETCH(uint, length);
    QFETCH(bool, isSigned);
    QFETCH(double, factor);
    QFETCH(double, offset);
    QFETCH(QByteArray, payload);
    QFETCH(QString, expected);
    QFETCH(QString, frameStatus);

    DecodeSignal signal =
        MakeSignal("Value", static_cast<ByteOrder>(byteOrder), startBit, length,
                   isSigned ? ValueType::Signed : ValueType::Unsigned, factor, offset);
    // A narrow range of 0 to 1 is declared for all rows. Most expected values lie outside it and
    // still have to come out as Valid and unclamped.
    signal.minimum = 0;
    signal.maximum = 1;
    const DecodeDatabase database(
        {MakeFrame(291, false, static_cast<std::uint8_t>(dlc), {signal})});

    const DecodedFrameValue decoded = DbcDecoder().Decode(database, Raw(291, false, payload));

    QVERIFY(decoded.valid);
    QCOMPARE(StatusName(decoded.status), frameStatus);
    // Compares addresses, not contents: the result must point at the frame inside the database and
    // not at a copy of it.
    QCOMPARE(decoded.definition.get(), &database.GetFrames()[0]);
    QCOMPARE(Describe(decoded), QStringList{"Value " + expected});
    QCOMPARE(decoded.signals[0].definition.get(), &database.GetFrames()[0].signals[0]);
    // Covers the rows with missing bytes. A signal that could not be read must hold plain zeros
    // and no description, not leftovers of a partial read.
    if (!decoded.signals[0].valid)
    {
        QCOMPARE(RawText(decoded.signals[0].rawValue), QString("u0"));
        QCOMPARE(decoded.signals[0].physicalValue, 0.0);
        QCOMPARE(decoded.signals[0].GetValueDescription(), nullptr);
    }
}

// Compares the decoder with ReferenceBits and ReferenceRaw for all layouts that fit sixteen bytes,
// in both byte orders and both value types. This catches errors at byte and word borders that the
// handwritten rows might miss.
void DecoderChecks::matchesBitByBitReference()
{
    struct Layout
    {
        ByteOrder order;
        ValueType type;
        std::uint32_t startBit;
        std::uint32_t length;
    };
    // Both lists grow together: layouts[i] describes the signal in frames[i], and i is also that
    // frame's identifier. An entry added to one only would make the comparison use the wrong
    // layout.
    std::vector<Layout> layouts;
    std::vector<DecodeFrame> frames;
    for (const ByteOrder order : {ByteOrder::Intel, ByteOrder::Motorola})
    {
        for (const ValueType type : {ValueType::Unsigned, ValueType::Signed})
        {
            for (std::uint32_t start = 0; start < 128; ++start)
            {
                for (std::uint32_t length = 1; length <= 64; ++length)
                {
                    // Skips layouts that run past the sixteen bytes, so the database holds valid
                    // signals only.
                    if (!IsValidSignalLayout(start, length, order == ByteOrder::Intel, 16))
                    {
                        continue;
                    }
                    layouts.push_back({order, type, start, length});
                    // The current count becomes the identifier. The frames are extended because
                    // the count grows past the 2048 values of an 11-bit identifier.
                    frames.push_back(MakeFrame(static_cast<std::uint32_t>(frames.size()), true, 16,
                                               {MakeSignal("Value", order, start, length, type)}));
                }
            }
        }
    }
    const DecodeDatabase database(frames);

    // Each layout is read from the fewest bytes that hold it, one byte fewer, exactly the
    // declared sixteen bytes and one byte more.
    std::vector<std::vector<std::uint8_t>> patterns = {
        std::vector<std::uint8_t>(17, 0x00),
        std::vector<std::uint8_t>(17, 0xFF),
        Bytes("A5 3C 81 7E 12 D4 69 B0 5A C3 0F F0 33 CC 55 AA 99"),
    };
    std::vector<std::uint8_t> noise(17);
    // The fixed start value makes the bytes the same in every run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : noise)
    {
        // Unsigned arithmetic wraps around by definition, which this generator relies on. The top
        // byte is taken because the low bits of such a sequence repeat after a short cycle.
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    patterns.push_back(noise);

    const DbcDecoder decoder;
    for (std::size_t i = 0; i < layouts.size(); ++i)
    {
        const Layout& layout = layouts[i];
        // Position of the signal's last bit, counted in reading order; divided by 8 it is the
        // index of the last byte needed. Motorola start 12 with length 10 ends at 11 + 9 = 20, in
        // byte 2, so three bytes hold it and two do not.
        const std::uint64_t last =
            SignalStartCoordinate(layout.startBit, layout.order == ByteOrder::Intel) +
            layout.length - 1;
        for (const std::vector<std::uint8_t>& pattern : patterns)
        {
            for (const std::size_t size : {std::size_t(last / 8 + 1), std::size_t(last / 8),
                                           std::size_t(16), std::size_t(17)})
            {
                // No size exceeds 17, the length of the patterns. For a signal that lies within
                // byte 0 the shorter size is 0, which also tests an empty payload.
                const std::vector<std::uint8_t> payload(pattern.begin(), pattern.begin() + size);
                const std::optional<std::uint64_t> bits =
                    ReferenceBits(payload, layout.order, layout.startBit, layout.length);
                const DecodedFrameValue decoded = decoder.Decode(
                    database, RawCanFrame{static_cast<std::uint32_t>(i), true, payload});
                const DecodedSignalValue& value = decoded.signals.at(0);
                // When the reference finds all bits, status, number and signedness must agree.
                // When it runs out of bytes, only the status is compared.
                const bool matches =
                    bits ? value.status == SignalDecodeStatus::Valid &&
                               value.rawValue == ReferenceRaw(*bits, layout.length, layout.type)
                         : value.status == SignalDecodeStatus::InsufficientPayload;
                if (!matches)
                {
                    // The text is built for a mismatch only, and it names the layout and payload
                    // so that the case can be rebuilt by hand. QFAIL leaves the function, so the
                    // first mismatch ends the test.
                    const QString text =
                        QString("%1 %2 start %3 length %4 payload %5: got %6, expected %7")
                            .arg(layout.order == ByteOrder::Intel ? "Intel" : "Motorola")
                            .arg(layout.type == ValueType::Signed ? "signed" : "unsigned")
                            .arg(layout.startBit)
                            .arg(layout.length)
                            .arg(QString::fromLatin1(Hex(payload)))
                            .arg(Describe(value))
                            .arg(bits ? RawText(ReferenceRaw(*bits, layout.length, layout.type))
                                      : QString("InsufficientPayload"));
                    QFAIL(qPrintable(text));
                }
            }
        }
    }
}

void DecoderChecks::followsPayloadLength_data()
{
    QTest::addColumn<int>("dlc");
    QTest::addColumn<int>("byteOrder");
    QTest::addColumn<bool>("withSignals");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("frameStatus");
    QTest::addColumn<QStringList>("signals");

    const QString missing = "InsufficientPayload";
    // Indexed by the number of bytes received, 0 to 4. The two signals fill bytes 0 and 1 of a
    // three-byte frame, so from two bytes on both are readable.
    const QStringList expected[] = {
        {"First " + missing, "Second " + missing},
        {"First Valid u42 42", "Second " + missing},
        {"First Valid u42 42", "Second Valid u42 42"},
        {"First Valid u42 42", "Second Valid u42 42"},
        {"First Valid u42 42", "Second Valid u42 42"},
    };
    for (const ByteOrder order : {ByteOrder::Intel, ByteOrder::Motorola})
    {
        const char* orderName = order == ByteOrder::Intel ? "intel" : "motorola";
        for (int bytes = 0; bytes <= 4; ++bytes)
        {
            // Measured against the declared length of 3, not against the signals: with two bytes
            // both signals are Valid but the frame is not. A fourth byte does no harm.
            const QString status = bytes < 3 ? missing : QString("Valid");
            // Without signals the frame status must come out the same, which shows that it does
            // not depend on signal results.
            for (const bool withSignals : {true, false})
            {
                QTest::addRow("%s, %d bytes%s", orderName, bytes, withSignals ? "" : ", no signals")
                    << PayloadRow{.dlc = 3,
                                  .byteOrder = static_cast<int>(order),
                                  .withSignals = withSignals,
                                  .bytes = bytes,
                                  .frameStatus = status,
                                  .signals = withSignals ? expected[bytes] : QStringList()};
            }
        }
    }
    // A frame with a declared length of 0 is complete with no bytes at all. The byte order has no
    // effect here, since no signal is built.
    QTest::newRow("dlc 0, empty payload") << PayloadRow{
        .dlc = 0, .byteOrder = 0, .withSignals = false, .bytes = 0, .frameStatus = "Valid"};
    QTest::newRow("dlc 0, one byte") << PayloadRow{
        .dlc = 0, .byteOrder = 0, .withSignals = false, .bytes = 1, .frameStatus = "Valid"};
}

void DecoderChecks::followsPayloadLength()
{
    QFETCH(int, dlc);
    QFETCH(int, byteOrder);
    QFETCH(bool, withSignals);
    QFETCH(int, bytes);
    QFETCH(QString, frameStatus);
    QFETCH(QStringList, signals);

    const ByteOrder order = static_cast<ByteOrder>(byteOrder);
    const bool intel = order == ByteOrder::Intel;
    DecodeFrame frame = MakeFrame(17, false, static_cast<std::uint8_t>(dlc));
    if (withSignals)
    {
        // Start bits differ because Intel counts from the lowest bit of a byte and Motorola from
        // the highest. In both orders "First" is byte 0 and "Second" is byte 1.
        frame.signals = {MakeSignal("First", order, intel ? 0 : 7, 8),
                         MakeSignal("Second", order, intel ? 8 : 15, 8)};
    }
    const DecodeDatabase database({frame});

    // All bytes are 0x2A, which is 42, so the expected texts are the same for both byte orders.
    const DecodedFrameValue decoded = DbcDecoder().Decode(
        database,
        RawCanFrame{17, false, std::vector<std::uint8_t>(static_cast<std::size_t>(bytes), 0x2A)});

    QVERIFY(decoded.valid);
    QCOMPARE(StatusName(decoded.status), frameStatus);
    QCOMPARE(decoded.definition.get(), &database.GetFrames()[0]);
    QCOMPARE(Describe(decoded), signals);
}

// All rows use raw value 2 and vary the scaling around the limits of a double, once for each value
// type.
void DecoderChecks::convertsPhysicalValues_data()
{
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("physical");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("frameStatus");
    QTest::addColumn<QString>("description");

    const double infinity = std::numeric_limits<double>::infinity();
    for (const bool isSigned : {false, true})
    {
        const char* type = isSigned ? "signed" : "unsigned";
        const auto row = [isSigned, type](const char* name, const PhysicalRow& r)
        {
            QTest::addRow("%s: %s", type, name) << isSigned << r.factor << r.offset << r.physical
                                                << r.status << r.frameStatus << r.description;
        };
        // 2 times the largest double is infinity, which has to be reported as a failed conversion.
        // The infinity itself is still kept as the physical value.
        row("product overflows", {.factor = kMax,
                                  .offset = 0.0,
                                  .physical = infinity,
                                  .status = "PhysicalConversionFailed",
                                  .frameStatus = "SignalErrors"});
        // The product 2 * (kMax / 2) is still finite, and only adding the offset overflows. This
        // shows that the final sum is checked as well.
        row("sum overflows", {.factor = kMax / 2,
                              .offset = kMax,
                              .physical = infinity,
                              .status = "PhysicalConversionFailed",
                              .frameStatus = "SignalErrors"});
        row("negative overflow", {.factor = -kMax,
                                  .offset = 0.0,
                                  .physical = -infinity,
                                  .status = "PhysicalConversionFailed",
                                  .frameStatus = "SignalErrors"});
        // Halving and doubling change only the exponent, so the result is exactly kMax: the
        // largest value that must still pass.
        row("largest finite", {.factor = kMax / 2,
                               .offset = 0.0,
                               .physical = kMax,
                               .status = "Valid",
                               .frameStatus = "Valid",
                               .description = "Two"});
        // 2 * 0 + 42 is 42. The raw value and its description survive even though the factor wipes
        // out the reading.
        row("factor 0", {.factor = 0.0,
                         .offset = 42.0,
                         .physical = 42.0,
                         .status = "Valid",
                         .frameStatus = "Valid",
                         .description = "Two"});
    }
}

// Puts the signal under test beside a healthy one in a single byte, to show that a failed
// conversion stays with its own signal.
void DecoderChecks::convertsPhysicalValues()
{
    QFETCH(bool, isSigned);
    QFETCH(double, factor);
    QFETCH(double, offset);
    QFETCH(double, physical);
    QFETCH(QString, status);
    QFETCH(QString, frameStatus);
    QFETCH(QString, description);

    const ValueType type = isSigned ? ValueType::Signed : ValueType::Unsigned;
    DecodeSignal scaled = MakeSignal("Scaled", ByteOrder::Intel, 0, 4, type, factor, offset);
    // The key is an unsigned 2, yet the signed rows expect "Two" as well, so the description must
    // also be found for a signed raw value of 2.
    scaled.valueDescriptions[RawSignalValue{std::uint64_t{2}}] = "Two";
    DecodeSignal good = MakeSignal("Good", ByteOrder::Intel, 4, 4, type);
    good.valueDescriptions = scaled.valueDescriptions;
    const DecodeDatabase database({MakeFrame(0, false, 1, {scaled, good})});

    // The byte 32 holds 2 in its low half, for "Scaled", and 3 in its high half, for "Good".
    const DecodedFrameValue decoded = DbcDecoder().Decode(database, Raw(0, false, "32"));

    QVERIFY(decoded.valid);
    QCOMPARE(StatusName(decoded.status), frameStatus);
    QCOMPARE(decoded.signals.size(), std::size_t(2));
    const DecodedSignalValue& value = decoded.signals[0];
    QCOMPARE(StatusName(value.status), status);
    QCOMPARE(value.valid, status == "Valid");
    QCOMPARE(RawText(value.rawValue), QString(isSigned ? "s2" : "u2"));
    // An exact comparison, which also holds for two infinities of the same sign. The number is
    // printed on failure because QVERIFY2 alone would not show it.
    QVERIFY2(value.physicalValue == physical, qPrintable(QString::number(value.physicalValue)));
    const std::string* text = value.GetValueDescription();
    // For a failed conversion the expected text is empty: the raw value 2 has a description, but
    // it must not be offered.
    QCOMPARE(text ? QString::fromStdString(*text) : QString(), description);
    QCOMPARE(Describe(decoded.signals[1]),
             QString(isSigned ? "Good Valid s3 3" : "Good Valid u3 3"));
}

void DecoderChecks::activatesBranchesBySelector_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("frameStatus");
    QTest::addColumn<QStringList>("signals");
    QTest::addColumn<QString>("firstDescription");

    // Selector 1 turns on "First": FF is raw -1, doubled to -2. "Mode" shows 1 * 10 + 3 = 13, and
    // the branch still matches on the raw 1.
    QTest::newRow("selector 1") << QByteArray("01 FF 07") << "Valid"
                                << QStringList{"First Valid s-1 -2", "Second Inactive",
                                               "Common Valid u7 7", "Mode Valid u1 13"}
                                << QString("Negative");
    QTest::newRow("selector 2") << QByteArray("02 FF 07") << "Valid"
                                << QStringList{"First Inactive", "Second Valid u255 255",
                                               "Common Valid u7 7", "Mode Valid u2 23"}
                                << QString();
    // Selector 3 fits no branch. Both branches are Inactive although their byte is missing, so
    // being switched off counts before the lack of data.
    QTest::newRow("no branch, bytes missing")
        << QByteArray("03") << "InsufficientPayload"
        << QStringList{"First Inactive", "Second Inactive", "Common InsufficientPayload",
                       "Mode Valid u3 33"}
        << QString();
    // Here the active branch does need the missing byte, so it reports InsufficientPayload while
    // the other one stays Inactive.
    QTest::newRow("active branch, bytes missing")
        << QByteArray("01") << "InsufficientPayload"
        << QStringList{"First InsufficientPayload", "Second Inactive", "Common InsufficientPayload",
                       "Mode Valid u1 13"}
        << QString();
    // With no selector to read, nobody can tell which branch applies. The branches report
    // SelectorUnavailable, unlike the plain signals, which report their missing bytes.
    QTest::newRow("empty payload")
        << QByteArray() << "InsufficientPayload"
        << QStringList{"First SelectorUnavailable", "Second SelectorUnavailable",
                       "Common InsufficientPayload", "Mode InsufficientPayload"}
        << QString();
    QTest::newRow("no branch, extra byte")
        << QByteArray("04 FF 07 99") << "Valid"
        << QStringList{"First Inactive", "Second Inactive", "Common Valid u7 7", "Mode Valid u4 43"}
        << QString();
}

void DecoderChecks::activatesBranchesBySelector()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, frameStatus);
    QFETCH(QStringList, signals);
    QFETCH(QString, firstDescription);

    const DecodeDatabase database = MultiplexedDatabase();
    const DecodedFrameValue decoded = DbcDecoder().Decode(database, Raw(0x200, false, payload));

    QVERIFY(decoded.valid);
    QCOMPARE(StatusName(decoded.status), frameStatus);
    QCOMPARE(Describe(decoded), signals);
    const std::string* text = decoded.signals[0].GetValueDescription();
    QCOMPARE(text ? QString::fromStdString(*text) : QString(), firstDescription);
    // "Second" has no descriptions, so even when it is active there must be none, in particular
    // not the one of "First".
    QCOMPARE(decoded.signals[1].GetValueDescription(), nullptr);
}

// Shows that a branch depends on the selector's raw bits alone, even when the selector's own
// physical value cannot be computed.
void DecoderChecks::judgesBranchesByRawSelector()
{
    // The selector comes after its branch and its own conversion fails.
    const auto database = [](double selectorFactor)
    {
        return DecodeDatabase(
            {MakeFrame(5, false, 1,
                       {AsBranch(MakeSignal("Branch", ByteOrder::Intel, 2, 6), 2),
                        AsSelector(MakeSignal("Selector", ByteOrder::Intel, 0, 2,
                                              ValueType::Unsigned, selectorFactor))})});
    };
    // AA is 10101010: the low two bits are 2, which activates the branch, and the upper six are
    // 42. The selector itself overflows to infinity. The database is a temporary that is gone
    // after this statement; the result keeps the storage it points to alive.
    const DecodedFrameValue failed = DbcDecoder().Decode(database(kMax), Raw(5, false, "AA"));
    QCOMPARE(StatusName(failed.status), QString("SignalErrors"));
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the comma inside the braces.
    QCOMPARE(Describe(failed),
             (QStringList{"Branch Valid u42 42", "Selector PhysicalConversionFailed u2 inf"}));

    // A8 has 00 in its low two bits, so the branch is off while the selector is Valid with 0.
    const DecodedFrameValue inactive = DbcDecoder().Decode(database(1.0), Raw(5, false, "A8"));
    QCOMPARE(StatusName(inactive.status), QString("Valid"));
    QCOMPARE(Describe(inactive), (QStringList{"Branch Inactive", "Selector Valid u0 0"}));
}

void DecoderChecks::readsSixtyFourBitSelectors()
{
    // With factor 0 and offset 5 the selector's physical value is 5 whatever it reads, so only the
    // raw value can tell the two payloads below apart.
    const DecodeDatabase motorola(
        {MakeFrame(6, false, 9,
                   {AsBranch(MakeSignal("Branch", ByteOrder::Intel, 64, 8), kAllOnes),
                    AsSelector(MakeSignal("Mode", ByteOrder::Motorola, 7, 64, ValueType::Unsigned,
                                          0.0, 5.0))})});
    QCOMPARE(Describe(DbcDecoder().Decode(motorola, Raw(6, false, "FF FF FF FF FF FF FF FF FF"))),
             (QStringList{"Branch Valid u255 255", "Mode Valid u18446744073709551615 5"}));
    // One less than the branch value. Both numbers round to the same double, 2^64, so a comparison
    // made in floating point would wrongly activate the branch.
    QCOMPARE(Describe(DbcDecoder().Decode(motorola, Raw(6, false, "FF FF FF FF FF FF FF FE FF"))),
             (QStringList{"Branch Inactive", "Mode Valid u18446744073709551614 5"}));

    // The same frame handed over directly and built from a parsed model.
    const DecodeFrame direct =
        MakeFrame(0x123, false, 9,
                  {AsSelector(MakeSignal("Value", ByteOrder::Intel, 0, 64)),
                   AsBranch(MakeSignal("First", ByteOrder::Intel, 64, 8), kAllOnes),
                   AsBranch(MakeSignal("Second", ByteOrder::Motorola, 71, 8), 0)});
    // The model gets the same layout as the direct frame. Value type, factor and offset are not
    // copied, so the test relies on the defaults of SignalInfo meaning unsigned, 1 and 0.
    DbcDatabase model;
    FrameInfo& frame = model.frames.emplace_back();
    frame.canId = 0x123;
    frame.dlc = 9;
    for (const DecodeSignal& signal : direct.signals)
    {
        // The reference is used only within this pass of the loop; adding the next signal may move
        // the elements.
        SignalInfo& info = frame.signals.emplace_back();
        info.name = signal.name;
        info.multiplexing = signal.multiplexing;
        info.startBit = signal.startBit;
        info.length = signal.length;
        info.isLittleEndian = signal.byteOrder == ByteOrder::Intel;
    }
    const RawCanFrame received{0x123, false, std::vector<std::uint8_t>(9, 0xFF)};
    // The raw value is 2^64 - 1 exactly, while its physical value is rounded up to 2^64 as a
    // double, which is why the two numbers differ.
    const QStringList expected{"Value Valid u18446744073709551615 18446744073709551616",
                               "First Valid u255 255", "Second Inactive"};
    QCOMPARE(Describe(DbcDecoder().Decode(DecodeDatabase({direct}), received)), expected);
    QCOMPARE(Describe(DbcDecoder().Decode(DbcDecodeBuilder().Build(model), received)), expected);
}

// Lists selections with the error they must raise, or an empty text when they are accepted.
// ParseSelection explains the notation of the entries.
void DecoderChecks::checksSelections_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("error");

    // S0 to S39 are the forty one-bit signals that the test adds to frame 17.
    QStringList many;
    for (int i = 0; i < 40; ++i)
    {
        many << QString("S%1").arg(i);
    }
    const QString other = "Selected signal belongs to another frame: ";
    const QString duplicate = "Duplicate selected signal: ";
    const QString unknown = "Unknown selected signal: ";

    QTest::newRow("list order") << QStringList{"B", "A"} << QString();
    QTest::newRow("empty") << QStringList{} << QString();
    QTest::newRow("another frame") << QStringList{"A", "18/A"} << other + "A";
    // The number is the same, but the extended flag makes it another frame.
    QTest::newRow("other extended flag") << QStringList{"17x/A"} << other + "A";
    QTest::newRow("duplicate") << QStringList{"A", "B", "A"} << duplicate + "A";
    QTest::newRow("unknown") << QStringList{"A", "Missing"} << unknown + "Missing";
    // The first entry already fails as unknown, so the repetition is never reached.
    QTest::newRow("unknown twice") << QStringList{"Missing", "Missing"} << unknown + "Missing";
    QTest::newRow("names are case-sensitive") << QStringList{"a"} << unknown + "a";
    // The keys are judged in list order: "18/B" fails before the repeated "A" and the unknown
    // name. Grouping the checks by kind would report a different error.
    QTest::newRow("first failing key decides")
        << QStringList{"A", "18/B", "A", "Missing"} << other + "B";
    QTest::newRow("duplicate before later unknown")
        << QStringList{"B", "B", "Missing"} << duplicate + "B";
    QTest::newRow("unknown before later duplicate")
        << QStringList{"Missing", "A", "A"} << unknown + "Missing";
    QTest::newRow("long selection") << many << QString();
    // Together with the rows around it, this makes sure that a long list follows the same rules as
    // a short one.
    QTest::newRow("long selection, duplicate") << (many + QStringList{"S5"}) << duplicate + "S5";
    QTest::newRow("long selection, unknown")
        << (many + QStringList{"Missing", "S0"}) << unknown + "Missing";
}

void DecoderChecks::checksSelections()
{
    QFETCH(QStringList, selection);
    QFETCH(QString, error);

    std::vector<DecodeSignal> signals = {MakeSignal("A", ByteOrder::Intel, 0, 8),
                                         MakeSignal("B", ByteOrder::Intel, 8, 8)};
    // One bit each from bit 16 to bit 55, behind "A" and "B" and within the eight bytes of the
    // frame.
    for (std::uint32_t i = 0; i < 40; ++i)
    {
        signals.push_back(
            MakeSignal(std::string("S").append(std::to_string(i)), ByteOrder::Intel, 16 + i, 1));
    }
    // Frame 18 repeats the names "A" and "B", so a selection of "18/A" names a signal that exists
    // but belongs to a frame other than the one received.
    const DecodeDatabase database(
        {MakeFrame(17, false, 8, signals), MakeFrame(18, false, 2,
                                                     {MakeSignal("A", ByteOrder::Intel, 0, 8),
                                                      MakeSignal("B", ByteOrder::Intel, 8, 8)})});
    const std::vector<SignalKey> keys = ParseSelection(selection);
    const RawCanFrame received = Raw(17, false, "01 02 FF FF FF FF FF FF");

    QCOMPARE(ErrorOf(database, received, keys), error);
    if (!error.isEmpty())
    {
        return;
    }
    const DecodedFrameValue decoded = DbcDecoder().Decode(database, received, keys);
    QCOMPARE(StatusName(decoded.status), QString("Valid"));
    QCOMPARE(decoded.signals.size(), keys.size());
    // Results must follow the order of the selection and not that of the frame: for "B", "A" the
    // first result is "B".
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        QVERIFY(decoded.signals[i].key == keys[i]);
        QCOMPARE(decoded.signals[i].definition.get(), database.FindSignal(keys[i]).get());
        QVERIFY(decoded.signals[i].valid);
    }
}

void DecoderChecks::decodesSelectionsInListOrder()
{
    const DecodeDatabase database = MultiplexedDatabase();
    const FrameKey frame(0x200, false);
    const auto decode = [&](const QByteArray& payload, const std::vector<SignalKey>& selection)
    {
        return DbcDecoder().Decode(database, Raw(0x200, false, payload), selection);
    };

    // A selected branch follows the frame's selector although the selector is not selected.
    QCOMPARE(Describe(decode("01 FF 07", {SignalKey(frame, "First")})),
             QStringList{"First Valid s-1 -2"});
    // The results keep the order asked for, and the branch that is switched off still takes its
    // place in the list.
    QCOMPARE(Describe(decode("02 FF 07", {SignalKey(frame, "Common"), SignalKey(frame, "Second"),
                                          SignalKey(frame, "First")})),
             (QStringList{"Common Valid u7 7", "Second Valid u255 255", "First Inactive"}));

    // An empty selection means no signals at all, unlike a call without a selection, which decodes
    // the whole frame. The frame status is still judged: one of three bytes has arrived.
    const DecodedFrameValue none = decode("01", {});
    QVERIFY(none.valid);
    QVERIFY(none.signals.empty());
    QCOMPARE(StatusName(none.status), QString("InsufficientPayload"));

    const DecodedFrameValue errors = decode("01", {SignalKey(frame, "Common")});
    QCOMPARE(StatusName(errors.status), QString("InsufficientPayload"));
    // "Mode" is not selected, but "Second" depends on it, so its missing byte still shows.
    const DecodedFrameValue unavailable = decode("", {SignalKey(frame, "Second")});
    QCOMPARE(Describe(unavailable), QStringList{"Second SelectorUnavailable"});
}

// Gives the identifier of the definition, its PGN, the received identifier and whether the two
// should match. In a 29-bit identifier the PGN leaves out the priority at the top and the source
// address in the lowest byte.
void DecoderChecks::resolvesByPgn_data()
{
    QTest::addColumn<uint>("definitionId");
    QTest::addColumn<uint>("pgn");
    QTest::addColumn<uint>("received");
    QTest::addColumn<bool>("resolved");

    QTest::newRow("source address differs") << 0x18EF1242u << 0xEF00u << 0x18EF1299u << true;
    // The byte EF is below F0, so the byte after it is a destination address and not part of the
    // PGN. 12 and 34 both belong to 0xEF00.
    QTest::newRow("priority and destination differ")
        << 0x18EF1242u << 0xEF00u << 0x0CEF3499u << true;
    QTest::newRow("priority and source differ") << 0x18F00442u << 0xF004u << 0x0CF00499u << true;
    // F0 and above makes the next byte part of the PGN, so 05 in place of 04 is another group.
    QTest::newRow("group extension differs") << 0x18F00442u << 0xF004u << 0x18F00599u << false;
    // The data page bit belongs to the PGN too, which makes this 0x1F004 and not 0xF004.
    QTest::newRow("data page differs") << 0x18F00442u << 0xF004u << 0x19F00499u << false;
    QTest::newRow("extended data page differs") << 0x18F00442u << 0xF004u << 0x1AF00499u << false;
    // Both identifiers have the PGN 0, which must work like any other number and not be taken as
    // "no PGN".
    QTest::newRow("PGN 0") << 0x123u << 0u << 0x456u << true;
}

void DecoderChecks::resolvesByPgn()
{
    QFETCH(uint, definitionId);
    QFETCH(uint, pgn);
    QFETCH(uint, received);
    QFETCH(bool, resolved);

    const DecodeFrame frame =
        MakeFrame(definitionId, true, 1,
                  {MakeSignal("Value", ByteOrder::Intel, 0, 8, ValueType::Unsigned, 2.0, 1.0)});
    // WithPgn changes a copy, so "frame" itself stays without a PGN and can be used again for the
    // last check.
    const DecodeDatabase database({WithPgn(frame, pgn)});
    const FrameKey definitionKey(definitionId, true);
    const FrameKey receivedKey(received, true);
    const DbcDecoder decoder;

    const DecodedFrameValue decoded = decoder.Decode(database, Raw(received, true, "07"));
    if (resolved)
    {
        QVERIFY(decoded.valid);
        QCOMPARE(StatusName(decoded.status), QString("Valid"));
        // The result carries the key of the definition that was found, not the identifier that was
        // received.
        QVERIFY(decoded.key == definitionKey);
        QCOMPARE(decoded.definition.get(), database.FindFrame(definitionKey).get());
        QCOMPARE(decoded.definition.get(), database.FindFrameByPgn(pgn).definition.get());
        QCOMPARE(decoder.FindFrame(database, received, true).get(), decoded.definition.get());
        QCOMPARE(Describe(decoded), QStringList{"Value Valid u7 15"});
        QVERIFY(decoded.signals[0].key == SignalKey(definitionKey, "Value"));

        const DecodedFrameValue selected = decoder.Decode(database, Raw(received, true, "07"),
                                                          {SignalKey(definitionKey, "Value")});
        QCOMPARE(StatusName(selected.status), QString("Valid"));
        QCOMPARE(Describe(selected), QStringList{"Value Valid u7 15"});
        // Selections have to use the definition's key as well. The received identifier leads to
        // the same frame, yet a key built from it is rejected.
        QCOMPARE(ErrorOf(database, Raw(received, true, "07"), {SignalKey(receivedKey, "Value")}),
                 QString("Selected signal belongs to another frame: Value"));
    }
    else
    {
        QVERIFY(!decoded.valid);
        QCOMPARE(StatusName(decoded.status), QString("UnknownFrame"));
        // With no definition found, the result falls back to the identifier as received.
        QVERIFY(decoded.key == receivedKey);
        QVERIFY(!decoded.definition);
        QVERIFY(decoded.signals.empty());
        QVERIFY(!decoder.FindFrame(database, received, true));
    }

    // Standard identifiers and identifiers above 29 bits never fall back to a PGN.
    for (const RawCanFrame& other :
         {Raw(received, false, "07"), Raw(received | 0x80000000u, true, "07")})
    {
        const DecodedFrameValue unknown = decoder.Decode(database, other);
        QCOMPARE(StatusName(unknown.status), QString("UnknownFrame"));
        QVERIFY(unknown.key == FrameKey(other.canId, other.isExtended));
        QVERIFY(!decoder.FindFrame(database, other.canId, other.isExtended));
    }
    // Without PGN metadata the fallback finds nothing.
    const DecodeDatabase withoutPgn({frame});
    QCOMPARE(StatusName(decoder.Decode(withoutPgn, Raw(received, true, "07")).status),
             QString("UnknownFrame"));
    QVERIFY(!decoder.FindFrame(withoutPgn, received, true));
}

// Two definitions share a PGN, and the received identifier equals neither, so a lookup by PGN has
// two candidates.
void DecoderChecks::reportsAmbiguousPgn_data()
{
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("second");
    QTest::addColumn<uint>("pgn");
    QTest::addColumn<uint>("received");
    QTest::addColumn<bool>("swapped");

    // Both orders of the definitions are tried, since the answer must not depend on which one
    // comes first.
    for (const bool swapped : {false, true})
    {
        QTest::addRow("PDU1%s", swapped ? ", swapped" : "")
            << 0x18EF1242u << 0x18EF3443u << 0xEF00u << 0x18EF5699u << swapped;
        // The definitions differ in priority and source address only, neither of which is part of
        // the PGN.
        QTest::addRow("PDU2%s", swapped ? ", swapped" : "")
            << 0x18F00442u << 0x0CF00443u << 0xF004u << 0x18F00499u << swapped;
    }
}

void DecoderChecks::reportsAmbiguousPgn()
{
    QFETCH(uint, first);
    QFETCH(uint, second);
    QFETCH(uint, pgn);
    QFETCH(uint, received);
    QFETCH(bool, swapped);

    const auto databaseOf = [swapped](const DecodeFrame& a, const DecodeFrame& b)
    {
        return swapped ? DecodeDatabase({b, a}) : DecodeDatabase({a, b});
    };
    // A declared length of 0 makes an empty payload complete, so the status depends on the lookup
    // alone.
    const DecodeFrame firstFrame = WithPgn(MakeFrame(first, true, 0), pgn);
    const DecodeDatabase database =
        databaseOf(firstFrame, WithPgn(MakeFrame(second, true, 0), pgn));
    const DbcDecoder decoder;

    // The second selection names a signal that does not exist. No exception may follow, because a
    // selection is not checked until one frame has been found.
    for (const std::vector<SignalKey>& selection :
         {std::vector<SignalKey>{},
          std::vector<SignalKey>{SignalKey(FrameKey(first, true), "Missing")}})
    {
        const DecodedFrameValue decoded =
            decoder.Decode(database, Raw(received, true, ""), selection);
        QCOMPARE(StatusName(decoded.status), QString("AmbiguousFrame"));
        QVERIFY(!decoded.valid);
        QVERIFY(!decoded.definition);
        QVERIFY(decoded.signals.empty());
        QVERIFY(decoded.key == FrameKey(received, true));
    }
    QVERIFY(!decoder.FindFrame(database, received, true));
    // An exact identifier is enough to decide, even though its PGN alone would be ambiguous.
    const DecodedFrameValue exact = decoder.Decode(database, Raw(first, true, ""));
    QCOMPARE(StatusName(exact.status), QString("Valid"));
    QVERIFY(exact.key == FrameKey(first, true));

    // A frame without PGN metadata under the received identifier wins by exact key; a
    // neighbour identifier of the same PGN falls back to the one frame that has it.
    const DecodeDatabase mixed = databaseOf(firstFrame, MakeFrame(received, true, 0));
    QVERIFY(decoder.Decode(mixed, Raw(received, true, "")).key == FrameKey(received, true));
    // Flipping the lowest bit changes only the source address, from 99 to 98, so the PGN stays the
    // same but no identifier matches exactly.
    const DecodedFrameValue byPgn = decoder.Decode(mixed, Raw(received ^ 1u, true, ""));
    QCOMPARE(StatusName(byPgn.status), QString("Valid"));
    QVERIFY(byPgn.key == FrameKey(first, true));
}

void DecoderChecks::reportsUnknownFrames()
{
    const DbcDecoder decoder;
    // For a known frame this selection would be rejected as unknown. With no frame found it must
    // be ignored without an exception.
    const std::vector<SignalKey> anything{SignalKey(FrameKey(1, false), "Missing"),
                                          SignalKey(FrameKey(1, false), "Missing")};
    const DecodeDatabase empty;
    const DecodedFrameValue none = decoder.Decode(empty, Raw(17, false, "01"), anything);
    QCOMPARE(StatusName(none.status), QString("UnknownFrame"));
    QVERIFY(!none.valid);
    QVERIFY(!none.definition);
    QVERIFY(none.signals.empty());
    QVERIFY(none.key == FrameKey(17, false));
    QVERIFY(!decoder.FindFrame(empty, 17, false));

    // Identifiers are used as received: the flag is part of the identity and nothing is masked.
    const DecodeDatabase database(
        {MakeFrame(17, false, 0),
         MakeFrame(17, true, 1, {MakeSignal("V", ByteOrder::Intel, 0, 8)})});
    // The added bits lie just above the 11-bit range, at bit 31 and just above the 29-bit range.
    // If the decoder masked them away, the last three frames would wrongly be found as 17.
    for (const RawCanFrame& frame :
         {Raw(18, false, ""), Raw(17 | 0x800u, false, ""), Raw(17 | 0x80000000u, true, "01"),
          Raw(17 | 0x20000000u, true, "01")})
    {
        const DecodedFrameValue decoded = decoder.Decode(database, frame);
        QCOMPARE(StatusName(decoded.status), QString("UnknownFrame"));
        QVERIFY(decoded.key == FrameKey(frame.canId, frame.isExtended));
        QVERIFY(!decoder.FindFrame(database, frame.canId, frame.isExtended));
    }
    const DecodedFrameValue defaults = decoder.Decode(database, Raw(17, false, ""));
    QCOMPARE(StatusName(defaults.status), QString("Valid"));
    QVERIFY(defaults.valid);
    QVERIFY(defaults.signals.empty());
    QCOMPARE(defaults.definition.get(), &database.GetFrames()[0]);
    // The same number exists twice in the database, and only the extended flag decides which frame
    // is returned.
    QCOMPARE(decoder.FindFrame(database, 17, false).get(), &database.GetFrames()[0]);
    QCOMPARE(decoder.FindFrame(database, 17, true).get(), &database.GetFrames()[1]);
}

// Checks that definitions in a result are pointers into the database's own storage with shared
// ownership, so that results stay usable after the database is gone.
void DecoderChecks::aliasesStorageInResults()
{
    DecodeSignal state = MakeSignal("State", ByteOrder::Intel, 0, 8);
    state.valueDescriptions[RawSignalValue{std::uint64_t{1}}] = "One";
    // The frame and the signal with the description both stand second in their lists, so a pointer
    // that always led to the first element would be noticed.
    DecodeDatabase database(
        {MakeFrame(1, false, 1),
         MakeFrame(2, false, 2, {MakeSignal("Other", ByteOrder::Intel, 8, 8), state})});
    const FrameKey key(2, false);

    DecodedFrameValue decoded = DbcDecoder().Decode(database, Raw(2, false, "01 02"));
    QCOMPARE(decoded.definition.get(), database.FindFrame(key).get());
    QCOMPARE(decoded.definition.get(), &database.GetFrames()[1]);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const DecodedSignalValue& value = decoded.signals[i];
        QCOMPARE(value.definition.get(), database.FindSignal(value.key).get());
        QCOMPARE(value.definition.get(), &database.GetFrames()[1].signals[i]);
        // One owner for frame and signals: the storage itself.
        QVERIFY(!value.definition.owner_before(decoded.definition) &&
                !decoded.definition.owner_before(value.definition));
    }
    DecodedFrameValue copy = decoded;
    QCOMPARE(copy.definition.get(), decoded.definition.get());
    QCOMPARE(copy.signals[1].definition.get(), decoded.signals[1].definition.get());

    // A single signal value keeps the whole storage, and its description, alive.
    DecodedSignalValue kept = decoded.signals[1];
    // A plain pointer into the storage, which is valid only while something owns that storage;
    // from here on that is the job of "kept".
    const std::string* description = kept.GetValueDescription();
    QVERIFY(description != nullptr);
    // Watches the storage without owning it, so it can tell when the last owner has gone.
    const std::weak_ptr<const DecodeFrame> frame = decoded.definition;
    // The database and both frame results are cleared before the check, which leaves the single
    // signal value as the only owner.
    database = DecodeDatabase();
    decoded = DecodedFrameValue();
    copy = DecodedFrameValue();
    QVERIFY(!frame.expired());
    QCOMPARE(*description, std::string("One"));
    QCOMPARE(kept.definition->name, std::string("State"));
    // Dropping the last owner must free the storage; otherwise a hidden reference would keep it
    // alive. The description pointer must not be used after this.
    kept = DecodedSignalValue();
    QVERIFY(frame.expired());
}

// Pins down the values of freshly created results, so that one that was never filled in cannot
// pass for a successful decode.
void DecoderChecks::keepsDefaults()
{
    const DecodedSignalValue signal;
    QVERIFY(!signal.definition);
    QVERIFY(signal.key == SignalKey());
    QCOMPARE(RawText(signal.rawValue), QString("u0"));
    QCOMPARE(signal.physicalValue, 0.0);
    QVERIFY(!signal.valid);
    // The default status is an error, in line with the valid flag being false.
    QCOMPARE(StatusName(signal.status), QString("InvalidDefinition"));
    QCOMPARE(signal.GetValueDescription(), nullptr);

    const DecodedFrameValue frame;
    QVERIFY(!frame.definition);
    QVERIFY(frame.key == FrameKey());
    QVERIFY(frame.signals.empty());
    QVERIFY(!frame.valid);
    // An empty frame result reads the same as a frame that was not found.
    QCOMPARE(StatusName(frame.status), QString("UnknownFrame"));

    const RawCanFrame raw;
    QCOMPARE(raw.canId, 0u);
    QVERIFY(!raw.isExtended);
    QVERIFY(raw.data.empty());
}
