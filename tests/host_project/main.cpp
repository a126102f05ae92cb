/*
 * Parses one DBC file and hands the same parsed database to both builders, so that the frames of
 * one view can be counted against the child nodes of the other.
 */
#include "dbc_decode_builder.h"
#include "dbc_parser.h"
#include "dbc_tree_builder.h"

#include <iostream>

// Parses the file named on the command line and builds both views of it.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: dbc_host FILE.dbc\n";
        return 2;
    }
    const DbcParseResult result = DbcParser{}.ParseFileWithDiagnostics(argv[1]);
    if (result.HasErrors())
    {
        std::cerr << argv[1] << ": not parsed\n";
        return 1;
    }
    const DecodeDatabase database = DbcDecodeBuilder{}.Build(result.database);
    const auto tree = DbcTreeBuilder{}.Build(result.database);
    std::cout << database.GetFrames().size() << " frames, " << tree->GetChildCount()
              << " frame nodes\n";
    // Differing counts end in status 1, as a failed parse does.
    return database.GetFrames().size() == tree->GetChildCount() ? 0 : 1;
}
