/*
 * Nodes are added in database order; an empty database yields a bare root, not null.
 */
#include "dbc_tree_builder.h"

std::unique_ptr<TreeNode> DbcTreeBuilder::Build(const DbcDatabase& database) const
{
    auto root = std::make_unique<TreeNode>();
    for (const FrameInfo& frame : database.frames)
    {
        auto frameNode = std::make_unique<TreeNode>(frame);
        for (const SignalInfo& signal : frame.signals)
        {
            frameNode->AddChild(std::make_unique<TreeNode>(signal));
        }
        // Signals go in first, as this move empties frameNode.
        root->AddChild(std::move(frameNode));
    }
    return root;
}
