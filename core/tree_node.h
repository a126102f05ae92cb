#pragma once

#include "definition_key.h"
#include "frame_info.h"
#include "signal_info.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class NodeType : int
{
    Root = 0,
    Frame = 1,
    Signal = 2,
};

// A node of the definition tree. Nodes never move once created, so plain pointers to
// them (and to their names and copies) stay valid while the root of their tree lives.
class TreeNode
{
public:
    TreeNode();
    explicit TreeNode(const FrameInfo& frame);
    explicit TreeNode(const SignalInfo& signal);
    ~TreeNode() = default;

    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;
    TreeNode(TreeNode&&) = delete;
    TreeNode& operator=(TreeNode&&) = delete;

    // Takes the child over; refuses (throwing std::invalid_argument, the caller keeps
    // the child) a node of this node's own upward chain or one that has a parent.
    void AddChild(std::unique_ptr<TreeNode>&& child);

    const TreeNode* GetParent() const { return m_parent; }
    std::size_t GetRow() const { return m_row; }
    std::optional<FrameKey> GetFrameKey() const;
    std::optional<SignalKey> GetSignalKey() const;
    std::size_t GetChildCount() const { return m_children.size(); }
    const TreeNode* GetChild(std::size_t row) const;
    TreeNode* GetChild(std::size_t row);
    NodeType GetType() const { return m_type; }
    const std::string& GetName() const { return m_name; }
    const FrameInfo* GetFrame() const { return m_frame.get(); }
    const SignalInfo* GetSignal() const { return m_signal.get(); }

private:
    TreeNode* m_parent = nullptr;
    std::size_t m_row = 0;
    NodeType m_type;
    std::string m_name;
    std::vector<std::unique_ptr<TreeNode>> m_children;
    std::unique_ptr<FrameInfo> m_frame;
    std::unique_ptr<SignalInfo> m_signal;
};
