#include "dbc_decode_builder.h"

#include <cstddef>

namespace
{

// Filled in place at the end of its list: building a record and then moving it in would
// touch every field twice.
void FillDecodeSignal(DecodeSignal& signal, const SignalInfo& source)
{
    signal.multiplexing = source.multiplexing;
    signal.name = source.name;
    signal.startBit = source.startBit;
    signal.length = source.length;
    signal.byteOrder = source.isLittleEndian ? ByteOrder::Intel : ByteOrder::Motorola;
    signal.valueType = source.isSigned ? ValueType::Signed : ValueType::Unsigned;
    signal.factor = source.factor;
    signal.offset = source.offset;
    signal.minimum = source.minimum;
    signal.maximum = source.maximum;
    signal.unit = source.unit;
    signal.receivers = source.receivers;
    signal.valueDescriptions = source.valueDescriptions;
    signal.comment = source.comment;
    signal.attributes = source.attributes;
}

void FillDecodeFrame(DecodeFrame& frame, const FrameInfo& source)
{
    frame.name = source.name;
    frame.canId = source.canId;
    frame.isExtended = source.isExtended;
    frame.dlc = source.dlc;
    frame.pgn = source.pgn;
    frame.hasPgn = source.hasPgn;
    frame.transmitter = source.transmitter;
    frame.comment = source.comment;
    frame.attributes = source.attributes;
    frame.frameFormat = source.frameFormat;
    frame.cycleTimeMs = source.cycleTimeMs;
    frame.signals.reserve(source.signals.size());
    for (const SignalInfo& signal : source.signals)
    {
        FillDecodeSignal(frame.signals.emplace_back(), signal);
    }
}

} // namespace

DecodeDatabase DbcDecodeBuilder::Build(const DbcDatabase& source) const
{
    // Each frame is converted straight into the database's storage: no list of its own that
    // would be copied and then freed.
    std::size_t signalCount = 0;
    for (const FrameInfo& frame : source.frames)
    {
        signalCount += frame.signals.size();
    }
    return DecodeDatabase(source.frames.size(), signalCount,
                          [&source](std::size_t index, DecodeFrame& frame)
                          { FillDecodeFrame(frame, source.frames[index]); });
}
