/*
 * Checks who owns decode definitions and for how long: models built by hand or parsed from text
 * are turned into DecodeDatabase objects, which are then copied, moved, replaced and destroyed
 * while results of earlier lookups are still held. The helpers at the top make models with known
 * contents, and CompareDatabase matches a built database against such a model field by field and
 * address by address. Each test slot creates its own databases, so the slots share no state. Many
 * checks compare addresses, because equal contents alone would not show that a lookup shares the
 * stored element.
 */
#include "lifetime_checks.h"

#include "check_support.h"
#include "dbc_decode_builder.h"
#include "dbc_parser.h"
#include "decode_database.h"
#include "sample_model.h"

#include <QTest>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace
{

constexpr std::uint64_t MaxU64 = std::numeric_limits<std::uint64_t>::max();

SignalInfo MakeSignalInfo(const std::string& name, std::uint32_t startBit, std::uint32_t length)
{
    SignalInfo signal;
    signal.name = name;
    signal.startBit = startBit;
    signal.length = length;
    return signal;
}

// The identifier is stored as given, with the extended flag kept apart from it, so a caller must
// strip bit 31 of a DBC identifier first, as TwoFrameModel does.
FrameInfo MakeFrameInfo(const std::string& name, std::uint32_t canId, bool extended,
                        std::uint8_t dlc, std::vector<SignalInfo> signals = {})
{
    FrameInfo frame;
    frame.name = name;
    frame.canId = canId;
    frame.isExtended = extended;
    frame.dlc = dlc;
    frame.signals = std::move(signals);
    return frame;
}

SignalInfo Scaled(SignalInfo signal, double factor, double offset, double minimum, double maximum,
                  const std::string& unit)
{
    signal.factor = factor;
    signal.offset = offset;
    signal.minimum = minimum;
    signal.maximum = maximum;
    signal.unit = unit;
    return signal;
}

// OldFrame (17, standard) with State and Removed; Deleted (18, standard) with State.
DbcDatabase FirstModel()
{
    // The limits span the 8-bit raw range: 0 * 2 + 1 = 1 and 255 * 2 + 1 = 511. SecondModel reuses
    // the name State with factor 4 and another label, so a stale definition can be told from a
    // fresh one.
    SignalInfo state = Scaled(MakeSignalInfo("State", 0, 8), 2, 1, 1, 511, "old");
    state.valueDescriptions[std::uint64_t{1}] = "Old label";
    DbcDatabase model;
    model.frames = {
        MakeFrameInfo("OldFrame", 17, false, 2, {state, MakeSignalInfo("Removed", 8, 8)}),
        MakeFrameInfo("Deleted", 18, false, 1, {MakeSignalInfo("State", 0, 8)})};
    return model;
}

// Extended (17, extended) with State; NewFrame (17, standard) with Renamed and State.
DbcDatabase SecondModel()
{
    SignalInfo state = Scaled(MakeSignalInfo("State", 0, 8), 4, 0, 0, 1020, "new");
    state.valueDescriptions[std::uint64_t{1}] = "New label";
    DbcDatabase model;
    // The standard frame comes second and State sits second in it, so a lookup that ignored the
    // extended flag or kept positions from FirstModel could return the wrong element.
    model.frames = {
        MakeFrameInfo("Extended", 17, true, 1, {MakeSignalInfo("State", 0, 8)}),
        MakeFrameInfo("NewFrame", 17, false, 2, {MakeSignalInfo("Renamed", 8, 8), state})};
    return model;
}

// Model form of ReplacementText. parsedModelsBuild compares the two, so a change to one needs the
// same change in the other. Its key, 291 standard, is also used by SampleModel for a different
// frame.
DbcDatabase ReplacementModel()
{
    SignalInfo state = Scaled(MakeSignalInfo("NewState", 0, 8), 3, -1, -1, 764, "V");
    state.receivers = {"NewReceiver"};
    state.comment = "Replacement signal";
    state.valueDescriptions[std::uint64_t{4}] = "New four";
    FrameInfo frame = MakeFrameInfo("Replacement", 291, false, 1, {state});
    frame.transmitter = "NewSender";
    frame.comment = "Replacement frame";
    DbcDatabase model;
    model.frames = {frame};
    return model;
}

// Standard 0x123, eight bytes, one 8-bit signal "Value" whose raw 1 reads "One".
DbcDatabase ValidModel()
{
    SignalInfo value = MakeSignalInfo("Value", 0, 8);
    value.valueDescriptions[std::uint64_t{1}] = "One";
    DbcDatabase model;
    model.frames = {MakeFrameInfo("", 0x123, false, 8, {value})};
    return model;
}

// The first frame is the one of the sample text whose comment was written by hand.
DbcDatabase TwoFrameModel()
{
    SignalInfo mode = Scaled(MakeSignalInfo("Mode", 0, 8), 2, 3, 0, 513, "mode");
    mode.multiplexing.role = MultiplexRole::Selector;
    mode.receivers = {"ECU1", "ECU2"};
    // A big-endian start bit names the most significant bit, so start 15 with length 8 fills bits
    // 15 down to 8, the byte between Mode and Always. As the signal is signed and the factor
    // negative, raw 127 gives the minimum, 127 * -2 + 5 = -249, and raw -128 gives the maximum,
    // 261.
    SignalInfo branch = Scaled(MakeSignalInfo("Branch", 15, 8), -2, 5, -249, 261, "rpm");
    branch.multiplexing = {MultiplexRole::Branch, 1};
    branch.isLittleEndian = false;
    branch.isSigned = true;
    branch.receivers = {"ECU2", "ECU3"};
    branch.comment = "Branch comment";
    // The key type follows the sign: -1 is held as int64_t and 1 as uint64_t. Variants holding
    // different alternatives are not equal, so the parser has to choose the same types for the
    // comparison to hold.
    branch.valueDescriptions = {{std::int64_t{-1}, "Negative"}, {std::uint64_t{1}, "Positive"}};
    SignalInfo always = Scaled(MakeSignalInfo("Always", 16, 8), 0.25, -1, -1, 62.75, "V");
    always.receivers = {"ECU3"};
    FrameInfo standard = MakeFrameInfo("Standard", 256, false, 3, {mode, branch, always});
    standard.transmitter = "ECU1";
    standard.comment = "Frame comment";
    // DBC text marks an extended identifier with bit 31. Clearing it turns 2163212866 into the CAN
    // identifier 15729218, and the flag goes into isExtended instead.
    FrameInfo extended = MakeFrameInfo("Extended", 2163212866u & 0x7FFFFFFFu, true, 8);
    extended.transmitter = "ECU4";
    DbcDatabase model;
    model.frames = {standard, extended};
    return model;
}

// Must describe the same frames as TwoFrameModel. M marks the selector and m1 the branch for value
// 1; @0- means big-endian and signed, @1+ little-endian and unsigned.
const char* const TwoFrameText = "BO_ 256 Standard: 3 ECU1\n"
                                 "SG_ Mode M : 0|8@1+ (2,3) [0|513] \"mode\" ECU1,ECU2\n"
                                 "SG_ Branch m1 : 15|8@0- (-2,5) [-249|261] \"rpm\" ECU2,ECU3\n"
                                 "SG_ Always : 16|8@1+ (0.25,-1) [-1|62.75] \"V\" ECU3\n"
                                 "CM_ BO_ 256 \"Frame comment\";\n"
                                 "CM_ SG_ 256 Branch \"Branch comment\";\n"
                                 "VAL_ 256 Branch -1 \"Negative\" 1 \"Positive\";\n"
                                 "BO_ 2163212866 Extended: 8 ECU4\n";

const char* const ReplacementText = "BO_ 291 Replacement: 1 NewSender\n"
                                    " SG_ NewState : 0|8@1+ (3,-1) [-1|764] \"V\" NewReceiver\n"
                                    "CM_ BO_ 291 \"Replacement frame\";\n"
                                    "CM_ SG_ 291 NewState \"Replacement signal\";\n"
                                    "VAL_ 291 NewState 4 \"New four\";\n";

// Writes the text to a file first, since the parser reads from a path. The tests rely on j1939 to
// make the parser fill in the PGN fields, without which FindFrameByPgn finds no parsed frame.
DbcParseResult Parse(DbcFiles& files, const std::string& text, bool j1939)
{
    DbcParserOptions options;
    options.enableJ1939 = j1939;
    return DbcParser(options).ParseFileWithDiagnostics(files.Write(text));
}

DecodeDatabase Build(const DbcDatabase& model)
{
    return DbcDecodeBuilder().Build(model);
}

// The PGN is taken as passed and not derived from canId, so a test can build a frame whose flag,
// PGN and identifier disagree.
DecodeFrame MakePgnFrame(std::uint32_t canId, bool hasPgn, std::uint32_t pgn)
{
    DecodeFrame frame;
    frame.canId = canId;
    frame.isExtended = true;
    frame.hasPgn = hasPgn;
    frame.pgn = pgn;
    return frame;
}

// The model's two flags are compared as enums: little-endian is Intel, signed is Signed. A failing
// QCOMPARE leaves only this function, so the caller wraps the call in RETURN_IF_FAILED to stop as
// well.
void CompareSignal(const DecodeSignal& built, const SignalInfo& source)
{
    QCOMPARE(built.multiplexing.role, source.multiplexing.role);
    QCOMPARE(built.multiplexing.value, source.multiplexing.value);
    QCOMPARE(built.name, source.name);
    QCOMPARE(built.startBit, source.startBit);
    QCOMPARE(built.length, source.length);
    QCOMPARE(built.byteOrder, source.isLittleEndian ? ByteOrder::Intel : ByteOrder::Motorola);
    QCOMPARE(built.valueType, source.isSigned ? ValueType::Signed : ValueType::Unsigned);
    QCOMPARE(built.factor, source.factor);
    QCOMPARE(built.offset, source.offset);
    QCOMPARE(built.minimum, source.minimum);
    QCOMPARE(built.maximum, source.maximum);
    QCOMPARE(built.unit, source.unit);
    QVERIFY(built.receivers == source.receivers);
    QVERIFY(built.valueDescriptions == source.valueDescriptions);
    QCOMPARE(built.comment, source.comment);
    QVERIFY(built.attributes == source.attributes);
}

void CompareFrame(const DecodeFrame& built, const FrameInfo& source)
{
    QCOMPARE(built.name, source.name);
    QCOMPARE(built.canId, source.canId);
    QCOMPARE(built.isExtended, source.isExtended);
    QCOMPARE(built.dlc, source.dlc);
    QCOMPARE(built.pgn, source.pgn);
    QCOMPARE(built.hasPgn, source.hasPgn);
    QCOMPARE(built.transmitter, source.transmitter);
    QCOMPARE(built.comment, source.comment);
    QVERIFY(built.attributes == source.attributes);
    QVERIFY(built.frameFormat == source.frameFormat);
    QVERIFY(built.cycleTimeMs == source.cycleTimeMs);
    // The sizes must match before the loop, which indexes both lists up to the source's size; a
    // shorter built list would otherwise be read past its end.
    QCOMPARE(built.signals.size(), source.signals.size());
    for (std::size_t j = 0; j < source.signals.size(); ++j)
    {
        RETURN_IF_FAILED(CompareSignal(built.signals[j], source.signals[j]));
    }
}

// The database holds the model's frames in order, each found under its key as
// the very element GetFrames lists.
void CompareDatabase(const DecodeDatabase& database, const DbcDatabase& model)
{
    QCOMPARE(database.GetFrames().size(), model.frames.size());
    for (std::size_t i = 0; i < model.frames.size(); ++i)
    {
        const FrameInfo& source = model.frames[i];
        const DecodeFrame& stored = database.GetFrames()[i];
        QCOMPARE(database.FindFrame(FrameKey(source.canId, source.isExtended)).get(), &stored);
        RETURN_IF_FAILED(CompareFrame(stored, source));
        for (std::size_t j = 0; j < stored.signals.size(); ++j)
        {
            const SignalKey key(stored.GetKey(), source.signals[j].name);
            QCOMPARE(database.FindSignal(key).get(), &stored.signals[j]);
        }
    }
}

} // namespace

void LifetimeChecks::emptyDatabases()
{
    const DecodeDatabase none;
    const DecodeDatabase other;
    DecodeDatabase source(FrameList{DecodeFrame()});
    const DecodeDatabase target(std::move(source));
    const DecodeDatabase loaded{FrameList{}};
    const DecodeDatabase built = Build(DbcDatabase());

    QVERIFY(none.GetFrames().empty());
    // Default-made and moved-from databases share one empty list, so their addresses are equal,
    // while a database loaded with an empty list has a list of its own.
    QCOMPARE(&other.GetFrames(), &none.GetFrames());
    QCOMPARE(&source.GetFrames(), &none.GetFrames());
    QCOMPARE(target.GetFrames().size(), std::size_t{1});
    QVERIFY(loaded.GetFrames().empty());
    QVERIFY(&loaded.GetFrames() != &none.GetFrames());
    QVERIFY(built.GetFrames().empty());

    // The list in the loop deduces one pointer type, and the non-const source would put a
    // DecodeDatabase* among const pointers. The const reference makes the types agree.
    const DecodeDatabase& moved = source;
    for (const DecodeDatabase* database : {&none, &moved, &loaded, &built})
    {
        for (const FrameKey key : {FrameKey(0, false), FrameKey(0, true), FrameKey(0x7FF, false)})
        {
            QVERIFY(!database->FindFrame(key));
            QVERIFY(!database->FindSignal(SignalKey(key, "")));
        }
        for (const std::uint32_t pgn : {0u, 0xF004u, 0xFFFFFFFFu})
        {
            const PgnLookupResult result = database->FindFrameByPgn(pgn);
            QVERIFY(!result.definition);
            QVERIFY(!result.ambiguous);
        }
    }
}

void LifetimeChecks::lookupsReturnStoredElements()
{
    const DbcDatabase model = SampleModel();
    const DecodeDatabase database = Build(model);
    const DecodeDatabase copy = database;
    RETURN_IF_FAILED(CompareDatabase(database, model));
    RETURN_IF_FAILED(CompareDatabase(copy, model));

    const auto& frames = database.GetFrames();
    QCOMPARE(&copy.GetFrames(), &frames);
    QCOMPARE(database.FindFrame(FrameKey(291, false))->name, std::string("Standard"));
    QCOMPARE(database.FindFrame(FrameKey(291, true))->name, std::string("Extended"));
    // Identifier 291 exists as a standard and an extended frame, and both have a State signal, at
    // index 1 and index 0. The whole key, flag included, has to take part for each lookup to reach
    // its own element.
    QCOMPARE(database.FindSignal(SignalKey(FrameKey(291, false), "State")).get(),
             &frames[0].signals[1]);
    QCOMPARE(database.FindSignal(SignalKey(FrameKey(291, true), "State")).get(),
             &frames[1].signals[0]);
    QVERIFY(!database.FindSignal(SignalKey(FrameKey(291, true), "Mode")));
    QVERIFY(!database.FindSignal(SignalKey(FrameKey(291, false), "state")));
    QVERIFY(!database.FindFrame(FrameKey(292, false)));

    // 61444 is PGN 0xF004. PGN 0 belongs to the extended frame 291, while 291 itself is a CAN
    // identifier that no frame has as its PGN.
    QCOMPARE(database.FindFrameByPgn(61444).definition.get(), &frames[2]);
    QCOMPARE(database.FindFrameByPgn(0).definition.get(), &frames[1]);
    QVERIFY(!database.FindFrameByPgn(61444).ambiguous);
    QVERIFY(!database.FindFrameByPgn(291).definition);

    // Lookups share the storage's one count rather than making their own.
    const std::shared_ptr<const DecodeFrame> frame = database.FindFrame(FrameKey(291, false));
    const std::shared_ptr<const DecodeSignal> signal =
        copy.FindSignal(SignalKey(FrameKey(291, false), "Mode"));
    // The four owners are database, copy, frame and signal. A result with a control block of its
    // own would show a smaller count, and so would a copy that cloned the storage.
    QCOMPARE(frame.use_count(), 4L);
    QCOMPARE(signal.use_count(), 4L);
}

void LifetimeChecks::keysTellFramesApart()
{
    const DecodeDatabase first = Build(FirstModel());
    const DecodeDatabase second = Build(SecondModel());
    const FrameKey standard(17, false);
    const FrameKey extended(17, true);

    QCOMPARE(second.FindFrame(standard)->name, std::string("NewFrame"));
    QCOMPARE(second.FindFrame(extended)->name, std::string("Extended"));
    QCOMPARE(second.FindSignal(SignalKey(standard, "State")).get(),
             &second.GetFrames()[1].signals[1]);
    QCOMPARE(second.FindSignal(SignalKey(extended, "State")).get(),
             &second.GetFrames()[0].signals[0]);
    QVERIFY(!second.FindFrame(FrameKey(18, false)));
    QVERIFY(!second.FindSignal(SignalKey(standard, "Removed")));
    QVERIFY(second.FindSignal(SignalKey(standard, "Renamed")));
    QVERIFY(!second.FindSignal(SignalKey(FrameKey(999, false), "State")));
    QVERIFY(first.FindSignal(SignalKey(FrameKey(18, false), "State")));
    QVERIFY(first.FindFrame(standard)->GetKey() == second.FindFrame(standard)->GetKey());

    std::unordered_map<FrameKey, int, FrameKeyHasher> frames;
    frames[standard] = 1;
    frames[extended] = 2;
    QCOMPARE(frames.size(), std::size_t{2});
    std::unordered_map<SignalKey, int, SignalKeyHasher> signals;
    signals[SignalKey(standard, "State")] = 1;
    signals[SignalKey(extended, "State")] = 2;
    signals[SignalKey(standard, "Renamed")] = 3;
    signals[SignalKey(FrameKey(18, false), "State")] = 4;
    QCOMPARE(signals.size(), std::size_t{4});
    // The key is built afresh from a separate FrameKey and string, so finding entry 1 shows that
    // both hash and equality go by contents.
    QCOMPARE(signals.at(SignalKey(FrameKey(17, false), std::string("State"))), 1);
}

void LifetimeChecks::definitionsOutliveDatabases()
{
    const FrameKey key(17, false);
    std::shared_ptr<const DecodeFrame> frame;
    std::shared_ptr<const DecodeSignal> signal;
    {
        DecodeDatabase first = Build(FirstModel());
        DecodeDatabase copy = first;
        frame = first.FindFrame(key);
        QCOMPARE(frame.get(), &copy.GetFrames()[0]);
        signal = copy.FindSignal(SignalKey(key, "State"));
        QCOMPARE(signal.get(), &frame->signals[0]);

        first = Build(SecondModel());
        QCOMPARE(first.FindFrame(key)->name, std::string("NewFrame"));
        // Moving hands the storage over without copying it: copy turns into an empty database, and
        // third returns the same frame address as before. The same must hold for the move
        // assignment below.
        DecodeDatabase third(std::move(copy));
        QVERIFY(copy.GetFrames().empty());
        QVERIFY(!copy.FindFrame(key));
        QCOMPARE(third.FindFrame(key).get(), frame.get());

        DecodeDatabase fourth;
        fourth = std::move(third);
        QVERIFY(!third.FindFrame(key));
        QCOMPARE(fourth.FindFrame(key).get(), frame.get());
    }

    QCOMPARE(frame->name, std::string("OldFrame"));
    // By now the four databases are destroyed and only frame and signal keep the storage alive.
    // The weak pointer watches it without owning it.
    const std::weak_ptr<const DecodeFrame> watch = frame;
    frame.reset();
    // The signal alone keeps the whole storage, its frame included, so releasing the frame pointer
    // must not end it. Only dropping signal as well does.
    QVERIFY(!watch.expired());
    QCOMPARE(signal->name, std::string("State"));
    // The label was stored under uint64_t 1 and is looked up with int64_t 1: FindValueDescription
    // matches on the number, not on its type.
    QCOMPARE(*FindValueDescription(signal->valueDescriptions, std::int64_t{1}),
             std::string("Old label"));
    signal.reset();
    QVERIFY(watch.expired());
}

void LifetimeChecks::replacementSwapsWholeSnapshot()
{
    DecodeDatabase database = Build(SampleModel());
    // Both results are taken before the first replacement and read after the second, when database
    // no longer holds the storage they point into.
    const auto oldSignal = database.FindSignal(SignalKey(FrameKey(291, true), "State"));
    const auto oldPgn = database.FindFrameByPgn(61444);

    database = Build(ReplacementModel());
    QCOMPARE(database.GetFrames().size(), std::size_t{1});
    QVERIFY(!database.FindFrame(FrameKey(0x18F00442, true)));
    QVERIFY(!database.FindFrame(FrameKey(291, true)));
    QVERIFY(!database.FindFrameByPgn(0).definition);
    // Standard frame 291 exists before and after the replacement, so only its signals tell the
    // snapshots apart: State and Mode must be gone and NewState found.
    QVERIFY(!database.FindSignal(SignalKey(FrameKey(291, false), "State")));
    QVERIFY(!database.FindSignal(SignalKey(FrameKey(291, false), "Mode")));
    QCOMPARE(database.FindSignal(SignalKey(FrameKey(291, false), "NewState")).get(),
             &database.GetFrames()[0].signals[0]);

    database = Build(DbcDatabase());
    QVERIFY(database.GetFrames().empty());
    QVERIFY(!database.FindFrame(FrameKey(291, false)));
    QVERIFY(!database.FindSignal(SignalKey(FrameKey(291, false), "NewState")));
    QVERIFY(!database.FindFrameByPgn(61444).definition);

    QCOMPARE(oldSignal->comment, std::string("Extended signal comment"));
    QCOMPARE(oldPgn.definition->name, std::string("J1939"));
}

void LifetimeChecks::failedReplacementKeepsDatabase()
{
    const FrameKey key(0x123, false);
    const DbcDatabase model = ValidModel();
    DecodeDatabase database = Build(model);
    const std::shared_ptr<const DecodeFrame> held = database.FindFrame(key);
    // A copy of the frame's contents, which adds no owner to the storage; the count of 1 at the
    // end depends on that.
    const DecodeFrame valid = *held;

    DecodeFrame wrongId = valid;
    // 2048 is one above 2047, the largest 11-bit standard identifier.
    wrongId.canId = 2048;
    DbcDatabase infiniteFactor = model;
    infiniteFactor.frames[0].signals[0].factor = std::numeric_limits<double>::infinity();
    DbcDatabase twice = model;
    twice.frames[0].signals.push_back(twice.frames[0].signals[0]);

    // The right-hand side is built in full before the assignment begins. When that throws, the
    // assignment does not run, and database still returns the frame at the address in held.
    QCOMPARE(RejectionOf([&] { database = DecodeDatabase(FrameList{wrongId}); }),
             QString("Invalid normalized CAN ID: 2048"));
    QCOMPARE(database.FindFrame(key).get(), held.get());
    QCOMPARE(RejectionOf([&] { database = Build(infiniteFactor); }),
             QString("Invalid signal numeric parameters: Value"));
    QCOMPARE(database.FindFrame(key).get(), held.get());
    QCOMPARE(RejectionOf(
                 [&] {
                     database = DecodeDatabase(FrameList{valid, valid});
                 }),
             QString("Duplicate runtime frame key"));
    QCOMPARE(database.FindFrame(key).get(), held.get());
    QCOMPARE(RejectionOf([&] { database = Build(twice); }),
             QString("Duplicate runtime signal key: Value"));
    QCOMPARE(database.FindFrame(key).get(), held.get());
    QVERIFY(database.FindSignal(SignalKey(key, "Value")));
    QCOMPARE(database.GetFrames().size(), std::size_t{1});

    database = DecodeDatabase();
    QVERIFY(database.GetFrames().empty());
    QVERIFY(!database.FindFrame(key));
    QCOMPARE(held->canId, 0x123u);
    QCOMPARE(held.use_count(), 1L);
}

void LifetimeChecks::snapshotIgnoresLaterChanges()
{
    const FrameKey key(0x123, false);
    FrameList input{Build(ValidModel()).GetFrames()[0]};
    const DecodeDatabase fromList(input);
    // Changes a key field, a name, a plain number and a map entry, so a snapshot that shared one
    // of them with the caller's list would show it.
    input[0].canId = 456;
    input[0].signals[0].name = "Changed";
    input[0].signals[0].startBit = 4294967295u;
    input[0].signals[0].valueDescriptions[std::uint64_t{1}] = "Changed";
    QCOMPARE(fromList.FindFrame(key)->canId, 291u);
    QVERIFY(!fromList.FindFrame(FrameKey(456, false)));
    const auto value = fromList.FindSignal(SignalKey(key, "Value"));
    QVERIFY(value);
    QCOMPARE(value->startBit, 0u);
    QCOMPARE(*FindValueDescription(value->valueDescriptions, std::uint64_t{1}), std::string("One"));

    DbcDatabase model = ValidModel();
    const DecodeDatabase fromModel = Build(model);
    model.frames[0].canId = 2048;
    model.frames[0].signals[0].name = "Changed";
    model.frames[0].signals[0].valueDescriptions[std::uint64_t{1}] = "Changed";
    model.frames.clear();
    QVERIFY(fromModel.FindFrame(key));
    QVERIFY(!fromModel.FindFrame(FrameKey(0x800, false)));
    const auto kept = fromModel.FindSignal(SignalKey(key, "Value"));
    QVERIFY(kept);
    QCOMPARE(*FindValueDescription(kept->valueDescriptions, std::int64_t{1}), std::string("One"));

    const DbcDatabase sample = SampleModel();
    DbcDatabase changing = sample;
    const DecodeDatabase fromSample = Build(changing);
    changing.frames[0].name = "Changed";
    changing.frames[0].signals[1].receivers.clear();
    changing.frames[0].signals[1].valueDescriptions.clear();
    changing.frames.clear();
    CompareDatabase(fromSample, sample);
}

void LifetimeChecks::pgnLookups_data()
{
    QTest::addColumn<FrameList>("frames");
    QTest::addColumn<std::uint32_t>("pgn");
    // The index of the frame to be found, or -1 for no definition. The ambiguous column then tells
    // a clash from a plain miss.
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("ambiguous");

    // In J1939 a PDU format below 240 makes the next byte a destination address, which is not part
    // of the PGN: 0x18EF1242 and 0x18EF3443 both have PGN 0xEF00. From 240 on that byte belongs to
    // the PGN, so 0x18F00442 and 0x0CF00443 share 0xF004 and differ only in priority and source
    // address.
    const DecodeFrame a = MakePgnFrame(0x18EF1242, true, 0xEF00);
    const DecodeFrame b = MakePgnFrame(0x18EF3443, true, 0xEF00);
    const DecodeFrame c = MakePgnFrame(0x18F00442, true, 0xF004);
    const DecodeFrame d = MakePgnFrame(0x0CF00443, true, 0xF004);
    // Both orders are tried because an ambiguous PGN must give no definition at all, neither the
    // first frame nor the last.
    QTest::newRow("pdu1 pair") << FrameList{a, b} << 0xEF00u << -1 << true;
    QTest::newRow("pdu1 pair reversed") << FrameList{b, a} << 0xEF00u << -1 << true;
    QTest::newRow("pdu2 pair") << FrameList{c, d} << 0xF004u << -1 << true;
    QTest::newRow("pdu2 pair reversed") << FrameList{d, c} << 0xF004u << -1 << true;
    QTest::newRow("pair with unrelated pgn") << FrameList{a, b, c} << 0xF004u << 2 << false;
    QTest::newRow("pdu1 second without pgn")
        << FrameList{a, MakePgnFrame(0x18EF5699, false, 0)} << 0xEF00u << 0 << false;
    // The second frame carries the same PGN number but its hasPgn is false, so it neither matches
    // nor makes the lookup ambiguous.
    QTest::newRow("pdu2 second without pgn")
        << FrameList{c, MakePgnFrame(0x18F00499, false, 0xF004)} << 0xF004u << 0 << false;
    QTest::newRow("pgn field without flag")
        << FrameList{MakePgnFrame(0x18F00442, false, 0xF004)} << 0xF004u << -1 << false;
    // A PGN of 0 must not be read as having none; the flag alone decides.
    QTest::newRow("pgn 0 is a key") << FrameList{MakePgnFrame(0x123, true, 0)} << 0u << 0 << false;
    QTest::newRow("absent pgn") << FrameList{c} << 0xF005u << -1 << false;
    QTest::newRow("no frames") << FrameList{} << 0u << -1 << false;
}

void LifetimeChecks::pgnLookups()
{
    QFETCH(FrameList, frames);
    QFETCH(std::uint32_t, pgn);
    QFETCH(int, expected);
    QFETCH(bool, ambiguous);

    const DecodeDatabase database(frames);
    const PgnLookupResult result = database.FindFrameByPgn(pgn);
    QCOMPARE(result.ambiguous, ambiguous);
    if (expected < 0)
    {
        QVERIFY(!result.definition);
    }
    else
    {
        const DecodeFrame& stored = database.GetFrames()[static_cast<std::size_t>(expected)];
        QCOMPARE(result.definition.get(), &stored);
        QCOMPARE(database.FindFrame(stored.GetKey()).get(), &stored);
    }
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        QCOMPARE(database.FindFrame(frames[i].GetKey()).get(), &database.GetFrames()[i]);
    }
}

void LifetimeChecks::pgnResultOutlivesDatabase()
{
    DecodeDatabase database(FrameList{MakePgnFrame(0x18F00442, true, 0xF004)});
    const PgnLookupResult result = database.FindFrameByPgn(0xF004);
    QVERIFY(result.definition);
    const PgnLookupResult copy = result;
    QCOMPARE(copy.definition.get(), result.definition.get());

    database = DecodeDatabase();
    QCOMPARE(result.definition->pgn, 0xF004u);
    const PgnLookupResult after = database.FindFrameByPgn(0xF004);
    QVERIFY(!after.definition);
    QVERIFY(!after.ambiguous);
}

void LifetimeChecks::builderCopiesEveryField()
{
    SignalInfo selector = Scaled(MakeSignalInfo("Mode", 0, 64), 2, 3, 0, 513, "mode");
    selector.multiplexing.role = MultiplexRole::Selector;
    selector.receivers = {"ECU1", "ECU2"};
    selector.attributes = {{"GenSigStartValue", AttributeValue{std::int64_t{-5}}},
                           {"SigText", AttributeValue{std::string("text")}}};
    SignalInfo branch = Scaled(MakeSignalInfo("Branch", 71, 8), -2, 5, -249, 261, "rpm");
    // The selector is 64 bits wide, so even the largest uint64_t is a value it can take. Copying
    // the branch value through a narrower type would change it.
    branch.multiplexing = {MultiplexRole::Branch, MaxU64};
    branch.isLittleEndian = false;
    branch.isSigned = true;
    branch.receivers = {"ECU3", "ECU2"};
    branch.comment = "Branch comment";
    branch.valueDescriptions = {{std::int64_t{-1}, "Negative"}, {std::uint64_t{1}, "Positive"}};
    branch.attributes = {{"Scale", AttributeValue{0.5}}};
    SignalInfo little = Scaled(MakeSignalInfo("Always", 72, 8), 0.25, -1, -1, 62.75, "V");
    little.isSigned = true;
    SignalInfo big = MakeSignalInfo("Big", 95, 8);
    big.isLittleEndian = false;

    // Twelve bytes are just enough: start bit 95 is the top bit of byte 11, so Big takes the last
    // byte.
    FrameInfo first = MakeFrameInfo("Standard", 256, false, 12, {selector, branch, little, big});
    first.transmitter = "ECU1";
    first.comment = "Frame comment";
    first.frameFormat = "ExtendedCAN";
    first.cycleTimeMs = 25;
    first.attributes = {{"GenMsgCycleTime", AttributeValue{std::int64_t{25}}},
                        {"VFrameFormat", AttributeValue{std::int64_t{1}}}};
    // An extended frame with the largest dlc a byte can hold and no signals. Its cycle time is 0,
    // which must arrive as a value and stay distinct from the third frame's missing one.
    FrameInfo second = MakeFrameInfo("J1939", 0x18EF1242, true, 255);
    second.hasPgn = true;
    second.pgn = 0xEF00;
    second.transmitter = "ECU4";
    second.cycleTimeMs = 0;
    FrameInfo third = MakeFrameInfo("", 0, true, 0);

    DbcDatabase model;
    model.frames = {first, second, third};
    model.attributes = {{"BusType", AttributeValue{std::string("CAN")}}};
    model.attributeDefinitions["BusType"] = AttributeDefinition();
    model.attributeAssignments.push_back(AttributeAssignment());

    const DbcDatabase before = model;
    const DecodeDatabase database = Build(model);
    RETURN_IF_FAILED(CompareDatabase(database, model));
    QVERIFY(model.frames.size() == before.frames.size() && model.attributes == before.attributes);

    const auto& descriptions = database.GetFrames()[0].signals[1].valueDescriptions;
    QVERIFY(std::holds_alternative<std::int64_t>(descriptions.begin()->first));
    QVERIFY(std::holds_alternative<std::uint64_t>(descriptions.rbegin()->first));
    QVERIFY(!database.GetFrames()[2].frameFormat.has_value());
    QVERIFY(!database.GetFrames()[2].cycleTimeMs.has_value());
    QCOMPARE(database.FindFrameByPgn(0xEF00).definition.get(), &database.GetFrames()[1]);
}

void LifetimeChecks::parsedModelsBuild()
{
    DbcFiles files;
    const DbcParseResult sample = Parse(files, ReadFixture("sample.dbc"), true);
    QVERIFY(sample.diagnostics.empty());
    const DecodeDatabase sampleDatabase = Build(sample.database);
    // The first comparison tests the builder against the parser's output, the second against the
    // hand-built SampleModel, which also catches a parser error that the builder would faithfully
    // copy.
    RETURN_IF_FAILED(CompareDatabase(sampleDatabase, sample.database));
    RETURN_IF_FAILED(CompareDatabase(sampleDatabase, SampleModel()));

    // TwoFrameModel leaves pgn and hasPgn at their defaults, so the match below also expects a
    // parser with default options to leave them so for the extended frame.
    DbcDatabase twoFrames = DbcParser().ParseFile(files.Write(TwoFrameText));
    const DecodeDatabase twoFrameDatabase = Build(twoFrames);
    twoFrames.frames[0].name = "Changed";
    twoFrames.frames[0].signals[1].receivers.clear();
    twoFrames.frames[0].signals[1].valueDescriptions.clear();
    twoFrames.frames.clear();
    RETURN_IF_FAILED(CompareDatabase(twoFrameDatabase, TwoFrameModel()));

    const DbcParseResult replacement = Parse(files, ReplacementText, true);
    QVERIFY(replacement.diagnostics.empty());
    RETURN_IF_FAILED(CompareDatabase(Build(replacement.database), ReplacementModel()));

    // An empty file and one with header sections but no frames are both valid input and give an
    // empty database without diagnostics.
    for (const char* text : {"", "VERSION \"empty\"\nNS_ :\nBS_:\nBU_: Sender\n"})
    {
        const DbcParseResult empty = Parse(files, text, true);
        QVERIFY(empty.diagnostics.empty());
        QVERIFY(Build(empty.database).GetFrames().empty());
    }
}

void LifetimeChecks::parsedPgnLookups_data()
{
    QTest::addColumn<std::uint32_t>("identifier");
    QTest::addColumn<std::uint32_t>("canId");
    QTest::addColumn<std::uint32_t>("pgn");
    // The first two identifiers lack bit 31 but are too large for 11 bits, and are expected as
    // extended frames. The third is 2147483648 + 291: bit 31 is set, which leaves identifier
    // 0x123, and its PDU format is 0, so the PGN is 0.
    QTest::newRow("pdu1") << 0x18EF1242u << 0x18EF1242u << 0xEF00u;
    QTest::newRow("pdu2") << 0x18F00442u << 0x18F00442u << 0xF004u;
    QTest::newRow("flagged 0x123") << 2147483939u << 0x123u << 0u;
}

void LifetimeChecks::parsedPgnLookups()
{
    QFETCH(std::uint32_t, identifier);
    QFETCH(std::uint32_t, canId);
    QFETCH(std::uint32_t, pgn);

    DbcFiles files;
    const std::string text = "BO_ " + std::to_string(identifier) +
                             " Frame: 1 ECU\nSG_ Value : 0|8@1+ (2,1) [0|511] \"\" ECU\n";
    const DbcParseResult withPgn = Parse(files, text, true);
    QVERIFY(withPgn.diagnostics.empty());
    const DecodeDatabase database = Build(withPgn.database);
    const PgnLookupResult result = database.FindFrameByPgn(pgn);
    QVERIFY(result.definition);
    QVERIFY(!result.ambiguous);
    QCOMPARE(result.definition.get(), database.FindFrame(FrameKey(canId, true)).get());

    // The same text without J1939: the frame keeps its extended key but the PGN lookup fails, so
    // the PGN comes from the parser option and not from the builder or the database.
    const DbcParseResult withoutPgn = Parse(files, text, false);
    QVERIFY(withoutPgn.diagnostics.empty());
    const DecodeDatabase plain = Build(withoutPgn.database);
    QVERIFY(plain.FindFrame(FrameKey(canId, true)));
    QVERIFY(!plain.FindFrameByPgn(pgn).definition);
}

void LifetimeChecks::failedParseKeepsDatabase()
{
    DbcFiles files;
    const FrameKey key(17, false);
    DecodeDatabase database = Build(FirstModel());
    const std::shared_ptr<const DecodeFrame> held = database.FindFrame(key);

    const std::string invalid = files.Write("BO_ invalid\n");
    // ParseFile throws before Build is called, so the assignment does not happen and the held
    // frame stays the stored one.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, database = Build(DbcParser().ParseFile(invalid)));
    QCOMPARE(database.FindFrame(key).get(), held.get());

    // An empty file is no failure: it parses to no frames and so replaces the database, while held
    // still owns the old frame.
    database = Build(DbcParser().ParseFile(files.Write("")));
    QVERIFY(database.GetFrames().empty());
    QVERIFY(!database.FindFrame(key));
    QCOMPARE(held->name, std::string("OldFrame"));
}
