#include "bench_support.h"
#include "dbc_decode_builder.h"
#include "dbc_decoder.h"
#include "dbc_parser.h"

#include <benchmark/benchmark.h>

namespace
{

// Eight signals over eight bytes, Intel and Motorola mixed.
constexpr const char* kModelText =
    "BO_ 256 EngineData: 8 Ecu\n"
    " SG_ EngineSpeed : 0|16@1+ (0.125,0) [0|8191.875] \"rpm\" Gateway\n"
    " SG_ CoolantTemp : 16|8@1+ (1,-40) [-40|215] \"degC\" Gateway\n"
    " SG_ Throttle : 31|8@0+ (0.4,0) [0|102] \"%\" Gateway\n"
    " SG_ Torque : 39|16@0- (0.5,0) [-16384|16383.5] \"Nm\" Gateway\n"
    " SG_ Gear : 48|4@1+ (1,0) [0|15] \"\" Gateway\n"
    " SG_ Mode : 55|4@0+ (1,0) [0|15] \"\" Gateway\n"
    " SG_ Brake : 56|1@1+ (1,0) [0|1] \"\" Gateway\n"
    " SG_ Counter : 63|7@0+ (1,0) [0|127] \"\" Gateway\n";

const RawCanFrame kFrame{0x100, false, {0x10, 0x27, 0x5A, 0x80, 0xFF, 0x38, 0x93, 0xA5}};

const DbcDatabase& Model()
{
    static const DbcDatabase model = []
    {
        const TemporaryDbcFile file(kModelText);
        return DbcParser().ParseFile(file.Path());
    }();
    return model;
}

const DecodeDatabase& SharedDatabase()
{
    static const DecodeDatabase database = DbcDecodeBuilder().Build(Model());
    return database;
}

// Each thread decodes through its own copy of one database: all share one ownership count.
void BM_DecodeThreadsSharingDatabase(benchmark::State& state)
{
    const DecodeDatabase copy = SharedDatabase();
    DecodeLoop(state, copy, kFrame);
}
BENCHMARK(BM_DecodeThreadsSharingDatabase)->ThreadRange(1, 8)->UseRealTime();

// Each thread decodes through a database of its own, built from the same model.
void BM_DecodeThreadsOwnDatabase(benchmark::State& state)
{
    const DecodeDatabase own = DbcDecodeBuilder().Build(Model());
    DecodeLoop(state, own, kFrame);
}
BENCHMARK(BM_DecodeThreadsOwnDatabase)->ThreadRange(1, 8)->UseRealTime();

} // namespace
