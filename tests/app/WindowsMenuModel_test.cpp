/*
 * Checks which rows a WindowsMenuModel holds as windows are added, retitled and removed, and how
 * their titles are worded. The model tests feed it windows through addWindow, changeWindow and
 * removeWindow, flatten its items to strings with render and compare whole lists, so a stray
 * separator or a misplaced row fails just as a wrong title does. The last test calls the title
 * functions directly, with no model.
 */
#include "app/WindowsMenuModel.h"

#include <gtest/gtest.h>

using namespace wf;
using Item = WindowsMenuModel::Item;

namespace {
const QString Dash = QString(QChar(0x2014));

// One call on the model: with add true the fields go to addWindow, with add false only the id is
// used, for removeWindow. The defaults let {false, 1} stand for a removal, and a document of 0
// with an empty name for a window of no document.
struct Step {
    bool add;
    quint64 id;
    QString title = {};
    quint64 document = 0;
    QString documentName = {};
};

QList<Item> ownItems() {
    return {Item{Item::Fixed, 0, 0, "Minimize"}, Item{Item::BringAllToFront, 0, 0, "Bring All to Front"}};
}

// "---" a separator, "[Name]" a document, "title#id" a window.
QStringList render(const WindowsMenuModel& model) {
    QStringList out;
    for (const Item& item : model.items()) {
        switch (item.kind) {
        case Item::Separator:
            out << "---";
            break;
        case Item::Document:
            out << "[" + item.title + "]";
            break;
        case Item::Window:
            // The id tells windows of equal title apart, as in "Books#1" and "Books#7". The title
            // is printed untouched, so the four spaces that indent a document's window show up in
            // the expected lists.
            out << item.title + "#" + QString::number(item.id);
            break;
        default:
            out << item.title;
        }
    }
    return out;
}
} // namespace

TEST(WindowsMenuModel, GroupsWindowsByDocumentInOrderOfName) {
    const Step booksMain{true, 1, "Books", 10, "Books"};
    const Step accountsMain{true, 2, "Accounts", 20, "Accounts"};
    const Step booksRegister{true, 3, "Books " + Dash + " Register", 10, "Books"};
    // Its title lacks the document's name, which shows what the rows are sorted by: "Ledger" comes
    // before "Register" as displayed, while by full title "Books — Register" would come first.
    const Step booksLedger{true, 4, "Ledger", 10, "Books"};
    const Step preferences{true, 5, "Preferences"};
    const Step about{true, 6, "About"};
    const QStringList own{"Minimize", "Bring All to Front"};
    struct Case {
        const char* name;
        QList<Step> steps;
        QStringList expected;
    };
    const Case cases[] = {
        {"Books then Accounts: Accounts first",
         {booksMain, accountsMain},
         own + QStringList{"---", "[Accounts]", "    Accounts#2", "---", "[Books]", "    Books#1"}},
        {"Accounts then Books: still Accounts first",
         {accountsMain, booksMain},
         own + QStringList{"---", "[Accounts]", "    Accounts#2", "---", "[Books]", "    Books#1"}},
        {"the document's name is cut from a window's title; a title without it stays whole",
         {booksMain, booksRegister, booksLedger},
         own + QStringList{"---", "[Books]", "    Books#1", "    Ledger#4", "    Register#3"}},
        {"an equal title keeps its order of arrival",
         {booksMain, {true, 7, "Books", 10, "Books"}},
         own + QStringList{"---", "[Books]", "    Books#1", "    Books#7"}},
        {"adding a listed window again changes nothing",
         {booksMain, booksMain},
         own + QStringList{"---", "[Books]", "    Books#1"}},
        {"closing a document's last window removes its item and separator",
         {booksMain, accountsMain, {false, 1}},
         own + QStringList{"---", "[Accounts]", "    Accounts#2"}},
        {"closing one of two windows keeps the group",
         {booksMain, booksRegister, {false, 1}},
         own + QStringList{"---", "[Books]", "    Register#3"}},
        {"windows of no document follow the documents after a separator, by title",
         {preferences, booksMain, about},
         own + QStringList{"---", "[Books]", "    Books#1", "---", "About#6", "Preferences#5"}},
        {"closing the last window of no document removes the trailing separator",
         {booksMain, preferences, {false, 5}},
         own + QStringList{"---", "[Books]", "    Books#1"}},
        {"closing every window leaves the menu's own items", {preferences, booksMain, {false, 1}, {false, 5}}, own},
        {"a document opened after a window of no document goes before it",
         {preferences, accountsMain, booksMain},
         own + QStringList{"---", "[Accounts]", "    Accounts#2", "---", "[Books]", "    Books#1", "---",
                           "Preferences#5"}},
        {"removing a window never listed does nothing",
         {booksMain, {false, 99}},
         own + QStringList{"---", "[Books]", "    Books#1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so ids can be used again from case to case.
        WindowsMenuModel model(ownItems());
        for (const Step& step : c.steps) {
            if (step.add)
                model.addWindow({step.id, step.title, false, step.document, step.documentName});
            else
                model.removeWindow(step.id);
        }
        // Compared once, after the last step; the states in between are not checked.
        EXPECT_EQ(render(model), c.expected);
    }
}

TEST(WindowsMenuModel, WithoutOwnItemsTheFirstDocumentLeadsAndItsSeparatorFollows) {
    WindowsMenuModel model;
    model.addWindow({1, "Books", false, 10, "Books"});
    EXPECT_EQ(render(model), (QStringList{"[Books]", "    Books#1"}));
    // Accounts sorts before Books, so its group goes in at the very top and the separator must
    // fall between the groups, not above the first.
    model.addWindow({2, "Accounts", false, 20, "Accounts"});
    EXPECT_EQ(render(model), (QStringList{"[Accounts]", "    Accounts#2", "---", "[Books]", "    Books#1"}));
}

TEST(WindowsMenuModel, RetitlingMovesTheWindowToItsNewPlace) {
    WindowsMenuModel model(ownItems());
    model.addWindow({1, "Books", false, 10, "Books"});
    model.addWindow({2, "Books " + Dash + " Alpha", false, 10, "Books"});
    // "Alpha" sorts before "Books" and "Zeta" after it, so a new title alone is not enough: the
    // row has to move.
    model.changeWindow({2, "Books " + Dash + " Zeta", false, 10, "Books"});
    // mid(2) drops the two items of ownItems.
    EXPECT_EQ(render(model).mid(2), (QStringList{"---", "[Books]", "    Books#1", "    Zeta#2"}));
}

TEST(WindowsMenuModel, Titles) {
    EXPECT_EQ(WindowsMenuModel::localisedWindowTitle("Register", "Books"), "Books " + Dash + " Register");
    // The part before the dash is replaced, not kept: the result is not "Books — Old — Register".
    EXPECT_EQ(WindowsMenuModel::localisedWindowTitle("Old " + Dash + " Register", "Books"),
              "Books " + Dash + " Register");
    EXPECT_EQ(WindowsMenuModel::windowsMenuItemTitle("Books " + Dash + " Register", false, "Books"), "    Register");
    EXPECT_EQ(WindowsMenuModel::windowsMenuItemTitle("Ledger", false, "Books"), "    Ledger");
    // With true the title comes back whole and without indent, although a document's name is
    // given.
    EXPECT_EQ(WindowsMenuModel::windowsMenuItemTitle("/home/a/Books.ledger", true, "Books"), "/home/a/Books.ledger");
    // An empty document name gives no indent.
    EXPECT_EQ(WindowsMenuModel::windowsMenuItemTitle("Preferences", false, {}), "Preferences");
}
