#pragma once

#include "dbc_database.h"
#include "tree_node.h"

#include <memory>

// Turns a model into a tree of root, frame and signal nodes holding copies of the records.
class DbcTreeBuilder
{
public:
    std::unique_ptr<TreeNode> Build(const DbcDatabase& database) const;
};
