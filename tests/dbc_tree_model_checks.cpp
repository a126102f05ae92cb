/*
 * Checks DbcTreeModel, an item model with frames as top-level rows and signals as their children,
 * through the calls a view would use. Each slot makes its own model and hands it trees, parsed
 * from a fixture or put together by hand. The data slot is driven by a table that names a tree, a
 * position, a column and a role, and compares values together with their types. Other slots watch
 * reset signals and persistent indexes to see when the contents change and when they must not. The
 * main function creates the Qt application before the checks run.
 */
#include "check_support.h"
#include "dbc_parser.h"
#include "dbc_tree_builder.h"
#include "dbc_tree_model.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Stands in the column field of a test row; being negative, it cannot be mistaken for one of the
// columns 0 to 8.
const int AllColumns = -1;

// Parses a fixture and builds its tree. The database is a temporary that is gone when this
// returns, so the tree must not depend on it.
std::unique_ptr<TreeNode> FixtureTree(const std::string& fileName)
{
    return DbcTreeBuilder{}.Build(DbcParser{}.ParseFile(FixturePath(fileName)));
}

// One extended frame "Extended" with one signed Motorola signal, put together by hand.
std::unique_ptr<TreeNode> ExtendedTree()
{
    SignalInfo signal;
    signal.name = "SignedMotorola";
    // Start 7 with 16 bits in Motorola order fills bytes 0 and 1: bits 7 to 0, then 15 to 8.
    signal.startBit = 7;
    signal.length = 16;
    signal.isLittleEndian = false;
    signal.isSigned = true;
    signal.unit = "rpm";
    signal.comment = "Signal tooltip";
    FrameInfo frame;
    frame.name = "Extended";
    // Too large for an 11-bit identifier, so isExtended has to be set with it.
    frame.canId = 0x18F00442;
    frame.isExtended = true;
    frame.dlc = 8;
    frame.comment = "Frame tooltip";
    frame.signals = {signal};
    DbcDatabase model;
    model.frames = {frame};
    return DbcTreeBuilder{}.Build(model);
}

// The name "extended" selects the tree made by hand; any other is taken as a fixture's file name
// without ".dbc".
std::unique_ptr<TreeNode> TreeNamed(const QString& name)
{
    return name == "extended" ? ExtendedTree() : FixtureTree(name.toStdString() + ".dbc");
}

// Equal values of equal types, lists and maps element by element.
bool SameTyped(const QVariant& actual, const QVariant& expected)
{
    // QVariant's own comparison converts between number types, so 8 and 8u would pass as equal.
    // Comparing the types first catches a model that changes a value's type, and keeps an invalid
    // value apart from an empty text or list.
    if (actual.isValid() != expected.isValid() || actual.metaType() != expected.metaType())
    {
        return false;
    }
    // == on a list would compare the elements with the same conversions, so each pair goes through
    // SameTyped again.
    if (expected.metaType() == QMetaType::fromType<QVariantList>())
    {
        const QVariantList a = actual.toList();
        const QVariantList e = expected.toList();
        return a.size() == e.size() && std::equal(a.begin(), a.end(), e.begin(), SameTyped);
    }
    if (expected.metaType() == QMetaType::fromType<QVariantMap>())
    {
        const QVariantMap a = actual.toMap();
        const QVariantMap e = expected.toMap();
        // Equal key lists mean equal sizes, so the walk cannot run past the end of e. Both maps
        // are iterated in key order, so values of the same key meet.
        return a.keys() == e.keys() && std::equal(a.begin(), a.end(), e.begin(), SameTyped);
    }
    return actual == expected;
}

QString Describe(const QVariant& value)
{
    QString text;
    // QDebug prints the type of a variant next to its value, which tells 8 from 8u in a failure
    // text. The temporary ends with this statement, so text is complete when it is returned.
    QDebug(&text) << value;
    return text;
}

// The shape of one element in the ValueDescriptionsRole list. The number keeps the type it is
// passed with, because SameTyped looks at it.
QVariant Entry(const QVariant& value, const char* description)
{
    return QVariantMap{{"value", value}, {"description", QString::fromUtf8(description)}};
}

} // namespace

// Declared in a source file, so the code that moc generates for Q_OBJECT is included at the end of
// this file; without that the class does not link.
class TreeModelChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testerAcceptsEveryState();
    void navigation();
    void foreignAndOutOfRangeIndexes();
    void data_data();
    void data();
    void headers();
    void resetsAreCounted();
    void refusedTreesChangeNothing();
};

// Leads one model through a series of states: filled, refilled, after a refusal, with an empty
// root, filled again and without a tree. The tester listens to the model's signals and, in Fatal
// mode, ends the program at the first inconsistency, so much of the checking happens while SetTree
// runs.
void TreeModelChecks::testerAcceptsEveryState()
{
    DbcTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const char* fixture : {"status.dbc", "sample.dbc", "utf8.dbc"})
    {
        model.SetTree(FixtureTree(fixture));
        QVERIFY(model.rowCount() > 0);
    }
    // A node holding a frame is not a root, so it is refused with this message.
    QCOMPARE(RejectionOf([&] { model.SetTree(std::make_unique<TreeNode>(FrameInfo{})); }),
             QString("Model requires a detached root node"));
    // An empty database still gives a root, only without children, whereas the nullptr below gives
    // no root at all. Both show as zero rows.
    model.SetTree(DbcTreeBuilder{}.Build(DbcDatabase{}));
    QCOMPARE(model.rowCount(), 0);
    model.SetTree(FixtureTree("status.dbc"));
    model.SetTree(nullptr);
    QCOMPARE(model.rowCount(), 0);
}

void TreeModelChecks::navigation()
{
    DbcTreeModel model;
    // Before a tree is set the nine columns exist already, but no row does.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 9);
    QVERIFY(!model.index(0, 0).isValid());
    model.SetTree(FixtureTree("status.dbc"));
    QCOMPARE(model.rowCount(), 2);
    // Signals per frame in status.dbc: two under the first, one under the second.
    const int signalCounts[] = {2, 1};
    for (int r = 0; r < 2; ++r)
    {
        const QModelIndex frame = model.index(r, 0);
        for (int c = 0; c < 9; ++c)
        {
            const QModelIndex cell = model.index(r, c);
            QVERIFY(!model.parent(cell).isValid());
            // By Qt's convention only column 0 carries children. The other cells of a frame row
            // report none, though their column count is still 9.
            QCOMPARE(model.rowCount(cell), c == 0 ? signalCounts[r] : 0);
            QCOMPARE(model.columnCount(cell), 9);
        }
        for (int s = 0; s < signalCounts[r]; ++s)
        {
            for (int c = 0; c < 9; ++c)
            {
                const QModelIndex cell = model.index(s, c, frame);
                // The parent is the frame's cell in column 0, whichever column the signal cell is
                // in.
                QCOMPARE(model.parent(cell), frame);
                QCOMPARE(model.rowCount(cell), 0);
                // Signals are the lowest level, so nothing can be reached below them.
                QVERIFY(!model.index(0, 0, cell).isValid());
                QCOMPARE(model.flags(cell), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                // The model is read-only: setData answers false, and the name read at the end is
                // still the one from the fixture.
                QVERIFY(!model.setData(cell, QString("Changed"), Qt::EditRole));
            }
        }
    }
    QVERIFY(!model.setData(model.index(0, 0), QString("Changed"), Qt::EditRole));
    QCOMPARE(model.data(model.index(0, 0)), QVariant(QString("Status")));
}

void TreeModelChecks::foreignAndOutOfRangeIndexes()
{
    DbcTreeModel model;
    model.SetTree(FixtureTree("status.dbc"));
    // Valid rows are 0 and 1, valid columns 0 to 8. The first four miss by one. The last two ask
    // for a child that does not exist: below a cell in column 1, and row 2 under a frame with two
    // signals.
    for (const QModelIndex& index :
         {model.index(-1, 0), model.index(2, 0), model.index(0, -1), model.index(0, 9),
          model.index(0, 0, model.index(0, 1)), model.index(2, 0, model.index(0, 0))})
    {
        QVERIFY(!index.isValid());
    }
    const QModelIndex invalid;
    QVERIFY(!model.parent(invalid).isValid());
    QCOMPARE(model.flags(invalid), Qt::NoItemFlags);
    QVERIFY(!model.data(invalid).isValid());

    DbcTreeModel other;
    other.SetTree(FixtureTree("status.dbc"));
    // Both models hold the same fixture, so row and column would fit either one. Only the model an
    // index belongs to tells it apart, and this has to be tested before anything else the index
    // carries is used.
    for (const QModelIndex& foreign : {other.index(0, 0), other.index(0, 3, other.index(0, 0))})
    {
        QVERIFY(foreign.isValid());
        QVERIFY(!model.index(0, 0, foreign).isValid());
        QVERIFY(!model.parent(foreign).isValid());
        QCOMPARE(model.rowCount(foreign), 0);
        // One of the model's own cells would give 9 here.
        QCOMPARE(model.columnCount(foreign), 0);
        QVERIFY(!model.data(foreign).isValid());
        QVERIFY(!model.data(foreign, DbcTreeModel::NodeTypeRole).isValid());
        QCOMPARE(model.flags(foreign), Qt::NoItemFlags);
    }
}

namespace
{

// One frame or signal row of a fixture tree; signalRow -1 is the frame row itself.
struct TreeRow
{
    const char* tree = "";
    int frameRow = 0;
    int signalRow = -1;
};

// Fills the first three columns in one go, so the order must match the addColumn calls in
// data_data. Qt Test turns the const char* into the QString that the first column asks for.
QTestData& operator<<(QTestData& data, const TreeRow& row)
{
    return data << row.tree << row.frameRow << row.signalRow;
}

} // namespace

void TreeModelChecks::data_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<int>("frameRow");
    QTest::addColumn<int>("signalRow"); // -1: the frame row itself
    QTest::addColumn<int>("column");    // AllColumns: the same answer in each of the nine
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    const int display = Qt::DisplayRole;
    // An invalid variant: the expected answer where a column or role does not apply to the row.
    const QVariant none;
    // The rows the checks look at, named after the frame or signal in the fixture.
    const TreeRow status{.tree = "status", .frameRow = 0, .signalRow = -1};
    const TreeRow state{.tree = "status", .frameRow = 0, .signalRow = 0};
    const TreeRow other{.tree = "status", .frameRow = 0, .signalRow = 1};
    const TreeRow second{.tree = "status", .frameRow = 1, .signalRow = -1};
    const TreeRow extended{.tree = "extended", .frameRow = 0, .signalRow = -1};
    const TreeRow signedMotorola{.tree = "extended", .frameRow = 0, .signalRow = 0};
    const TreeRow heater{.tree = "utf8", .frameRow = 0, .signalRow = -1};
    const TreeRow temperature{.tree = "utf8", .frameRow = 0, .signalRow = 0};
    const TreeRow level{.tree = "utf8", .frameRow = 0, .signalRow = 1};

    // Columns 3 to 7 belong to signals and stay invalid for a frame. The payload length is
    // expected as an int, not as an unsigned number.
    const QVariant statusRow[] = {
        QString("Status"),       QString("0X100"), 8, none, none, none, none, none,
        QString("Frame comment")};
    // A signal leaves the CAN ID and payload columns invalid. Start bit and length are unsigned,
    // so a plain 0 or 8 would fail the type comparison.
    const QVariant stateRow[] = {QString("State"),
                                 none,
                                 none,
                                 0u,
                                 8u,
                                 QString("Intel"),
                                 QString("Unsigned"),
                                 QString("rpm"),
                                 QString("Signal comment")};
    // Adds eighteen rows, nine for each of the two nodes, with the column number in the name to
    // tell them apart in the output.
    for (int c = 0; c < 9; ++c)
    {
        QTest::addRow("Status column %d", c) << status << c << display << statusRow[c];
        QTest::addRow("State column %d", c) << state << c << display << stateRow[c];
    }
    // The negative key comes as qlonglong and the others as qulonglong, in rising order. The last
    // one is 2^64-1, which fits no qlonglong and which a double cannot hold exactly.
    const QVariantList stateValues = {Entry(qlonglong{-1}, "Negative"), Entry(qulonglong{0}, "Off"),
                                      Entry(qulonglong{18446744073709551615ULL}, "Maximum")};
    // The display role depends on the column and names one; the other roles must answer alike in
    // all nine. An empty string or list expected from a signal means that the field exists and
    // holds nothing, while none means that the row has no such field: UnitRole gives "" for other
    // but none for status.
    const struct
    {
        const char* name;
        TreeRow node;
        int column;
        int role;
        QVariant expected;
    } rows[] = {
        {"Status CanIdRole", status, AllColumns, DbcTreeModel::CanIdRole, 256u},
        {"Status PayloadLengthRole", status, AllColumns, DbcTreeModel::PayloadLengthRole, 8},
        {"Status NodeTypeRole", status, AllColumns, DbcTreeModel::NodeTypeRole, 1},
        {"Status ExtendedRole", status, AllColumns, DbcTreeModel::ExtendedRole, false},
        {"Status ValueDescriptionsRole", status, AllColumns, DbcTreeModel::ValueDescriptionsRole,
         none},
        {"Status UnitRole", status, AllColumns, DbcTreeModel::UnitRole, none},
        {"Status EditRole", status, AllColumns, Qt::EditRole, none},
        {"Status UserRole", status, AllColumns, Qt::UserRole, none},
        {"State NodeTypeRole", state, AllColumns, DbcTreeModel::NodeTypeRole, 2},
        {"State ToolTipRole", state, AllColumns, Qt::ToolTipRole, QString("Signal comment")},
        {"State StartBitRole", state, AllColumns, DbcTreeModel::StartBitRole, 0u},
        {"State BitLengthRole", state, AllColumns, DbcTreeModel::BitLengthRole, 8u},
        {"State LittleEndianRole", state, AllColumns, DbcTreeModel::LittleEndianRole, true},
        {"State SignedRole", state, AllColumns, DbcTreeModel::SignedRole, false},
        {"State CanIdRole", state, AllColumns, DbcTreeModel::CanIdRole, none},
        {"State ValueDescriptionsRole", state, AllColumns, DbcTreeModel::ValueDescriptionsRole,
         stateValues},
        {"Other ValueDescriptionsRole", other, AllColumns, DbcTreeModel::ValueDescriptionsRole,
         QVariantList()},
        {"Other UnitRole", other, AllColumns, DbcTreeModel::UnitRole, QString("")},
        {"Other Unit column", other, DbcTreeModel::Unit, display, QString("")},
        {"Other CommentRole", other, AllColumns, DbcTreeModel::CommentRole, QString("")},
        {"Other Comment column", other, DbcTreeModel::Comment, display, QString("")},
        {"Second ToolTipRole", second, AllColumns, Qt::ToolTipRole, QString("")},
        {"Extended Name", extended, DbcTreeModel::Name, display, QString("Extended")},
        {"Extended CanId", extended, DbcTreeModel::CanId, display, QString("0X18F00442")},
        {"Extended ToolTipRole", extended, AllColumns, Qt::ToolTipRole, QString("Frame tooltip")},
        {"Extended CommentRole", extended, AllColumns, DbcTreeModel::CommentRole,
         QString("Frame tooltip")},
        {"Extended CanIdRole", extended, AllColumns, DbcTreeModel::CanIdRole, 0x18F00442u},
        {"Extended PayloadLengthRole", extended, AllColumns, DbcTreeModel::PayloadLengthRole, 8},
        {"Extended ExtendedRole", extended, AllColumns, DbcTreeModel::ExtendedRole, true},
        {"Extended unknown role", extended, AllColumns, Qt::UserRole + 1000, none},
        {"SignedMotorola Name", signedMotorola, DbcTreeModel::Name, display,
         QString("SignedMotorola")},
        {"SignedMotorola ByteOrder", signedMotorola, DbcTreeModel::ByteOrder, display,
         QString("Motorola")},
        {"SignedMotorola Signed", signedMotorola, DbcTreeModel::Signed, display, QString("Signed")},
        {"SignedMotorola ToolTipRole", signedMotorola, AllColumns, Qt::ToolTipRole,
         QString("Signal tooltip")},
        {"SignedMotorola CommentRole", signedMotorola, AllColumns, DbcTreeModel::CommentRole,
         QString("Signal tooltip")},
        {"SignedMotorola StartBitRole", signedMotorola, AllColumns, DbcTreeModel::StartBitRole, 7u},
        {"SignedMotorola BitLengthRole", signedMotorola, AllColumns, DbcTreeModel::BitLengthRole,
         16u},
        {"SignedMotorola LittleEndianRole", signedMotorola, AllColumns,
         DbcTreeModel::LittleEndianRole, false},
        {"SignedMotorola SignedRole", signedMotorola, AllColumns, DbcTreeModel::SignedRole, true},
        {"SignedMotorola UnitRole", signedMotorola, AllColumns, DbcTreeModel::UnitRole,
         QString("rpm")},
        {"SignedMotorola ValueDescriptionsRole", signedMotorola, AllColumns,
         DbcTreeModel::ValueDescriptionsRole, QVariantList()},
        {"SignedMotorola unknown role", signedMotorola, AllColumns, Qt::UserRole + 1000, none},
        {"UTF-8 frame comment", heater, DbcTreeModel::Comment, display,
         QString::fromUtf8("Heizung für den Innenraum")},
        {"UTF-8 CanId", heater, DbcTreeModel::CanId, display, QString("0X18FEF422")},
        {"UTF-8 unit", temperature, DbcTreeModel::Unit, display, QString::fromUtf8("°C")},
        {"UTF-8 UnitRole", temperature, AllColumns, DbcTreeModel::UnitRole,
         QString::fromUtf8("°C")},
        {"UTF-8 signal comment", temperature, AllColumns, Qt::ToolTipRole,
         QString::fromUtf8("Température de l’habitacle")},
        {"UTF-8 descriptions", level, AllColumns, DbcTreeModel::ValueDescriptionsRole,
         QVariantList{Entry(qulonglong{0}, "Aus"), Entry(qulonglong{255}, "Größte Stufe")}},
    };
    for (const auto& row : rows)
    {
        QTest::newRow(row.name) << row.node << row.column << row.role << row.expected;
    }
}

void TreeModelChecks::data()
{
    QFETCH(QString, tree);
    QFETCH(int, frameRow);
    QFETCH(int, signalRow);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    // A new model and tree for every table row, so no row depends on what an earlier one did.
    DbcTreeModel model;
    model.SetTree(TreeNamed(tree));
    // AllColumns widens the range to 0 to 8; a single column makes the loop run once.
    const int first = column == AllColumns ? 0 : column;
    const int last = column == AllColumns ? 8 : column;
    for (int c = first; c <= last; ++c)
    {
        // A signal is reached through its frame's cell in column 0, since the other cells have no
        // children.
        const QModelIndex item = signalRow < 0
                                     ? model.index(frameRow, c)
                                     : model.index(signalRow, c, model.index(frameRow, 0));
        // An index that missed would give an invalid value and so pass every row that expects
        // none.
        QVERIFY(item.isValid());
        const QVariant actual = model.data(item, role);
        QVERIFY2(SameTyped(actual, expected), qPrintable(QString("column %1: %2, expected %3")
                                                             .arg(c)
                                                             .arg(Describe(actual))
                                                             .arg(Describe(expected))));
    }
}

void TreeModelChecks::headers()
{
    const char* const texts[] = {"Name",       "CAN ID",        "Payload (bytes)",
                                 "Start bit",  "Length (bits)", "Byte order",
                                 "Signedness", "Unit",          "Comment"};
    DbcTreeModel model;
    // The first pass has no tree and the second has one, because the headers must not depend on
    // the contents.
    for (bool withTree : {false, true})
    {
        for (int section = 0; section < 9; ++section)
        {
            const QVariant header = model.headerData(section, Qt::Horizontal);
            QVERIFY(SameTyped(header, QString(texts[section])));
            // Only the display role of the horizontal header has an answer here.
            QVERIFY(!model.headerData(section, Qt::Horizontal, Qt::ToolTipRole).isValid());
            QVERIFY(!model.headerData(section, Qt::Vertical).isValid());
        }
        QVERIFY(!model.headerData(-1, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(9, Qt::Horizontal).isValid());
        // Runs at the end of the first pass, so the second one finds a filled model.
        if (!withTree)
        {
            model.SetTree(FixtureTree("status.dbc"));
        }
    }
}

void TreeModelChecks::resetsAreCounted()
{
    DbcTreeModel model;
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QString before;
    QString after;
    // Both handlers read the model from within the signal. The old tree must still answer during
    // modelAboutToBeReset, and the new one must be in place at modelReset. Each reset overwrites
    // the texts, so after the second SetTree they hold the names from that change.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset,
            [&] { before = model.data(model.index(0, 0)).toString(); });
    connect(&model, &QAbstractItemModel::modelReset,
            [&] { after = model.data(model.index(0, 0)).toString(); });

    model.SetTree(FixtureTree("status.dbc"));
    // A reset makes persistent indexes invalid, whereas a plain QModelIndex would keep its old
    // values and show nothing.
    const QPersistentModelIndex frame(model.index(0, 0));
    const QPersistentModelIndex signal(model.index(0, 4, model.index(0, 0)));
    QVERIFY(frame.isValid() && signal.isValid());
    model.SetTree(FixtureTree("utf8.dbc"));
    QVERIFY(!frame.isValid() && !signal.isValid());
    QCOMPARE(model.rowCount(), 1);
    // The old tree lives until the announcement has been read, the new one after the reset.
    QCOMPARE(before, QString("Status"));
    QCOMPARE(after, QString("Heater"));

    const QPersistentModelIndex heater(model.index(0, 0));
    model.SetTree(nullptr);
    QVERIFY(!heater.isValid());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.index(0, 0).isValid());
    // Setting nullptr on a model without a tree still counts as a reset: status.dbc, utf8.dbc and
    // nullptr twice make 4.
    model.SetTree(nullptr);
    QCOMPARE(reset.count(), 4);
    QCOMPARE(aboutToReset.count(), 4);

    model.SetTree(FixtureTree("status.dbc"));
    const QPersistentModelIndex status(model.index(1, 0));
    model.SetTree(DbcTreeBuilder{}.Build(DbcDatabase{}));
    // Two more than before: status.dbc once again and the empty root.
    QCOMPARE(reset.count(), 6);
    QVERIFY(!status.isValid());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.index(0, 0).isValid());
}

void TreeModelChecks::refusedTreesChangeNothing()
{
    DbcTreeModel model;
    model.SetTree(FixtureTree("status.dbc"));
    // Created after the first SetTree, so both counts start at 0 and have to stay there.
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const QPersistentModelIndex kept(model.index(0, 0));

    const QString refusal = "Model requires a detached root node";
    // Detached, but holding a signal here and a frame below instead of being a root.
    QCOMPARE(RejectionOf([&] { model.SetTree(std::make_unique<TreeNode>(SignalInfo{})); }),
             refusal);
    QCOMPARE(RejectionOf([&] { model.SetTree(std::make_unique<TreeNode>(FrameInfo{})); }), refusal);

    // Attached nodes belong to their parents: a refusal must leave them there, not free them.
    const std::unique_ptr<TreeNode> holder = FixtureTree("status.dbc");
    // A default node is a root by type, so row 2 can be refused only for having a parent. Row 0 is
    // a frame and has a parent as well.
    holder->AddChild(std::make_unique<TreeNode>());
    for (std::size_t row : {std::size_t{2}, std::size_t{0}})
    {
        // For a moment the node has two owners, holder and the unique_ptr made here. SetTree has
        // to let go of the pointer when it refuses, or the node would be freed while holder still
        // owns it.
        QCOMPARE(
            RejectionOf([&] { model.SetTree(std::unique_ptr<TreeNode>(holder->GetChild(row))); }),
            refusal);
    }
    // Two frames from the fixture and the added root make 3. Reading their types, parents and
    // names through holder shows that the refusals left them in place.
    QCOMPARE(holder->GetChildCount(), std::size_t{3});
    QCOMPARE(holder->GetChild(2)->GetType(), NodeType::Root);
    QCOMPARE(holder->GetChild(2)->GetParent(), holder.get());
    QCOMPARE(holder->GetChild(0)->GetName(), std::string("Status"));
    QCOMPARE(holder->GetChild(0)->GetChildCount(), std::size_t{2});

    QCOMPARE(aboutToReset.count(), 0);
    QCOMPARE(reset.count(), 0);
    // A reset would have made this index invalid, even if the same tree had been put back.
    QVERIFY(kept.isValid());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(kept), QVariant(QString("Status")));
}

int main(int argc, char** argv)
{
    // The platform plugin is chosen while QGuiApplication is constructed, so the variable has to
    // be set before that. "offscreen" needs no display, and a value that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    TreeModelChecks checks;
    return QTest::qExec(&checks, argc, argv);
}

#include "dbc_tree_model_checks.moc"
