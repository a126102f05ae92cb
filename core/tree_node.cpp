/*
 * Builds a tree whose nodes own their children and point back to their parent. A frame or signal
 * node keeps its own heap copy of the definition it was made from. Keys are not stored but worked
 * out from that copy and, for a signal, from the frame above it.
 */
#include "tree_node.h"

#include <stdexcept>

TreeNode::TreeNode() : m_type(NodeType::Root), m_name("dbc") {}

TreeNode::TreeNode(const FrameInfo& frame)
    : m_type(NodeType::Frame), m_name(frame.name), m_frame(std::make_unique<FrameInfo>(frame))
{
}

TreeNode::TreeNode(const SignalInfo& signal)
    : m_type(NodeType::Signal), m_name(signal.name), m_signal(std::make_unique<SignalInfo>(signal))
{
}

void TreeNode::AddChild(std::unique_ptr<TreeNode>&& child)
{
    if (!child)
    {
        return;
    }
    // Owning itself or an ancestor would close a cycle of owners; a detached root passes the
    // parent check below, so only this walk catches it.
    for (const TreeNode* node = this; node != nullptr; node = node->m_parent)
    {
        if (node == child.get())
        {
            throw std::invalid_argument("Cannot insert a node into its own subtree");
        }
    }
    if (child->m_parent != nullptr)
    {
        throw std::invalid_argument("Child is already attached");
    }
    m_children.push_back(std::move(child));
    TreeNode& appended = *m_children.back();
    appended.m_parent = this;
    // Children are only ever appended, so this row stays right.
    appended.m_row = m_children.size() - 1;
}

std::optional<FrameKey> TreeNode::GetFrameKey() const
{
    if (m_frame)
    {
        return FrameKey(m_frame->canId, m_frame->isExtended);
    }
    // A signal node outside a frame has no key.
    if (m_signal && m_parent != nullptr && m_parent->m_type == NodeType::Frame)
    {
        return m_parent->GetFrameKey();
    }
    return std::nullopt;
}

std::optional<SignalKey> TreeNode::GetSignalKey() const
{
    const std::optional<FrameKey> frameKey = GetFrameKey();
    if (m_signal && frameKey)
    {
        return SignalKey(*frameKey, m_signal->name);
    }
    return std::nullopt;
}

const TreeNode* TreeNode::GetChild(std::size_t row) const
{
    return row < m_children.size() ? m_children[row].get() : nullptr;
}

TreeNode* TreeNode::GetChild(std::size_t row)
{
    return row < m_children.size() ? m_children[row].get() : nullptr;
}
