/*
 * Answers Qt's item view calls straight from a TreeNode tree. Each index carries the pointer of
 * its node, which Node checks and unwraps before another method reads it; an invalid index stands
 * for the root. index and parent walk the tree down and up, while data picks the answer by role
 * first, then by column, then by whether the node holds a frame or a signal. SetTree is the one
 * place where the tree changes, and it does so inside a model reset.
 */
#include "dbc_tree_model.h"

#include <QList>
#include <QMap>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace
{

QString Text(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Keeps the map's order, so keys -1 (signed) and 3 (unsigned) come out as -1, then 3. Each entry
// keeps its key's signedness, as an unsigned key above the signed range would not fit a qlonglong.
QList<QVariant> ToVariantList(const ValueDescriptions& values)
{
    QList<QVariant> list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const auto& [key, description] : values)
    {
        QMap<QString, QVariant> entry;
        if (const auto* signedKey = std::get_if<std::int64_t>(&key))
        {
            entry.insert(QStringLiteral("value"), QVariant::fromValue(qlonglong{*signedKey}));
        }
        else
        {
            entry.insert(QStringLiteral("value"),
                         QVariant::fromValue(qulonglong{std::get<std::uint64_t>(key)}));
        }
        entry.insert(QStringLiteral("description"), Text(description));
        list.append(QVariant(entry));
    }
    return list;
}

// Gives the plain values, so canId stays a number here while FrameDisplay makes it hexadecimal
// text. An invalid QVariant tells Qt that the role has no data.
QVariant FrameRoleData(const FrameInfo& frame, int role)
{
    switch (role)
    {
    case DbcTreeModel::CanIdRole:
        return QVariant(static_cast<uint>(frame.canId));
    case DbcTreeModel::PayloadLengthRole:
        return QVariant(static_cast<int>(frame.dlc));
    case DbcTreeModel::ExtendedRole:
        return QVariant(frame.isExtended);
    default:
        return QVariant();
    }
}

QVariant SignalRoleData(const SignalInfo& signal, int role)
{
    switch (role)
    {
    case DbcTreeModel::ValueDescriptionsRole:
        return QVariant(ToVariantList(signal.valueDescriptions));
    case DbcTreeModel::StartBitRole:
        return QVariant(static_cast<uint>(signal.startBit));
    case DbcTreeModel::BitLengthRole:
        return QVariant(static_cast<uint>(signal.length));
    case DbcTreeModel::LittleEndianRole:
        return QVariant(signal.isLittleEndian);
    case DbcTreeModel::SignedRole:
        return QVariant(signal.isSigned);
    case DbcTreeModel::UnitRole:
        return QVariant(Text(signal.unit));
    default:
        return QVariant();
    }
}

QVariant FrameDisplay(const FrameInfo& frame, int column)
{
    switch (column)
    {
    case DbcTreeModel::CanId:
        return QVariant(QStringLiteral("0x%1").arg(frame.canId, 0, 16).toUpper());
    case DbcTreeModel::PayloadLength:
        return QVariant(static_cast<int>(frame.dlc));
    default:
        return QVariant();
    }
}

// Byte order and signedness become words here, where SignalRoleData hands out the bools. The frame
// columns fall to the default and stay blank.
QVariant SignalDisplay(const SignalInfo& signal, int column)
{
    switch (column)
    {
    case DbcTreeModel::StartBit:
        return QVariant(static_cast<uint>(signal.startBit));
    case DbcTreeModel::BitLength:
        return QVariant(static_cast<uint>(signal.length));
    case DbcTreeModel::ByteOrder:
        return QVariant(signal.isLittleEndian ? QStringLiteral("Intel")
                                              : QStringLiteral("Motorola"));
    case DbcTreeModel::Signed:
        return QVariant(signal.isSigned ? QStringLiteral("Signed") : QStringLiteral("Unsigned"));
    case DbcTreeModel::Unit:
        return QVariant(Text(signal.unit));
    default:
        return QVariant();
    }
}

} // namespace

DbcTreeModel::DbcTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

DbcTreeModel::~DbcTreeModel() = default;

void DbcTreeModel::SetTree(std::unique_ptr<TreeNode> root)
{
    // A null root passes. Checking ahead of the reset leaves the shown tree and the views' indexes
    // untouched by a refusal.
    if (root && (root->GetType() != NodeType::Root || root->GetParent() != nullptr))
    {
        if (root->GetParent() != nullptr)
        {
            // Its parent owns it; destroying it here would free it a second time.
            static_cast<void>(root.release());
        }
        throw std::invalid_argument("Model requires a detached root node");
    }
    beginResetModel();
    // This frees the old tree, and with it the nodes that old indexes point to, so it must stay
    // between the two reset calls, which make views drop those indexes.
    m_root = std::move(root);
    endResetModel();
}

const TreeNode* DbcTreeModel::Node(const QModelIndex& index) const
{
    // The model check must come before the cast below: an index of another model, such as a proxy,
    // carries a pointer that need not be a TreeNode.
    if (!index.isValid() || index.model() != this || index.column() < 0 ||
        index.column() >= ColumnCount || index.row() < 0)
    {
        return nullptr;
    }
    return static_cast<const TreeNode*>(index.constInternalPointer());
}

QModelIndex DbcTreeModel::index(int row, int column, const QModelIndex& parentIndex) const
{
    // Only column 0 has children, the usual convention for Qt tree models; rowCount keeps the same
    // rule.
    if (row < 0 || column < 0 || column >= ColumnCount ||
        (parentIndex.isValid() && parentIndex.column() != 0))
    {
        return QModelIndex();
    }
    const TreeNode* owner = parentIndex.isValid() ? Node(parentIndex) : m_root.get();
    const TreeNode* child = owner ? owner->GetChild(static_cast<std::size_t>(row)) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex DbcTreeModel::parent(const QModelIndex& childIndex) const
{
    const TreeNode* node = Node(childIndex);
    const TreeNode* parentNode = node ? node->GetParent() : nullptr;
    // The root has no index of its own, so a top-level row reports an invalid parent.
    if (parentNode == nullptr || parentNode == m_root.get())
    {
        return QModelIndex();
    }
    // Column 0 whatever the child's column, to equal the index under which the children were
    // reached.
    return createIndex(static_cast<int>(parentNode->GetRow()), 0, parentNode);
}

int DbcTreeModel::rowCount(const QModelIndex& parentIndex) const
{
    if (parentIndex.isValid() && parentIndex.column() != 0)
    {
        return 0;
    }
    const TreeNode* node = parentIndex.isValid() ? Node(parentIndex) : m_root.get();
    if (node == nullptr)
    {
        return 0;
    }
    // Qt counts rows in int, so a larger child count is capped rather than wrapped.
    constexpr auto maxRows = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(std::min(node->GetChildCount(), maxRows));
}

int DbcTreeModel::columnCount(const QModelIndex& parentIndex) const
{
    if (!parentIndex.isValid())
    {
        return ColumnCount;
    }
    return Node(parentIndex) ? ColumnCount : 0;
}

Qt::ItemFlags DbcTreeModel::flags(const QModelIndex& item) const
{
    return Node(item) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant DbcTreeModel::data(const QModelIndex& item, int role) const
{
    const TreeNode* node = Node(item);
    if (node == nullptr)
    {
        return QVariant();
    }
    const FrameInfo* frame = node->GetFrame();
    const SignalInfo* signal = node->GetSignal();
    // Decoded only where asked for: views ask for the display text of every cell.
    const auto comment = [frame, signal]
    {
        return QVariant(frame ? Text(frame->comment) : signal ? Text(signal->comment) : QString());
    };
    if (role == Qt::ToolTipRole || role == CommentRole)
    {
        return comment();
    }
    if (role == NodeTypeRole)
    {
        return QVariant(static_cast<int>(node->GetType()));
    }
    // Like the comment and type above, these roles ignore the column. A role of the other kind of
    // node, such as CanIdRole on a signal, gives an invalid QVariant.
    if (role != Qt::DisplayRole)
    {
        return frame    ? FrameRoleData(*frame, role)
               : signal ? SignalRoleData(*signal, role)
                        : QVariant();
    }
    if (item.column() == Name)
    {
        return QVariant(Text(node->GetName()));
    }
    if (item.column() == Comment)
    {
        return comment();
    }
    return frame    ? FrameDisplay(*frame, item.column())
           : signal ? SignalDisplay(*signal, item.column())
                    : QVariant();
}

QVariant DbcTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Positions follow the Column enum, so a new column needs its text at the same place; the
    // compiler rejects too many texts but not too few.
    static constexpr std::array<const char*, ColumnCount> headers = {
        "Name",       "CAN ID", "Payload (bytes)", "Start bit", "Length (bits)", "Byte order",
        "Signedness", "Unit",   "Comment"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
    {
        return QVariant();
    }
    return QVariant(QString::fromLatin1(headers[static_cast<std::size_t>(section)]));
}
