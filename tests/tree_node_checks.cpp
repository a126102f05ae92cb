// Plain checks of the definition tree; no test framework, so each failure prints its place.
#include "dbc_tree_builder.h"
#include "record_compare.h"
#include "sample_model.h"
#include "tree_node.h"

#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Shared by the whole run: Check raises it and main turns a nonzero count into exit status 1.
int g_failures = 0;

// Hands the condition back, so that a caller can stop before it dereferences what a failed check
// was meant to establish. A failure is counted and printed, and the run goes on.
bool Check(bool holds, const char* condition, const char* file, int line)
{
    if (!holds)
    {
        ++g_failures;
        std::cerr << file << ':' << line << ": check failed: " << condition << '\n';
    }
    return holds;
}

// The cast lets pointers and optionals stand as conditions, since an optional converts to bool
// only explicitly.
#define CHECK(condition) Check(static_cast<bool>(condition), #condition, __FILE__, __LINE__)

// The largest index there is; adding 1 to it would wrap to 0, so a row test written that way would
// let it through.
constexpr std::size_t MaxSize = std::numeric_limits<std::size_t>::max();

SignalInfo MakeSignal(const std::string& name, std::uint32_t startBit, std::uint32_t length)
{
    SignalInfo signal;
    signal.name = name;
    signal.startBit = startBit;
    signal.length = length;
    return signal;
}

FrameInfo MakeFrame(const std::string& name, std::uint32_t canId, bool extended,
                    std::vector<SignalInfo> signals)
{
    FrameInfo frame;
    frame.name = name;
    frame.canId = canId;
    frame.isExtended = extended;
    frame.signals = std::move(signals);
    return frame;
}

// "Frame" 123 with Value and Other, once standard and once extended.
DbcDatabase TwinModel()
{
    // Both frames get the same name, identifier and signals, so a key that lost the extended flag
    // would mix them up.
    const std::vector<SignalInfo> signals = {MakeSignal("Value", 0, 8), MakeSignal("Other", 8, 8)};
    DbcDatabase model;
    model.frames = {MakeFrame("Frame", 123, false, signals),
                    MakeFrame("Frame", 123, true, signals)};
    return model;
}

bool HasKey(const std::optional<FrameKey>& key, std::uint32_t canId, bool extended)
{
    // An empty optional gives false here before it is dereferenced.
    return key && *key == FrameKey(canId, extended);
}

bool HasKey(const std::optional<SignalKey>& key, std::uint32_t canId, bool extended,
            const std::string& name)
{
    return key && *key == SignalKey(FrameKey(canId, extended), name);
}

// Returns the message of the std::invalid_argument that AddChild throws, or a marker text if it
// throws nothing. The child comes in by reference and is moved at the call itself, so the caller
// can see afterwards whether a refused insertion left its pointer filled.
std::string RefusalOf(TreeNode& parent, std::unique_ptr<TreeNode>& child)
{
    try
    {
        parent.AddChild(std::move(child));
    }
    catch (const std::invalid_argument& error)
    {
        return error.what();
    }
    return "<no exception>";
}

// Every child knows its parent and row, and every row past the end gives null.
void CheckLinks(const TreeNode& node)
{
    CHECK(node.GetChild(node.GetChildCount()) == nullptr);
    CHECK(node.GetChild(MaxSize) == nullptr);
    for (std::size_t row = 0; row < node.GetChildCount(); ++row)
    {
        const TreeNode* child = node.GetChild(row);
        // The lines below dereference the child, so the walk of this node ends at a null one.
        if (!CHECK(child != nullptr))
        {
            return;
        }
        CHECK(child->GetParent() == &node);
        CHECK(child->GetRow() == row);
        CheckLinks(*child);
    }
}

// The tree shows the model's frames and signals, in order, as copies of equal content.
void CheckShowsModel(const TreeNode& root, const DbcDatabase& model)
{
    CHECK(root.GetType() == NodeType::Root);
    CHECK(root.GetName() == "dbc");
    CHECK(root.GetParent() == nullptr && root.GetRow() == 0);
    CHECK(root.GetFrame() == nullptr && root.GetSignal() == nullptr);
    // With unequal counts, GetChild(i) could give null in the loop below or frames could go
    // unchecked, so the comparison stops here.
    if (!CHECK(root.GetChildCount() == model.frames.size()))
    {
        return;
    }
    for (std::size_t i = 0; i < model.frames.size(); ++i)
    {
        const FrameInfo& frame = model.frames[i];
        const TreeNode& frameNode = *root.GetChild(i);
        CHECK(frameNode.GetType() == NodeType::Frame && frameNode.GetName() == frame.name);
        CHECK(frameNode.GetSignal() == nullptr);
        CHECK(frameNode.GetFrame() && SameFrame(*frameNode.GetFrame(), frame));
        // Equal content at another address shows that the node holds a copy and does not point
        // into the model.
        CHECK(frameNode.GetFrame() != &frame);
        // A wrong signal count ends the comparison for this frame alone; the frames after it are
        // still compared.
        if (!CHECK(frameNode.GetChildCount() == frame.signals.size()))
        {
            continue;
        }
        for (std::size_t j = 0; j < frame.signals.size(); ++j)
        {
            const TreeNode& signalNode = *frameNode.GetChild(j);
            CHECK(signalNode.GetType() == NodeType::Signal);
            CHECK(signalNode.GetName() == frame.signals[j].name);
            CHECK(signalNode.GetFrame() == nullptr && signalNode.GetChildCount() == 0);
            CHECK(signalNode.GetSignal() && SameSignal(*signalNode.GetSignal(), frame.signals[j]));
        }
    }
    CheckLinks(root);
}

void EmptyModelGivesBareRoot()
{
    // A model without frames still gives a root node, which has no children and no key of either
    // kind.
    const std::unique_ptr<TreeNode> root = DbcTreeBuilder{}.Build(DbcDatabase{});
    if (!CHECK(root != nullptr))
    {
        return;
    }
    CheckShowsModel(*root, DbcDatabase{});
    CHECK(root->GetChild(0) == nullptr);
    CHECK(!root->GetFrameKey() && !root->GetSignalKey());
}

void StructureFollowsModelOrder()
{
    // The braced list keeps both models alive until the loop ends, so the reference stays valid.
    for (const DbcDatabase& model : {SampleModel(), TwinModel()})
    {
        const std::unique_ptr<TreeNode> root = DbcTreeBuilder{}.Build(model);
        CheckShowsModel(*root, model);
    }
    const std::unique_ptr<TreeNode> sample = DbcTreeBuilder{}.Build(SampleModel());
    // Child 1 is the extended frame, whose signal describes raw -2. The comparison includes the
    // integer type, so a key turned unsigned on the way would fail.
    CHECK(sample->GetChild(1)->GetChild(0)->GetSignal()->valueDescriptions.begin()->first ==
          RawSignalValue{std::int64_t{-2}});
    CHECK(sample->GetChild(2)->GetFrame()->pgn == 0xF004);

    // A null child is accepted without an exception and adds no row: the three frames remain.
    std::unique_ptr<TreeNode> none;
    sample->AddChild(std::move(none));
    CHECK(sample->GetChildCount() == 3);
}

void KeysComeFromTheFrameAbove()
{
    // The twin frames differ in the extended flag alone, so these keys come out right only if the
    // flag is taken from the frame above the signal.
    const std::unique_ptr<TreeNode> root = DbcTreeBuilder{}.Build(TwinModel());
    const TreeNode& standard = *root->GetChild(0);
    const TreeNode& extended = *root->GetChild(1);
    CHECK(HasKey(standard.GetFrameKey(), 123, false) && !standard.GetSignalKey());
    CHECK(HasKey(standard.GetChild(0)->GetFrameKey(), 123, false));
    CHECK(HasKey(standard.GetChild(0)->GetSignalKey(), 123, false, "Value"));
    CHECK(HasKey(standard.GetChild(1)->GetSignalKey(), 123, false, "Other"));
    CHECK(HasKey(extended.GetFrameKey(), 123, true));
    CHECK(HasKey(extended.GetChild(0)->GetSignalKey(), 123, true, "Value"));

    // A signal has no identifier of its own, so without a parent frame it has neither key.
    const TreeNode detachedSignal(MakeSignal("Value", 0, 8));
    CHECK(!detachedSignal.GetParent() && detachedSignal.GetRow() == 0);
    CHECK(!detachedSignal.GetFrameKey() && !detachedSignal.GetSignalKey());
    // A frame carries its identifier itself and needs no parent for its frame key.
    const TreeNode detachedFrame(MakeFrame("Frame", 123, true, {}));
    CHECK(HasKey(detachedFrame.GetFrameKey(), 123, true) && !detachedFrame.GetSignalKey());

    // Only the direct parent counts: no key under a root, none under a signal of a frame.
    auto underRoot = std::make_unique<TreeNode>(MakeSignal("UnderRoot", 0, 8));
    // Taken before the move, which hands over ownership but leaves the node at its address.
    const TreeNode* signal = underRoot.get();
    root->AddChild(std::move(underRoot));
    root->GetChild(0)->GetChild(0)->AddChild(
        std::make_unique<TreeNode>(MakeSignal("UnderSignal", 0, 8)));
    for (const TreeNode* node : {signal, standard.GetChild(0)->GetChild(0)})
    {
        CHECK(!node->GetFrameKey() && !node->GetSignalKey());
    }
}

void CopiesOutliveTheModel()
{
    // Held on the heap so that the model can be destroyed while the trees built from it live on.
    auto model = std::make_unique<DbcDatabase>(TwinModel());
    model->frames[0].signals[0].receivers = {"ECU"};
    model->frames[0].signals[1].valueDescriptions[std::uint64_t{1}] = "One";
    // Copied before the changes below; this is the content the first tree must still show at the
    // end.
    const DbcDatabase snapshot = *model;
    const std::unique_ptr<TreeNode> first = DbcTreeBuilder{}.Build(*model);

    model->frames[0].name = "Changed";
    model->frames[0].signals[0].receivers.clear();
    model->frames[0].signals[1].valueDescriptions.clear();
    // Copied out first, because clear() destroys the element it comes from.
    const FrameInfo extended = model->frames[1];
    model->frames.clear();
    model->frames.push_back(extended);
    const std::unique_ptr<TreeNode> second = DbcTreeBuilder{}.Build(*model);
    // Row 0 now holds the extended twin, so the second tree follows the changed model while the
    // first keeps its two frames.
    CHECK(HasKey(second->GetChild(0)->GetFrameKey(), 123, true));
    model->frames.clear();
    model.reset();

    CheckShowsModel(*first, snapshot);
    CHECK(HasKey(first->GetChild(0)->GetChild(0)->GetSignalKey(), 123, false, "Value"));
}

void AppendingMovesNoNode()
{
    std::unique_ptr<TreeNode> root = DbcTreeBuilder{}.Build(TwinModel());
    TreeNode* frame = root->GetChild(0);
    const TreeNode* signal = frame->GetChild(0);
    const std::string* name = &signal->GetName();
    // With the two original children this makes 66 on both levels, enough growth to move nodes if
    // they were stored directly in an array. The added nodes repeat one name and identifier, which
    // the tree accepts.
    for (int i = 0; i < 64; ++i)
    {
        root->AddChild(std::make_unique<TreeNode>(MakeFrame("More", 1, false, {})));
        frame->AddChild(std::make_unique<TreeNode>(MakeSignal("More", 0, 1)));
    }
    CHECK(root->GetChild(0) == frame && frame->GetChild(0) == signal);
    CHECK(root->GetChildCount() == 66 && frame->GetChildCount() == 66);
    CHECK(&signal->GetName() == name);
    CheckLinks(*root);

    // Ownership passes to another pointer while the root stays at its address, so the children's
    // parent links must still hold.
    const std::unique_ptr<TreeNode> owner = std::move(root);
    CHECK(root == nullptr && owner->GetChild(0) == frame);
    CHECK(HasKey(signal->GetSignalKey(), 123, false, "Value"));
    CheckLinks(*owner);
}

void MisuseIsRefusedBeforeAnyChange()
{
    std::unique_ptr<TreeNode> root = DbcTreeBuilder{}.Build(TwinModel());
    TreeNode* const rootAddress = root.get();
    // The root is offered as a child of itself, then of a signal two levels down. Accepting either
    // would make a cycle in which the tree owns itself.
    CHECK(RefusalOf(*root, root) == "Cannot insert a node into its own subtree");
    CHECK(root.get() == rootAddress && root->GetChildCount() == 2);
    TreeNode& deepSignal = *root->GetChild(0)->GetChild(1);
    CHECK(RefusalOf(deepSignal, root) == "Cannot insert a node into its own subtree");
    CHECK(root.get() == rootAddress && deepSignal.GetChildCount() == 0);

    // An owning pointer that aliases a node of the tree, so the refusals must leave it alone.
    std::unique_ptr<TreeNode> attached(root->GetChild(1));
    CHECK(RefusalOf(*attached->GetChild(0), attached) ==
          "Cannot insert a node into its own subtree");
    // This node lies outside the tree, so the subtree rule does not apply and the refusal comes
    // from the child's existing parent.
    TreeNode other;
    CHECK(RefusalOf(other, attached) == "Child is already attached");
    CHECK(attached.get() == root->GetChild(1) && other.GetChildCount() == 0);
    // The tree still owns this node. Without the release, both owners would delete it at the end
    // of the function.
    attached.release();
    CheckShowsModel(*root, TwinModel());
}

} // namespace

int main()
{
    EmptyModelGivesBareRoot();
    StructureFollowsModelOrder();
    KeysComeFromTheFrameAbove();
    CopiesOutliveTheModel();
    AppendingMovesNoNode();
    MisuseIsRefusedBeforeAnyChange();
    if (g_failures != 0)
    {
        std::cerr << g_failures << " check(s) failed\n";
        return 1;
    }
    return 0;
}
