#pragma once

#include "tree_node.h"

#include <QAbstractItemModel>
#include <QModelIndex>
#include <QVariant>

#include <memory>

// Read-only item model over a definition tree: the root's children (the frames of a built
// tree) are the top-level rows, their children (the signals) the rows below them. Indexes
// carry plain node pointers, valid until the next accepted SetTree.
class DbcTreeModel : public QAbstractItemModel
{
public:
    enum Column
    {
        Name = 0,
        CanId = 1,
        PayloadLength = 2,
        StartBit = 3,
        BitLength = 4,
        ByteOrder = 5,
        Signed = 6,
        Unit = 7,
        Comment = 8,
        ColumnCount = 9,
    };

    enum Role
    {
        NodeTypeRole = Qt::UserRole + 1,
        CanIdRole,
        PayloadLengthRole,
        StartBitRole,
        BitLengthRole,
        LittleEndianRole,
        SignedRole,
        UnitRole,
        CommentRole,
        ValueDescriptionsRole,
        ExtendedRole,
    };

    explicit DbcTreeModel(QObject* parent = nullptr);
    ~DbcTreeModel() override;

    // Shows the tree (null empties the model) inside one model reset. Refuses, before any
    // notification, a root that is not a detached Root node.
    void SetTree(std::unique_ptr<TreeNode> root);

    QModelIndex index(int row, int column,
                      const QModelIndex& parentIndex = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& childIndex) const override;
    using QObject::parent;
    int rowCount(const QModelIndex& parentIndex = QModelIndex()) const override;
    int columnCount(const QModelIndex& parentIndex = QModelIndex()) const override;
    QVariant data(const QModelIndex& item, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& item) const override;

private:
    const TreeNode* Node(const QModelIndex& index) const;

    std::unique_ptr<TreeNode> m_root;
};
