/*
 * Exercises a register's clipboard, drag and drop, grouping and deletion through a real
 * LedgerTransactionsViewController on a fake view, against books held in memory by the fixture. A
 * test builds its entries and groups first and then opens the pane, which empties the undo stack,
 * so a later undo name or step comes from the command under test. The test then sets the fake
 * view's selection or names a drop target, runs the command, and checks the managed objects, the
 * order of the top rows and the undo state. User defaults are shared between tests, so they are
 * cleared before use and restored where a test changes them.
 */
#include "foundation/RelationalPasteboard.h"
#include "foundation/RelationalPasteboardObject.h"
#include "model/GenericGroup.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "register/LedgerTransactionsViewController.h"
#include "support/FakeLedgerView.h"
#include "support/RegisterBooks.h"

#include <gtest/gtest.h>

using namespace wf;
using wf::test::FakeLedgerView;
using wf::test::RegisterBooks;

namespace {

// A Checking register on a fake view, its rows sorted by date.
struct ClipRegister {
    // Member order matters: the clock is set before the books are built, and since members are
    // destroyed in reverse, the pane goes before the view and the books it was given pointers to.
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scoped{clock};
    RegisterBooks books;
    FakeLedgerView view;
    std::unique_ptr<LedgerTransactionsViewController> pane;

    ClipRegister() {
        // The standard defaults outlive a fixture. A column layout or sort order left under a key
        // such as "LedgerTransactionsView Bank SortKeys" would shift the row and column positions
        // these tests count on.
        for (const char* key : {"VisibleColumns", "OutlineColumn", "ColumnWidths", "SortKeys", "SortOrder"})
            UserDefaults::standard().removeObject(QStringLiteral("LedgerTransactionsView Bank ") + QLatin1String(key));
        UserDefaults::standard().removeObject("DelimitedTextSeparator");
        UserDefaults::standard().removeObject("GroupLevelsShown");
    }
    // Call this once the books are filled. Pending changes are processed before the undo stack is
    // emptied, so that building the entries leaves no step behind; tests read canUndo() and the
    // undo name straight after a single command.
    void open() {
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
        pane = std::make_unique<LedgerTransactionsViewController>(books.document.get());
        pane->setView(&view);
        pane->setAccounts({books.checking});
        EXPECT_TRUE(pane->reloadWithTimeout(86400));
        // The reload can return while the running balance is still being worked out, so the event
        // loop turns until that walk ends and the rows are settled.
        runEventLoopUntil([&] {
            return !pane->outlineController()->isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey);
        });
    }
    OutlineController& tree() { return *pane->outlineController(); }
    OutlineItemPtr row(ManagedObject* o) { return tree().itemForObject(objectValue(o)); }
    // A nested group gets the Checking account as well as its parent link, because the account is
    // set before the parent is looked at.
    ManagedObject* group(const QString& name, ManagedObject* parent = nullptr) {
        auto* g = books.context->insert<ManagedObject>("LedgerTransactionGroup");
        g->setValueForKey(objectValue(books.checking), "account");
        g->setValueForKey(name, "name");
        if (parent)
            g->setValueForKey(objectValue(parent), "transactionGroup");
        return g;
    }
    // The same key links a leg to its group and a group to its parent.
    void put(ManagedObject* o, ManagedObject* g) { o->setValueForKey(objectValue(g), "transactionGroup"); }
    // The legs of the top rows, as shown.
    QList<ManagedObject*> top() {
        // Groups come back as well as legs, hence the general object type. Rows inside a group are
        // left out: a group holding two entries counts as one object here.
        QList<ManagedObject*> objects;
        for (const OutlineItemPtr& i : tree().visibleItems())
            objects << objectAs<ManagedObject>(i->object());
        return objects;
    }
    // Fetches from the whole context, not from the register's rows, so both sides of an entry
    // count: one two-leg entry gives 2 although Checking shows one row. Objects marked deleted are
    // skipped.
    QList<LedgerTransaction*> legs() {
        QList<LedgerTransaction*> all;
        for (ManagedObject* o : books.context->executeFetch(FetchRequest("LedgerTransaction")))
            if (auto* l = dynamic_cast<LedgerTransaction*>(o); l && !l->isDeleted())
                all << l;
        return all;
    }
};

// An entry made for a plain date reads back at 12:00, so an exact comparison with its date needs
// the same time of day.
QDateTime noon(int day) { return QDateTime(QDate(2026, 3, day), QTime(12, 0)); }

TEST(RegisterClipboardRows, ClosureFollowsExpansionAndTextIndentsMembers) {
    ClipRegister r;
    auto* a = r.books.entry(r.books.checking, r.books.groceries, -10, QDate(2026, 3, 1), "Market");
    auto* b = r.books.entry(r.books.checking, r.books.rent, -900, QDate(2026, 3, 2), "March rent");
    auto* c = r.books.entry(r.books.checking, r.books.groceries, -5, QDate(2026, 3, 3), "Bakery");
    // b alone is cleared. That makes inner, which holds just b, fully cleared, while outer also
    // reaches the uncleared a and so is mixed.
    b->setCleared(true);
    ManagedObject* outer = r.group("Home");
    ManagedObject* inner = r.group("Rent", outer);
    // The tree is now outer holding a and inner, inner holding b, with c left at the top level.
    // The depths 1, 2 and 0 of a, b and c give the indents checked below.
    r.put(a, outer);
    r.put(b, inner);
    r.open();
    const OutlineItemPtr outerRow = r.row(outer), innerRow = r.row(inner);
    ASSERT_TRUE(outerRow && innerRow);

    // Expanded: the group, then its shown members depth first; a selected member is listed once.
    auto objects = [&](const OutlineItemList& rows) {
        QList<ManagedObject*> list;
        for (const OutlineItemPtr& i : rows)
            list << objectAs<ManagedObject>(i->object());
        return list;
    };
    // Selecting outer already brings in a, inner and b, so b, selected as well, must not be added
    // again: outer, a, inner, b and c make 5.
    const auto closure = r.pane->clipboard().transitiveClosureOfSelectedItems({outerRow, r.row(b), r.row(c)});
    EXPECT_EQ(objects(closure).size(), 5);
    EXPECT_EQ(objects(closure).first(), outer);
    EXPECT_EQ(objects(closure).count(b), 1);
    EXPECT_EQ(objects(closure).last(), c);
    // Collapsed: only the group itself.
    r.view.collapsed.insert(outerRow.get());
    EXPECT_EQ(objects(r.pane->clipboard().transitiveClosureOfSelectedItems({outerRow})), QList<ManagedObject*>{outer});
    r.view.collapsed.clear();

    // Fields are written in the order of the view's columns, so a column's index in this list is
    // also its field's index in a line of text.
    const QStringList columns = r.view.tableColumnIdentifiers();
    const QString outline = r.pane->columnLayout().outlineColumn();
    const int nameAt = int(columns.indexOf(outline)), clearedAt = int(columns.indexOf("cleared"));
    ASSERT_GE(nameAt, 0);
    ASSERT_GE(clearedAt, 0) << columns.join(",").toStdString();
    auto fields = [&](ManagedObject* o) {
        QString line = r.pane->clipboard().stringRepresentationOfItem(*r.row(o));
        EXPECT_TRUE(line.endsWith('\n'));
        line.chop(1);
        // The line's closing newline is chopped first, or it would stick to the last field. The
        // split keeps empty fields, so an uncleared row still yields one field per column and the
        // indexes stay aligned.
        return line.split(UserDefaults::standard().stringForKey("DelimitedTextSeparator"));
    };
    // Top-level rows have no indent; one level down, one indent string; two, two.
    auto indent = [&](ManagedObject* o) {
        const QString text = fields(o)[nameAt];
        EXPECT_FALSE(text.trimmed().isEmpty());
        // Trimming removes the leading blanks, so the difference in length is the indent: 4
        // characters for each level, 4 for a and 8 for b. Trailing blanks in a name would be
        // counted too.
        return text.size() - text.trimmed().size();
    };
    EXPECT_EQ(indent(c), 0);
    EXPECT_EQ(indent(outer), 0);
    EXPECT_EQ(indent(a), 4);
    EXPECT_EQ(indent(b), 8);
    EXPECT_EQ(fields(b).size(), columns.size());
    // Check boxes: "Y", "Mixed" for a group with some cleared members, empty for none.
    EXPECT_EQ(fields(b)[clearedAt], "Y");
    EXPECT_EQ(fields(c)[clearedAt], "");
    EXPECT_EQ(fields(inner)[clearedAt], "Y");
    EXPECT_EQ(fields(outer)[clearedAt], "Mixed");

    // Another separator, in the heading and the rows alike.
    UserDefaults::standard().setObject(QString(";"), "DelimitedTextSeparator");
    const QStringList lines = r.pane->clipboard().stringRepresentationOfItems({r.row(c)}).split('\n');
    // One heading line and one row, each ended by a newline, split into three parts, the last of
    // them empty.
    ASSERT_EQ(lines.size(), 3);
    // n columns are joined by n - 1 separators. An equal count in both lines shows that the
    // heading and the row line up.
    EXPECT_EQ(lines[0].count(';'), columns.size() - 1);
    EXPECT_EQ(lines[1].count(';'), columns.size() - 1);
    EXPECT_TRUE(lines[1].contains("Bakery"));
    UserDefaults::standard().removeObject("DelimitedTextSeparator");
}

TEST(RegisterClipboardPaste, CopiedRowPastesAsASecondBalancedPostingInOneStep) {
    ClipRegister r;
    auto* leg = r.books.entry(r.books.checking, r.books.savings, -100, QDate(2026, 3, 4), "To savings");
    r.open();
    r.view.selection = {r.row(leg)};
    const auto rows = r.pane->clipboard().copySelection();
    ASSERT_EQ(rows.objects.size(), 1);
    EXPECT_FALSE(rows.text.isEmpty());
    // The archive is what gets pasted; the text made by the same copy is only checked for being
    // there. One row comes back because the entry's other leg belongs to Savings, which this
    // register does not show.
    const auto pasted = r.pane->clipboard().pasteArchive(rows.archive, "Paste");
    ASSERT_EQ(pasted.size(), 1);
    auto* copy = objectAs<LedgerTransaction>(pasted.first()->object());
    ASSERT_TRUE(copy && copy != leg);
    ASSERT_TRUE(copy->journalEntry());
    EXPECT_NE(copy->journalEntry(), leg->journalEntry());
    // Copying a single leg carries its whole entry, so the new entry has two legs of its own and
    // does not share the original's. Their amounts, -100 and 100, must cancel out.
    EXPECT_EQ(copy->journalEntry()->transactions().size(), 2);
    Decimal sum;
    for (LedgerTransaction* l : copy->journalEntry()->transactions())
        sum = sum + Decimal::fromDouble(l->amount());
    EXPECT_TRUE(sum.isZero());
    EXPECT_EQ(copy->date(), leg->date()) << "a paste keeps its values";
    // The pasted rows become the selection, replacing the row that was copied.
    EXPECT_EQ(r.view.selection, pasted);
    // Two legs of the original entry and two of the pasted one.
    EXPECT_EQ(r.legs().size(), 4);
    EXPECT_EQ(r.books.undoManager()->undoActionName(), "Paste");
    // A single undo has to take away the entry and both of its legs; a paste split over several
    // steps would leave more than 2 here.
    r.books.undoManager()->undo();
    EXPECT_EQ(r.legs().size(), 2);
    EXPECT_EQ(r.top().size(), 1);
}

TEST(RegisterClipboardPaste, HostileDataInsertsNothing) {
    ClipRegister r;
    auto* leg = r.books.entry(r.books.checking, r.books.savings, -100, QDate(2026, 3, 4));
    r.open();
    const QString document = r.books.document->documentIdentifier();
    RelationalPasteboardContext owner;
    // Builds a pasteboard record by hand, so that a case can hold combinations that archiving real
    // objects would not give, such as a leg with no entry.
    auto object = [&](const QString& entity, const QVariantMap& properties, bool proxy = false) {
        RelationalPasteboardObject* o = owner.make(entity, proxy);
        o->setProperties(properties);
        return objectValue(o);
    };
    // No case may insert a thing; logsError tells the two ways apart. Data that cannot be decoded
    // or breaks the expected structure must log an error, while empty data, an entry as the root
    // and a leg without its entry are passed over quietly.
    struct Case {
        const char* what;
        QByteArray data;
        bool logsError;
    };
    const QByteArray valid = RelationalPasteboard::archive({leg}, document);
    const Case cases[] = {
        {"no data", QByteArray(), false},
        {"bytes of another program", QByteArray("\x04\x0bstreamtyped garbage", 20), true},
        {"a truncated archive", valid.left(valid.size() / 2), true},
        {"a list of numbers", TypedStreamWriter::archive(QVariantList{1, 2, 3}), true},
        {"an account and its graph", RelationalPasteboard::archive({r.books.savings}, document), true},
        {"an entry as a root", RelationalPasteboard::archive({leg->journalEntry()}, document), false},
        {"a leg without its entry",
         TypedStreamWriter::archive(
             QVariantList{object("LedgerTransaction", {{"amount", 5.0}, {"name", QString("orphan")}})}),
         false},
        {"a leg naming an existing entry",
         TypedStreamWriter::archive(QVariantList{
             object("LedgerTransaction", {{"amount", 5.0}, {"journalEntry", object("JournalEntry", {}, true)}})}),
         true},
        {"a calendar event where legs go",
         TypedStreamWriter::archive(QVariantList{object("CalendarEvent", {{"name", QString("x")}})}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counts the four kinds of object these archives could add, accounts among them for the
        // case that carries an account's graph. An object inserted and then deleted again counts
        // as none.
        auto count = [&] {
            qsizetype n = 0;
            for (const char* entity : {"LedgerTransaction", "JournalEntry", "CalendarEvent", "LedgerAccount"})
                for (ManagedObject* o : r.books.context->executeFetch(FetchRequest(entity)))
                    n += o->isDeleted() ? 0 : 1;
            return n;
        };
        const qsizetype before = count();
        // Made afresh in each pass, so an error logged by one case cannot satisfy the next.
        log::Capture capture;
        const auto rows = r.pane->clipboard().insertArchive(c.data, nullptr, -1, false);
        EXPECT_TRUE(rows.isEmpty());
        // Settles queued inserts and deletes before the second count is compared with the first.
        r.books.context->processPendingChanges();
        EXPECT_EQ(count(), before);
        EXPECT_EQ(capture.contains("Error: "), c.logsError);
        EXPECT_EQ(r.top().size(), 1);
    }
}

TEST(RegisterClipboardDrop, DropsKeepToTheirDateAndRenumberTheRun) {
    ClipRegister r;
    auto* first = r.books.entry(r.books.checking, r.books.groceries, -1, QDate(2026, 3, 1), "first");
    auto* second = r.books.entry(r.books.checking, r.books.groceries, -2, QDate(2026, 3, 1), "second");
    auto* third = r.books.entry(r.books.checking, r.books.groceries, -3, QDate(2026, 3, 1), "third");
    auto* later = r.books.entry(r.books.checking, r.books.groceries, -4, QDate(2026, 3, 5), "later");
    // The three share one date, so the sort by date cannot order them; sortedIndex does, and it is
    // what a drop renumbers.
    first->setValueForKey(0, "sortedIndex");
    second->setValueForKey(1, "sortedIndex");
    third->setValueForKey(2, "sortedIndex");
    r.open();
    ASSERT_EQ(r.pane->clipboard().sortedColumnIdentifier(), "date");
    // The pair is the first index and the length of the run with that date. 1 March fills rows 0
    // to 2, giving (0, 3); 3 March has no rows, giving an empty run at 3, where it would be
    // inserted before 5 March.
    EXPECT_EQ(r.pane->clipboard().dropRangeInContainer(nullptr, noon(1)), std::make_pair(0, 3));
    EXPECT_EQ(r.pane->clipboard().dropRangeInContainer(nullptr, noon(3)), std::make_pair(3, 0));

    // Dragged to the bottom, third's drop is clamped to the end of its date's run.
    auto target = r.pane->clipboard().validateDrop(nullptr, 4, third);
    // The run of 1 March allows gaps 0 to 3. Gap 4, below the later row, is outside it and comes
    // back as 3.
    EXPECT_EQ(target.index, 3);
    // On a leaf: after it, then clamped; onto the top of its run it comes first and keeps its date.
    target = r.pane->clipboard().validateDrop(r.row(later).get(), -1, third);
    // later is row 3, so dropping after it means gap 4, which is again brought back to 3.
    EXPECT_EQ(target.index, 3);
    target = r.pane->clipboard().validateDrop(nullptr, 0, third);
    // A list of dragged objects makes the drop a move. Further down, std::nullopt with an archive
    // inserts copies instead.
    const auto moved = r.pane->clipboard().acceptDrop(target, QList<ManagedObject*>{third}, {});
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(r.top(), (QList<ManagedObject*>{third, first, second, later}));
    EXPECT_EQ(third->date(), noon(1));
    // The whole run is numbered again in its new order: third 0, first 1, second 2.
    EXPECT_EQ(third->valueForKey("sortedIndex").toInt(), 0);
    EXPECT_EQ(second->valueForKey("sortedIndex").toInt(), 2);
    EXPECT_EQ(r.books.undoManager()->undoActionName(), "Move");

    // Just after its date's last row (the row below is another date): the row above wins, the date stays.
    r.pane->clipboard().acceptDrop({r.tree().virtualRoot(), 3}, QList<ManagedObject*>{third}, {});
    // The gap is counted while third still sits at row 0. Gap 3 lies between second and later, and
    // once third has left its old place it ends up as row 2.
    EXPECT_EQ(r.top(), (QList<ManagedObject*>{first, second, third, later}));
    EXPECT_EQ(third->date(), noon(1));

    // A copy from elsewhere dropped where its date has no rows takes the date of the row below the drop.
    auto* stray = r.books.entry(r.books.savings, r.books.groceries, -7, QDate(2026, 3, 3));
    const QByteArray archive = RelationalPasteboard::archive({stray}, r.books.document->documentIdentifier());
    const auto copies = r.pane->clipboard().acceptDrop({r.tree().virtualRoot(), 3}, std::nullopt, archive);
    ASSERT_EQ(copies.size(), 1);
    auto* copy = objectAs<LedgerTransaction>(copies.first()->object());
    EXPECT_EQ(copy->date(), noon(5));
    // The copy now shares its date with later, so this checks its place within that run, which the
    // date alone would not settle.
    EXPECT_EQ(r.top().indexOf(copy), 3);

    // No sorted column, or no position: nothing changes a value or an order.
    const QDateTime before = first->date();
    const int index = first->valueForKey("sortedIndex").toInt();
    r.pane->clipboard().acceptDrop({r.tree().virtualRoot(), -1}, QList<ManagedObject*>{first}, {});
    r.view.columns.removeAll("date");
    EXPECT_TRUE(r.pane->clipboard().sortedColumnIdentifier().isEmpty());
    // first belongs to 1 March, whose run ends at gap 3, so with the date column shown this would
    // come back as 3. With the column hidden there is no date to keep to, and the index passes
    // through unchanged.
    EXPECT_EQ(r.pane->clipboard().validateDrop(nullptr, 4, first).index, 4);
    r.pane->clipboard().acceptDrop({r.tree().virtualRoot(), 4}, QList<ManagedObject*>{first}, {});
    EXPECT_EQ(first->date(), before);
    EXPECT_EQ(first->valueForKey("sortedIndex").toInt(), index);
}

TEST(RegisterClipboardDrop, DescendingColumnFollowsTheShownOrder) {
    ClipRegister r;
    r.books.entry(r.books.checking, r.books.groceries, -1, QDate(2026, 3, 1));
    auto* b = r.books.entry(r.books.checking, r.books.groceries, -2, QDate(2026, 3, 2));
    r.books.entry(r.books.checking, r.books.groceries, -3, QDate(2026, 3, 2));
    r.books.entry(r.books.checking, r.books.groceries, -4, QDate(2026, 3, 3));
    r.open();
    // The register is already sorted by date, so clicking that column's heading reverses the
    // order.
    r.pane->didClickTableColumn("date");
    ASSERT_FALSE(r.tree().sortsInAscendingOrder());
    // Shown: 3rd, 2nd, 2nd, 1st.
    EXPECT_EQ(r.pane->clipboard().dropRangeInContainer(nullptr, noon(2)), std::make_pair(1, 2));
    // The run for 2 March covers rows 1 and 2, so its gaps are 1 to 3. A drop above it is raised
    // from 0 to 1, one below it lowered from 4 to 3.
    EXPECT_EQ(r.pane->clipboard().validateDrop(nullptr, 0, b).index, 1);
    EXPECT_EQ(r.pane->clipboard().validateDrop(nullptr, 4, b).index, 3);
}

TEST(RegisterGroups, GroupingMovesSelectedGroupsWithTheirMembers) {
    ClipRegister r;
    auto* a = r.books.entry(r.books.checking, r.books.groceries, -1, QDate(2026, 3, 1));
    auto* b = r.books.entry(r.books.checking, r.books.groceries, -2, QDate(2026, 3, 2));
    auto* c = r.books.entry(r.books.checking, r.books.groceries, -3, QDate(2026, 3, 3));
    ManagedObject* old = r.group("Old");
    r.put(a, old);
    r.put(b, old);
    r.open();
    // The old group, one of its members, and a row outside it.
    r.view.selection = {r.row(old), r.row(a), r.row(c)};
    r.pane->groups().groupSelection();
    // c was at the top level, so its container after the command is the new group.
    auto* made = objectAs<ManagedObject>(r.row(c)->container()->object());
    ASSERT_TRUE(dynamic_cast<GenericGroup*>(made));
    EXPECT_EQ(made->valueForKey("name").toString(), "untitled group");
    EXPECT_EQ(objectAs<ManagedObject>(old->valueForKey("transactionGroup")), made);
    EXPECT_EQ(objectAs<ManagedObject>(a->valueForKey("transactionGroup")), old) << "a member moves with its group";
    EXPECT_EQ(objectAs<ManagedObject>(b->valueForKey("transactionGroup")), old);
    // old has become a member of the new group, which leaves one row at the top.
    EXPECT_EQ(r.top(), QList<ManagedObject*>{made});
    EXPECT_EQ(r.view.editedIdentifier, "name") << "the new group's name is edited";
    EXPECT_EQ(r.books.undoManager()->undoActionName(), "Group");
    // Cleared so that the edited row read after newGroup() below can only be the one that call
    // began to edit.
    r.view.edited.reset();
    r.books.undoManager()->undo();
    EXPECT_TRUE(made->isDeleted());
    // old, holding a and b again, and c.
    EXPECT_EQ(r.top().size(), 2);

    // Inside an existing group a new group is made in that group.
    r.view.selection = {r.row(b)};
    r.pane->groups().newGroup();
    // The new group is found through the row whose name is being edited.
    auto* inner = objectAs<ManagedObject>(r.view.edited->object());
    EXPECT_EQ(objectAs<ManagedObject>(inner->valueForKey("transactionGroup")), old);
    EXPECT_EQ(r.books.undoManager()->undoActionName(), "New Group");
}

TEST(RegisterGroups, UngroupDissolvesTheInnerGroupFirst) {
    ClipRegister r;
    auto* a = r.books.entry(r.books.checking, r.books.groceries, -1, QDate(2026, 3, 1));
    auto* b = r.books.entry(r.books.checking, r.books.groceries, -2, QDate(2026, 3, 2));
    ManagedObject* outer = r.group("Outer");
    ManagedObject* inner = r.group("Inner", outer);
    r.put(a, inner);
    r.put(b, outer);
    r.open();
    // A plain row: nothing happens.
    r.view.selection = {r.row(a)};
    r.pane->groups().ungroupSelection();
    // Holds because open() emptied the stack: a command with nothing to do must not leave an empty
    // step.
    EXPECT_FALSE(r.books.undoManager()->canUndo());
    r.view.selection = {r.row(outer), r.row(inner)};
    r.pane->groups().ungroupSelection();
    EXPECT_TRUE(outer->isDeleted());
    EXPECT_TRUE(inner->isDeleted());
    // a was two levels deep and both groups are gone, so it must have no group at all. An unset
    // value and a value holding a null object both count as none.
    EXPECT_FALSE(a->valueForKey("transactionGroup").isValid() &&
                 objectAs<ManagedObject>(a->valueForKey("transactionGroup")));
    EXPECT_EQ(r.top(), (QList<ManagedObject*>{a, b}));
    EXPECT_EQ(r.books.undoManager()->undoActionName(), "Ungroup");
    // One undo brings back both groups and the link from a to inner, so dissolving two levels was
    // a single step.
    r.books.undoManager()->undo();
    EXPECT_EQ(objectAs<ManagedObject>(a->valueForKey("transactionGroup")), inner);
    EXPECT_EQ(r.top(), QList<ManagedObject*>{outer});
}

TEST(RegisterGroups, DeletingAGroupDeletesItsMembersPostings) {
    ClipRegister r;
    auto* a = r.books.entry(r.books.checking, r.books.savings, -1, QDate(2026, 3, 1));
    auto* b = r.books.entry(r.books.checking, r.books.groceries, -2, QDate(2026, 3, 2));
    ManagedObject* outer = r.group("Outer");
    ManagedObject* inner = r.group("Inner", outer);
    r.put(a, outer);
    r.put(b, inner);
    r.open();
    r.view.selection = {r.row(outer)};
    r.pane->commands().deleteSelectedTransactions();
    EXPECT_TRUE(outer->isDeleted());
    EXPECT_TRUE(a->isDeleted());
    // Of four legs, a and its Savings side are gone; b and its Groceries side remain, because b
    // belongs to the nested group and not directly to the deleted one.
    EXPECT_EQ(r.legs().size(), 2) << "the savings leg went with its entry";
    EXPECT_FALSE(inner->isDeleted()) << "a nested group moves up";
    EXPECT_EQ(r.top(), QList<ManagedObject*>{inner});
}

TEST(RegisterGroups, ColourWhiteClearsAndGroupLevelsToggle) {
    ClipRegister r;
    auto* a = r.books.entry(r.books.checking, r.books.groceries, -1, QDate(2026, 3, 1));
    ManagedObject* g = r.group("G");
    r.open();
    // A leg and a group are selected together, since both carry a highlight colour and one command
    // must set both.
    r.view.selection = {r.row(a), r.row(g)};
    r.pane->groups().changeColour(QColor(200, 40, 40));
    EXPECT_EQ(a->highlightColour(), QColor(200, 40, 40));
    EXPECT_EQ(static_cast<GenericGroup*>(g)->highlightColour(), QColor(200, 40, 40));
    // White stands for no highlight: the stored colour becomes invalid and is not kept as white.
    r.pane->groups().changeColour(Qt::white);
    EXPECT_FALSE(a->highlightColour().isValid());
    EXPECT_FALSE(static_cast<GenericGroup*>(g)->highlightColour().isValid());
    EXPECT_EQ(r.books.undoManager()->undoActionName(), "Colour");

    // The constructor removed any stored value, so this reads the default. It has to be true for
    // the toggle below to end at false, both in the view and in the stored setting.
    ASSERT_TRUE(UserDefaults::standard().boolForKey("GroupLevelsShown"));
    r.pane->groups().toggleGroupLevelsShown();
    EXPECT_FALSE(r.view.groupLevels);
    EXPECT_FALSE(UserDefaults::standard().boolForKey("GroupLevelsShown"));
    UserDefaults::standard().removeObject("GroupLevelsShown");
}

} // namespace

namespace {

TEST(RegisterClipboardPaste, ScheduledLegsTravelWithTheirEventAndGoWithIt) {
    ClipRegister r;
    ManagedObject* event = r.books.context->insert("CalendarEvent");
    event->setValueForKey(QDateTime(QDate(2026, 4, 1), QTime(12, 0)), "date");
    ManagedObject* rent = r.books.context->insert("ScheduledTransaction");
    rent->setValueForKey(objectValue(r.books.checking), "account");
    rent->setValueForKey(-900.0, "amount");
    rent->setValueForKey(objectValue(event), "calendarEvent");
    ManagedObject* other = r.books.context->insert("ScheduledTransaction");
    other->setValueForKey(objectValue(r.books.rent), "account");
    other->setValueForKey(900.0, "amount");
    other->setValueForKey(objectValue(event), "calendarEvent");
    r.books.context->processPendingChanges();
    r.books.undoManager()->removeAllActions();
    // Built here and not through open(), because the scheduled view type has to be set before the
    // accounts and the reload. The undo stack is emptied first, as open() does.
    r.pane = std::make_unique<LedgerTransactionsViewController>(r.books.document.get());
    r.pane->setView(&r.view);
    r.pane->setLedgerViewType(LedgerTransactionsViewController::ScheduledViewType);
    r.pane->setAccounts({r.books.checking});
    ASSERT_TRUE(r.pane->reloadWithTimeout(86400));

    r.view.selection = {r.row(rent)};
    // The event has a leg in Checking and one in Rent. Copying the Checking leg takes the event
    // along with both legs, but one row is returned, as the other leg is in an account not shown.
    const auto pasted = r.pane->clipboard().pasteArchive(r.pane->clipboard().copySelection().archive, "Paste");
    ASSERT_EQ(pasted.size(), 1);
    auto* copy = objectAs<ManagedObject>(pasted.first()->object());
    auto* copiedEvent = objectAs<ManagedObject>(copy->valueForKey("calendarEvent"));
    ASSERT_TRUE(copiedEvent);
    EXPECT_NE(copiedEvent, event);
    EXPECT_EQ(copiedEvent->objectsForKey("scheduledTransactions").size(), 2);
    EXPECT_FALSE(event->isDeleted());
    // The original event keeps its own two legs; had the paste linked the new legs to it, this
    // count would be 4.
    EXPECT_EQ(event->objectsForKey("scheduledTransactions").size(), 2);

    // Deleting one scheduled leg deletes its event and every leg of it.
    r.view.selection = {r.row(copy)};
    r.pane->commands().deleteSelectedTransactions();
    EXPECT_TRUE(copiedEvent->isDeleted());
    EXPECT_TRUE(copy->isDeleted());
    // The copy and the original share no event, so deleting the one must not reach the other.
    EXPECT_FALSE(event->isDeleted());
    EXPECT_FALSE(rent->isDeleted());
}

} // namespace

TEST(RegisterClipboardPaste, AFailedPasteLeavesTheDocumentAsItWasWithNoStep) {
    ClipRegister r;
    auto* leg = r.books.entry(r.books.checking, r.books.savings, -100, QDate(2026, 3, 4), "To savings");
    r.open();
    UndoManager* undo = r.books.undoManager();
    // An edit taken back: the document reads unedited while its books still hold unsaved objects.
    {
        // The step closes at the end of this block. The undo that follows must find it closed, so
        // that it takes back the whole edit of the memo step.
        const UndoManager::Step step(undo, QStringLiteral("Memo"), UndoManager::Step::Separate);
        leg->setName(QStringLiteral("Changed"));
    }
    undo->undo();
    r.books.context->processPendingChanges();
    // Starting from an unedited document means that an edited flag seen after a paste was set by
    // that paste.
    ASSERT_FALSE(r.books.document->isDocumentEdited());
    const QByteArray valid = RelationalPasteboard::archive({leg}, r.books.document->documentIdentifier());
    for (const QByteArray& data : {QByteArray("\x04\x0bstreamtyped garbage", 20), valid.left(valid.size() / 2)}) {
        log::Capture quiet;
        EXPECT_TRUE(r.pane->clipboard().pasteArchive(data, QStringLiteral("Paste")).isEmpty());
        r.books.context->processPendingChanges();
        EXPECT_FALSE(r.books.document->isDocumentEdited());
        // The paste is given the name "Paste", so an empty name shows that its step was not left
        // on the stack when nothing was inserted.
        EXPECT_EQ(undo->undoActionName(), QString()) << "no step is left to undo";
        EXPECT_EQ(r.top().size(), 1);
    }
}
