/*
 * Runs DBC text through parsing, building and decoding, and compares the results with values
 * written out by hand. Text is written to a file, the parser turns it into a DbcDatabase, the
 * builder turns that into a DecodeDatabase, and the decoder applies it to a raw CAN frame to give
 * frame and signal values. Qt Test calls a slot once for each row added by its partner ending in
 * _data, and QFETCH reads the columns by name. Several checks drop the source database or model
 * first and then read the results, since these must own or share what they refer to.
 */
#include "pipeline_checks.h"

#include "check_support.h"
#include "dbc_decode_builder.h"
#include "dbc_decoder.h"
#include "dbc_parser.h"
#include "dbc_tree_builder.h"
#include "record_compare.h"

#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Joins the diagnostics as "line: message" pairs, so a failed QVERIFY2 can show why the text was
// rejected.
QString DiagnosticsText(const DbcParseResult& result)
{
    QStringList lines;
    for (const DbcDiagnostic& diagnostic : result.diagnostics)
    {
        lines << QString::number(diagnostic.lineNumber) + ": " +
                     QString::fromStdString(diagnostic.message);
    }
    return lines.join("; ");
}

// Parses and builds; an error diagnostic leaves the database empty and the text set.
DecodeDatabase BuildFromText(const std::string& text, bool enableJ1939, QString& errors)
{
    DbcFiles files;
    const DbcParseResult parsed =
        DbcParser(DbcParserOptions{enableJ1939}).ParseFileWithDiagnostics(files.Write(text));
    // Only results that HasErrors counts fill the text. Diagnostics of a milder kind leave it
    // empty, and the database is still built.
    errors = parsed.HasErrors() ? DiagnosticsText(parsed) : QString();
    // The parse result is local and ends with this call, so the returned database must not refer
    // back into it.
    return parsed.HasErrors() ? DecodeDatabase() : DbcDecodeBuilder().Build(parsed.database);
}

// A missing description becomes a null QString, which compares equal to an empty one. A check that
// must tell "no text" from "empty text" therefore has to look at the pointer itself.
QString DescriptionOf(const DecodedSignalValue& value)
{
    const std::string* text = value.GetValueDescription();
    return text ? QString::fromStdString(*text) : QString();
}

// Gives one entry per signal in decoded order, including signals without a description, so
// positions line up with the signals of the frame.
QStringList Descriptions(const DecodedFrameValue& frame)
{
    QStringList texts;
    for (const DecodedSignalValue& value : frame.signals)
    {
        texts << DescriptionOf(value);
    }
    return texts;
}

} // namespace

void PipelineChecks::decodesSampleFile_data()
{
    QTest::addColumn<bool>("enableJ1939");
    QTest::newRow("without J1939") << false;
    QTest::newRow("with J1939") << true;
}

// Decodes four payloads against the sample fixture, with PGN handling off and on. The option may
// change only the PGN fields here; statuses, keys and values are expected to be the same in both
// rows.
void PipelineChecks::decodesSampleFile()
{
    QFETCH(bool, enableJ1939);
    QString errors;
    const DecodeDatabase database = BuildFromText(ReadFixture("sample.dbc"), enableJ1939, errors);
    // This has to come before the lookups below: after a parse error the database is empty, and
    // taking its first frame would be out of bounds.
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const DbcDecoder decoder;

    const DecodedFrameValue standard = decoder.Decode(database, Raw(291, false, "03 04"));
    QVERIFY(standard.valid);
    QCOMPARE(StatusName(standard.status), QString("Valid"));
    QVERIFY(standard.key == FrameKey(291, false));
    // Comparing addresses shows that the result points at the database's own frame definition and
    // not at a copy.
    QCOMPARE(standard.definition.get(), &database.GetFrames()[0]);
    // Each text gives name, status, raw value and physical value, with u or s for an unsigned or
    // signed raw value. "State Valid u4 9" means raw 4 and physical 9.
    QCOMPARE(Describe(standard), (QStringList{"Mode Valid u3 3", "State Valid u4 9"}));
    QCOMPARE(Descriptions(standard), (QStringList{"Selected", "Standard four"}));
    for (const DecodedSignalValue& value : standard.signals)
    {
        QVERIFY(value.key.frame == standard.key);
        // The key stored in a value must lead back, through the database, to the very definition
        // the value already holds.
        QCOMPARE(value.definition.get(), database.FindSignal(value.key).get());
    }
    const DecodeFrame& frame = *standard.definition;
    QCOMPARE(frame.name, std::string("Standard"));
    QCOMPARE(frame.transmitter, std::string("SenderA"));
    QCOMPARE(frame.comment, std::string("Standard frame comment"));
    QCOMPARE(int(frame.dlc), 2);
    // A standard frame has no PGN even when J1939 is enabled, because a PGN is taken from a 29-bit
    // identifier.
    QVERIFY(!frame.hasPgn);
    const DecodeSignal& state = frame.signals[1];
    QCOMPARE(state.multiplexing.role, MultiplexRole::Branch);
    QCOMPARE(state.multiplexing.value, std::uint64_t{3});
    QCOMPARE(state.unit, std::string("km/h"));
    QCOMPARE(state.receivers, (std::vector<std::string>{"ReceiverA", "ReceiverB"}));
    QCOMPARE(state.minimum, 1.0);
    QCOMPARE(state.maximum, 511.0);
    QCOMPARE(state.comment, std::string("Standard signal comment"));

    // The number 291 is used again with the extended flag set. The flag is part of the key, so
    // this must find a different frame. Byte FE read as a signed 8-bit number is -2.
    const DecodedFrameValue extended = decoder.Decode(database, Raw(291, true, "FE"));
    QCOMPARE(StatusName(extended.status), QString("Valid"));
    QVERIFY(extended.key == FrameKey(291, true));
    QCOMPARE(Describe(extended), QStringList{"State Valid s-2 -4"});
    QCOMPARE(Descriptions(extended), QStringList{"Extended minus two"});
    const DecodeSignal& motorola = extended.definition->signals[0];
    QCOMPARE(motorola.byteOrder, ByteOrder::Motorola);
    QCOMPARE(motorola.valueType, ValueType::Signed);
    QCOMPARE(motorola.unit, std::string("deg C"));
    QCOMPARE(extended.definition->hasPgn, enableJ1939);

    // A frame without signals is still Valid with an empty payload, since there is nothing that
    // could be too short.
    const DecodedFrameValue j1939 = decoder.Decode(database, Raw(0x18F00442, true, ""));
    QCOMPARE(StatusName(j1939.status), QString("Valid"));
    QCOMPARE(j1939.definition->name, std::string("J1939"));
    QVERIFY(j1939.signals.empty());
    QCOMPARE(j1939.definition->hasPgn, enableJ1939);
    // Dropping the source address 42 and the priority bits from 0x18F00442 leaves 0xF004, which is
    // 61444. With the option off the field stays 0.
    QCOMPARE(j1939.definition->pgn, enableJ1939 ? 61444u : 0u);

    // The selector Mode is 1 here, while State belongs to branch 3. State is then reported as
    // Inactive without a value, and the frame as a whole remains Valid.
    const DecodedFrameValue inactive = decoder.Decode(database, Raw(291, false, "01 02"));
    QCOMPARE(StatusName(inactive.status), QString("Valid"));
    QCOMPARE(Describe(inactive), (QStringList{"Mode Valid u1 1", "State Inactive"}));
}

// Each row pairs a defined ID with a different received ID. With J1939 off only an exact ID
// matches, so every row then expects no frame; with it on, rows whose PGNs agree expect a match.
void PipelineChecks::resolvesJ1939ByPgn_data()
{
    QTest::addColumn<bool>("enableJ1939");
    QTest::addColumn<QString>("definitionText");
    QTest::addColumn<uint>("frameId");
    QTest::addColumn<uint>("received");
    QTest::addColumn<bool>("resolved");

    for (const bool enable : {true, false})
    {
        // The suffix keeps row names distinct between the two passes of the loop.
        const char* option = enable ? "" : ", without J1939";
        QTest::addRow("source address differs%s", option)
            << enable << "418320962" << 0x18EF1242u << 0x18EF1299u << enable;
        // PF is EF, below F0, so the next byte is a destination address and not part of the PGN.
        // 0x18EF1242 and 0x0CEF3499 both reduce to PGN 0xEF00, despite priorities 6 and 3.
        QTest::addRow("priority and destination differ%s", option)
            << enable << "418320962" << 0x18EF1242u << 0x0CEF3499u << enable;
        QTest::addRow("priority and source differ%s", option)
            << enable << "418382914" << 0x18F00442u << 0x0CF00499u << enable;
        // PF is F0, so the next byte is a group extension and does count: 0xF004 and 0xF005 are
        // different PGNs, even with the option on.
        QTest::addRow("group extension differs%s", option)
            << enable << "418382914" << 0x18F00442u << 0x18F00599u << false;
        // Bit 24 is the data page and belongs to the PGN: 0x18F00442 gives 0x0F004, but 0x19F00499
        // gives 0x1F004.
        QTest::addRow("data page differs%s", option)
            << enable << "418382914" << 0x18F00442u << 0x19F00499u << false;
        QTest::addRow("extended data page differs%s", option)
            << enable << "418382914" << 0x18F00442u << 0x1AF00499u << false;
        // 2147483939 is 291 (0x123) with bit 31 set, the DBC mark for an extended ID. Both 0x123
        // and 0x456 have PF 0, so their PGN is 0, which must count as a real PGN and not as
        // "none".
        QTest::addRow("PGN 0%s", option) << enable << "2147483939" << 0x123u << 0x456u << enable;
    }
}

void PipelineChecks::resolvesJ1939ByPgn()
{
    QFETCH(bool, enableJ1939);
    QFETCH(QString, definitionText);
    QFETCH(uint, frameId);
    QFETCH(uint, received);
    QFETCH(bool, resolved);

    QString errors;
    const DecodeDatabase database =
        BuildFromText("BO_ " + definitionText.toStdString() +
                          " Frame: 1 ECU\nSG_ Value : 0|8@1+ (2,1) [0|511] \"\" ECU\n",
                      enableJ1939, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const DbcDecoder decoder;
    // Some rows define an ID without bit 31, such as 418320962. It does not fit in 11 bits, and
    // the key is expected to be extended all the same.
    const FrameKey definitionKey(frameId, true);

    const DecodedFrameValue decoded = decoder.Decode(database, Raw(received, true, "07"));
    QCOMPARE(decoded.valid, resolved);
    if (resolved)
    {
        QCOMPARE(StatusName(decoded.status), QString("Valid"));
        // A PGN match reports the key of the definition, not the received ID, so signal keys stay
        // the same whichever address sent the frame.
        QVERIFY(decoded.key == definitionKey);
        QCOMPARE(decoded.definition.get(), &database.GetFrames()[0]);
        // Raw 7 with factor 2 and offset 1 gives 7 * 2 + 1 = 15.
        QCOMPARE(Describe(decoded), QStringList{"Value Valid u7 15"});
        QVERIFY(decoded.signals[0].key == SignalKey(definitionKey, "Value"));
        QCOMPARE(decoder.FindFrame(database, received, true).get(), &database.GetFrames()[0]);
    }
    else
    {
        QCOMPARE(StatusName(decoded.status), QString("UnknownFrame"));
        // Without a match there is no definition to take a key from, so the result carries the
        // received ID.
        QVERIFY(decoded.key == FrameKey(received, true));
        QVERIFY(!decoded.definition);
        QVERIFY(decoded.signals.empty());
        QVERIFY(!decoder.FindFrame(database, received, true));
    }
    // PGN matching must not reach standard frames: the same number without the extended flag stays
    // unknown.
    QCOMPARE(StatusName(decoder.Decode(database, Raw(received, false, "07")).status),
             QString("UnknownFrame"));
    // Bit 31 marks extended IDs only inside DBC text. In a received frame the flag is separate, so
    // an ID with that bit set must not be masked and then matched.
    QCOMPARE(StatusName(decoder.Decode(database, Raw(received | 0x80000000u, true, "07")).status),
             QString("UnknownFrame"));
}

// Frames 1 and 2 both have a signal A, but under selector 0 in one and 1 in the other. Sending the
// same bytes to both would expose a selector taken from the wrong frame.
void PipelineChecks::followsEachFramesSelector_data()
{
    QTest::addColumn<uint>("canId");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("signals");

    QTest::newRow("frame 1, selector 0")
        << 1u << QByteArray("00 2A 63")
        << QStringList{"Mode Valid u0 0", "A Valid u42 42", "B Valid u99 99"};
    // Frame 2 is two bytes long, yet the payload has three. The extra byte 63 is ignored and the
    // frame still decodes as Valid.
    QTest::newRow("frame 2, selector 0")
        << 2u << QByteArray("00 2A 63") << QStringList{"Mode Valid u0 0", "A Inactive"};
    QTest::newRow("frame 2, selector 1")
        << 2u << QByteArray("01 2A 63") << QStringList{"Mode Valid u1 1", "A Valid u42 42"};
    QTest::newRow("frame 1, selector 1")
        << 1u << QByteArray("01 2A 63")
        << QStringList{"Mode Valid u1 1", "A Inactive", "B Inactive"};
    QTest::newRow("selector alone") << 3u << QByteArray("01") << QStringList{"Mode Valid u1 1"};
}

void PipelineChecks::followsEachFramesSelector()
{
    QFETCH(uint, canId);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, signals);

    QString errors;
    const DecodeDatabase database = BuildFromText("BO_ 1 First: 3 ECU\n"
                                                  "SG_ Mode M : 0|1@1+ (1,0) [0|1] \"\" ECU\n"
                                                  "SG_ A m0 : 8|8@1+ (1,0) [0|255] \"\" ECU\n"
                                                  "SG_ B m0 : 16|8@1+ (1,0) [0|255] \"\" ECU\n"
                                                  "BO_ 2 Second: 2 ECU\n"
                                                  "SG_ Mode M : 0|1@1+ (1,0) [0|1] \"\" ECU\n"
                                                  "SG_ A m1 : 8|8@1+ (1,0) [0|255] \"\" ECU\n"
                                                  "BO_ 3 Frame: 1 ECU\n"
                                                  "SG_ Mode M : 0|1@1+ (1,0) [0|1] \"\" ECU\n",
                                                  false, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));

    const DecodedFrameValue decoded = DbcDecoder().Decode(database, Raw(canId, false, payload));
    QCOMPARE(StatusName(decoded.status), QString("Valid"));
    QCOMPARE(Describe(decoded), signals);
}

// Covers the three ways a multiplexed signal can lack a value, asking the decoder for State alone
// so that the selector is read without being listed in the result.
void PipelineChecks::reportsBranchStatusesFromFile()
{
    QString errors;
    DecodeDatabase database = BuildFromText("BO_ 17 Frame: 2 ECU\n"
                                            "SG_ Mode M : 0|1@1+ (1,0) [0|1] \"\" ECU\n"
                                            "SG_ State m1 : 8|8@1+ (1,0) [0|255] \"\" ECU\n",
                                            false, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const SignalKey state(FrameKey(17, false), "State");

    std::vector<DecodedFrameValue> results;
    // The order matches the expected statuses below. 00 gives selector 0, but State needs 1. An
    // empty payload has no selector to read. 01 selects State, but its byte, the second one, is
    // absent.
    for (const QByteArray& payload : {QByteArray("00"), QByteArray(), QByteArray("01")})
    {
        results.push_back(DbcDecoder().Decode(database, Raw(17, false, payload), {state}));
    }
    // Dropped before the results are read, so the definitions checked below must be kept alive by
    // the values themselves.
    database = DecodeDatabase();

    const QString expected[] = {"Inactive", "SelectorUnavailable", "InsufficientPayload"};
    for (std::size_t i = 0; i < results.size(); ++i)
    {
        const DecodedSignalValue& value = results[i].signals.at(0);
        QCOMPARE(Describe(value), "State " + expected[i]);
        QVERIFY(!value.valid);
        // A value that is not valid has no raw number to look up, so the description pointer must
        // be null.
        QCOMPARE(value.GetValueDescription(), nullptr);
        QCOMPARE(value.definition->multiplexing.role, MultiplexRole::Branch);
        QVERIFY(value.key == state);
    }
}

void PipelineChecks::decodesNothingFromEmptyFiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty file") << QString();
    QTest::newRow("header only") << QString("VERSION \"empty\"\nNS_ :\nBS_:\nBU_: Sender\n");
}

// Text without frames is not an error: parsing succeeds and the lookups must come back empty.
// J1939 is on, so the extended pass also tries PGN matching against an empty database.
void PipelineChecks::decodesNothingFromEmptyFiles()
{
    QFETCH(QString, text);
    QString errors;
    const DecodeDatabase database = BuildFromText(text.toStdString(), true, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QVERIFY(database.GetFrames().empty());

    for (const bool isExtended : {false, true})
    {
        const FrameKey key(291, isExtended);
        QVERIFY(!database.FindFrame(key));
        QVERIFY(!database.FindSignal(SignalKey(key, "State")));
        QVERIFY(!DbcDecoder().FindFrame(database, 291, isExtended));
        const DecodedFrameValue decoded =
            DbcDecoder().Decode(database, Raw(291, isExtended, "03 04"));
        QCOMPARE(StatusName(decoded.status), QString("UnknownFrame"));
        QVERIFY(!decoded.valid);
        QVERIFY(!decoded.definition);
        QVERIFY(decoded.signals.empty());
        QVERIFY(decoded.key == key);
    }
}

// Follows the ownership of definitions: decode, replace the database, drop it, then release the
// results one by one and watch when the storage goes away.
void PipelineChecks::resultsOutliveTheirDatabase()
{
    QString errors;
    DecodeDatabase database = BuildFromText("BO_ 17 OldFrame: 2 ECU\n"
                                            "SG_ State : 0|8@1+ (2,1) [1|511] \"old\" ECU\n"
                                            "SG_ Removed : 8|8@1+ (1,0) [0|255] \"\" ECU\n"
                                            "VAL_ 17 State 1 \"Old label\";\n"
                                            "BO_ 18 Deleted: 1 ECU\n"
                                            "SG_ State : 0|8@1+ (1,0) [0|255] \"\" ECU\n",
                                            false, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    const RawCanFrame received = Raw(17, false, "01 2A");
    DecodedFrameValue old = DbcDecoder().Decode(database, received);
    DecodedFrameValue shortPayload = DbcDecoder().Decode(database, Raw(17, false, ""));
    // A separate copy of one signal value, kept so that it can outlive the frame value it came
    // from.
    std::optional<DecodedSignalValue> single = old.signals.at(0);
    const std::string* label = single->GetValueDescription();
    QVERIFY(label != nullptr);
    // A weak pointer observes the first database's storage without keeping it alive, so it can
    // show both that results hold it and that nothing leaks.
    const std::weak_ptr<const DecodeFrame> oldStorage = old.definition;

    // The new file reuses ID 17 but moves State to second place, changes its factor, unit and
    // label, and drops Removed. 2147483665 is 17 with bit 31 set, so an extended frame with the
    // same number now comes first.
    database = BuildFromText("BO_ 2147483665 Extended: 1 ECU\n"
                             "SG_ State : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
                             "BO_ 17 NewFrame: 2 ECU\n"
                             "SG_ Renamed : 8|8@1+ (1,0) [0|255] \"\" ECU\n"
                             "SG_ State : 0|8@1+ (4,0) [0|1020] \"new\" ECU\n"
                             "VAL_ 17 State 1 \"New label\";\n",
                             false, errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors));

    QCOMPARE(old.definition->name, std::string("OldFrame"));
    // Old results keep the old scaling: raw 1 gives 1 * 2 + 1 = 3. Under the new definition the
    // same byte gives 1 * 4 = 4.
    QCOMPARE(Describe(old), (QStringList{"State Valid u1 3", "Removed Valid u42 42"}));
    QCOMPARE(old.signals[0].definition->unit, std::string("old"));
    QCOMPARE(DescriptionOf(old.signals[0]), QString("Old label"));
    // The old value remains readable, but its key finds nothing in the new database, which has no
    // such signal.
    QVERIFY(!database.FindSignal(old.signals[1].key));

    const DecodedFrameValue renewed = DbcDecoder().Decode(database, received);
    QCOMPARE(renewed.definition->name, std::string("NewFrame"));
    QVERIFY(renewed.key == old.key);
    // Keys compare by frame identity, so they stay equal across a reload, while the definitions
    // belong to different databases.
    QVERIFY(renewed.definition != old.definition);
    QVERIFY(renewed.signals.at(1).key == old.signals[0].key);
    QCOMPARE(Describe(renewed.signals[1]), QString("State Valid u1 4"));
    QCOMPARE(renewed.signals[1].definition->unit, std::string("new"));
    QCOMPARE(DescriptionOf(renewed.signals[1]), QString("New label"));

    database = DecodeDatabase();
    QVERIFY(!oldStorage.expired());
    QCOMPARE(DescriptionOf(renewed.signals[1]), QString("New label"));
    QCOMPARE(StatusName(shortPayload.status), QString("InsufficientPayload"));
    QCOMPARE(Describe(shortPayload.signals.at(0)), QString("State InsufficientPayload"));
    QCOMPARE(shortPayload.signals[0].GetValueDescription(), nullptr);

    // Once the frame values are gone, the one signal value still holds the storage.
    old = DecodedFrameValue();
    // This result came from the first database too, so it must also be released before the single
    // value can be the last holder.
    shortPayload = DecodedFrameValue();
    QVERIFY(!oldStorage.expired());
    // The raw pointer was taken before the reload and owns nothing. It may be read only while the
    // single value still holds the storage.
    QCOMPARE(*label, std::string("Old label"));
    QCOMPARE(single->definition->factor, 2.0);
    // The last holder goes here, so the storage must be freed at once. The label pointer must not
    // be used after this.
    single.reset();
    QVERIFY(oldStorage.expired());
}

// ---------------------------------------------------------------------------
// Value descriptions from VAL_ statements, through parse, build and decode
// ---------------------------------------------------------------------------

void PipelineChecks::decodedValuesFindTheirDescriptions()
{
    // Standard 256 (factor 2, offset 10), extended 256 (signed 64-bit) and extended 2048
    // (unsigned 64-bit, named 2147485696 by its VAL_); statements before and after frames.
    DbcFiles files;
    // Two statements name State of frame 256, one before its frame and one after, and their
    // entries must be merged. Tabs, semicolons, escaped quotes and an empty text are all part of
    // the input.
    const DbcParseResult parsed = DbcParser().ParseFileWithDiagnostics(files.Write(
        "VAL_\t256\tState\t0\t\"Off\"\t1 \"On\" 2 \"Error with spaces; and \\\"quotes\\\"\";\n"
        "BO_ 256 Status: 8 ECU\n"
        "SG_ State : 0|8@1+ (2,10) [0|520] \"\" ECU\n"
        "VAL_ 256 State 3 \"\";\n"
        "VAL_ 2147483904 State -9223372036854775808 \"Minimum\" -1 \"Negative\" "
        "9223372036854775807 \"Maximum\";\n"
        "BO_ 2147483904 Extended: 8 ECU\n"
        "SG_ State : 0|64@1- (1,0) [-1e20|1e20] \"\" ECU\n"
        "BO_ 2048 Unsigned: 8 ECU\n"
        "SG_ State : 0|64@1+ (1,0) [0|2e20] \"\" ECU\n"
        "VAL_ 2147485696 State 9223372036854775808 \"High\" 18446744073709551615 \"Full\";\n"));
    // Stricter than checking for errors: not even a lesser diagnostic is accepted for this text.
    QVERIFY(parsed.diagnostics.empty());
    const DecodeDatabase database = DbcDecodeBuilder().Build(parsed.database);

    const auto decode = [&database](std::uint32_t canId, bool isExtended, std::uint64_t word,
                                    std::size_t length = 8)
    {
        RawCanFrame frame{canId, isExtended, {}};
        for (std::size_t byte = 0; byte < length; ++byte)
        {
            // Writes the lowest byte first, matching the Intel signals above: word 0x0102 becomes
            // 02 01 and then zeros. The length must not exceed 8, because shifting a 64-bit word
            // by 64 or more is undefined.
            frame.data.push_back(static_cast<std::uint8_t>(word >> (8 * byte)));
        }
        return DbcDecoder().Decode(database, frame);
    };
    const auto description = [](const DecodedFrameValue& decoded)
    {
        const std::string* text = decoded.signals.at(0).GetValueDescription();
        // Marks a missing description in words, so that it differs from the empty text defined for
        // raw value 3.
        return text == nullptr ? QString("(none)") : QString::fromStdString(*text);
    };

    const QStringList standardTexts{"Off", "On", "Error with spaces; and \"quotes\"", "", "(none)"};
    for (std::uint64_t raw = 0; raw < 5; ++raw)
    {
        const DecodedFrameValue decoded = decode(256, false, raw);
        QVERIFY(decoded.signals.at(0).valid);
        // Raw 0 to 4 give 10, 12, 14, 16 and 18. Descriptions are looked up by the raw number, so
        // raw 1 finds "On" although its physical value is 12.
        QCOMPARE(decoded.signals[0].physicalValue, double(raw) * 2 + 10);
        QCOMPARE(description(decoded), standardTexts[int(raw)]);
    }
    QCOMPARE(description(decode(256, false, 0, 0)), QString("(none)")); // not valid: no text

    // The same bits find different texts depending on the sign of the signal. The top bit alone is
    // -9223372036854775808 when signed and 9223372036854775808 when unsigned; all bits set are -1
    // or 18446744073709551615. Going through double would merge neighbouring values of this size.
    QCOMPARE(description(decode(256, true, std::uint64_t{1} << 63)), QString("Minimum"));
    QCOMPARE(description(decode(256, true, ~std::uint64_t{0})), QString("Negative"));
    QCOMPARE(description(decode(256, true, ~std::uint64_t{0} >> 1)), QString("Maximum"));
    QCOMPARE(description(decode(2048, true, std::uint64_t{1} << 63)), QString("High"));
    QCOMPARE(description(decode(2048, true, ~std::uint64_t{0})), QString("Full"));
    QCOMPARE(description(decode(2048, true, 1)), QString("(none)"));

    // The decode database holds the parsed maps unchanged.
    for (const FrameInfo& frame : parsed.database.frames)
    {
        const auto decodeFrame = DbcDecoder().FindFrame(database, frame.canId, frame.isExtended);
        QVERIFY(decodeFrame != nullptr);
        QVERIFY(decodeFrame->signals.at(0).valueDescriptions ==
                frame.signals.at(0).valueDescriptions);
    }
}

namespace
{

// Checks one leaf against both the parsed signal and the decode definition. A failing QCOMPARE
// returns only from this helper, so callers wrap the call in RETURN_IF_FAILED.
void CompareSignalNode(const TreeNode& node, const TreeNode& frameNode, std::size_t row,
                       const SignalInfo& signal, const DecodeSignal& decoded)
{
    QCOMPARE(node.GetType(), NodeType::Signal);
    QCOMPARE(node.GetName(), decoded.name);
    QCOMPARE(node.GetParent(), &frameNode);
    QCOMPARE(node.GetRow(), row);
    // A node exposes only the kind of data it stands for; the other accessor must return null.
    QVERIFY(node.GetSignal() && !node.GetFrame());
    QVERIFY(SameSignal(*node.GetSignal(), signal));
    QCOMPARE(node.GetChildCount(), std::size_t{0});
}

void CompareFrameNode(const TreeNode& node, const TreeNode& root, std::size_t row,
                      const FrameInfo& frame, const DecodeFrame& decoded)
{
    QCOMPARE(node.GetType(), NodeType::Frame);
    QCOMPARE(node.GetName(), decoded.name);
    QCOMPARE(node.GetParent(), &root);
    QCOMPARE(node.GetRow(), row);
    QVERIFY(node.GetFrame() && !node.GetSignal());
    QVERIFY(SameFrame(*node.GetFrame(), frame));
    QCOMPARE(node.GetChildCount(), decoded.signals.size());
    // The index just past the last child must give null instead of reading out of range.
    QVERIFY(!node.GetChild(node.GetChildCount()));
    // The child count was checked above, so each child exists here. Tree, model and decode
    // database must list signals in the same order, as they are matched by index.
    for (std::size_t j = 0; j < decoded.signals.size(); ++j)
    {
        RETURN_IF_FAILED(
            CompareSignalNode(*node.GetChild(j), node, j, frame.signals[j], decoded.signals[j]));
    }
}

void CompareTree(const TreeNode& root, const DecodeDatabase& database, const DbcDatabase& model)
{
    QCOMPARE(root.GetType(), NodeType::Root);
    QCOMPARE(root.GetName(), std::string("dbc"));
    QVERIFY(!root.GetParent() && !root.GetFrame() && !root.GetSignal());
    QCOMPARE(root.GetChildCount(), database.GetFrames().size());
    QVERIFY(!root.GetChild(root.GetChildCount()));
    for (std::size_t i = 0; i < model.frames.size(); ++i)
    {
        RETURN_IF_FAILED(
            CompareFrameNode(*root.GetChild(i), root, i, model.frames[i], database.GetFrames()[i]));
    }
}

} // namespace

// Builds a tree and a decode database from one model, wrecks the model, and then checks that both
// still agree with an untouched copy. The empty text covers a root without children.
void PipelineChecks::treeMatchesDecodeDatabase()
{
    DbcFiles files;
    for (const std::string& text : {ReadFixture("sample.dbc"), std::string()})
    {
        DbcDatabase model = DbcParser(DbcParserOptions{true}).ParseFile(files.Write(text));
        // The copy has to be taken before the changes below, as it is the reference for the
        // comparison.
        const DbcDatabase unchanged = model;
        const DecodeDatabase database = DbcDecodeBuilder().Build(model);
        const std::unique_ptr<TreeNode> tree = DbcTreeBuilder().Build(model);
        // The empty text yields no frames to change. For the sample, the first frame must have at
        // least two signals, because index 1 is used.
        if (!model.frames.empty())
        {
            model.frames[0].name = "Changed";
            model.frames[0].signals[1].receivers.clear();
            model.frames[0].signals[1].valueDescriptions.clear();
        }
        // Destroys the frames after altering them, so a tree or database that still referred to
        // the model would show changed or dead data in the comparison.
        model.frames.clear();
        model = DbcDatabase();
        RETURN_IF_FAILED(CompareTree(*tree, database, unchanged));
    }
}
