#pragma once

#include "dbc_decoder.h"
#include "dbc_diagnostic.h"
#include "dbc_parser.h"

#include <string>
#include <vector>

// Shared by the thread checks and the first-use probe, which runs in a process of its own
// and so must not need Qt.

// Frames for tests/fixtures/sample.dbc read with J1939: a selected and an inactive branch,
// a frame found by PGN, an unknown and a short one.
std::vector<RawCanFrame> SampleTraffic();

// Results as text, so that runs in other threads or processes compare exactly.
std::string DescribeParse(const DbcParseResult& result);
std::string DescribeDecoded(const DecodedFrameValue& frame);

// The empty frame list, a parse of the file with J1939, its database and the decoded
// traffic, in the order a fresh process first reaches them.
std::string DescribeSampleRun(const DbcParser& parser, const std::string& path);
