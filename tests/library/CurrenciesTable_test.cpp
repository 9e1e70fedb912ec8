/*
 * Covers the logic behind the currencies window without opening one: column settings, header
 * clicks, captions, search, adding and deleting, cell edits and the layout of view options.
 * Settings pass through reader and writer functions, which an in-memory map supplies here. Edits
 * run against a real document, where a returned text is the reason for a refusal and an empty
 * optional means the value was accepted. Several tests clear the undo stack after their setup so
 * that canUndo reflects only the edit under test.
 */
#include "document/AccountingDocument.h"
#include "library/CurrenciesTable.h"
#include "library/ViewOptionsLayout.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/Security.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// The document comes first because the other members are taken from it as they are initialized.
// The constructor processes pending changes before clearing undo, so a test starts with an empty
// stack.
struct CurrencyBooks {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    UndoManager* undo = context->undoManager();

    CurrencyBooks() {
        context->processPendingChanges();
        undo->removeAllActions();
    }
    // Adds a currency to the library with only its name set. The insertion itself can be undone,
    // so tests that check canUndo process changes and clear the stack after calling this.
    Currency* currency(const QString& name) {
        auto* c = context->insert<Currency>(Currency::EntityName);
        c->setName(name);
        library->addCurrenciesObject(c);
        return c;
    }
};

// Stands in for stored preferences. Both functions capture this object by pointer, so it has to
// outlive them. The reader returns an invalid variant for an absent key, which is how "nothing
// stored" looks to the code under test.
struct StoredSettings {
    QHash<QString, QVariant> values;
    CurrenciesTable::Reader reader() const {
        return [this](const QString& key) { return values.value(key); };
    }
    CurrenciesTable::Writer writer() {
        return [this](const QVariant& v, const QString& key) { values.insert(key, v); };
    }
};

} // namespace

TEST(CurrenciesTableTest, ColumnSettingsDefaultStoredAndBadValues) {
    const QList<CurrencyColumn> columns = CurrenciesTable::columns();
    ASSERT_FALSE(columns.isEmpty());
    EXPECT_EQ(CurrenciesTable::column(columns, "isHomeCurrency")->sortable, false);
    // A column that is not sortable must be missing from the allowed keys too, since header clicks
    // are checked against that list.
    EXPECT_FALSE(CurrenciesTable::allowedSortKeyPaths(columns).contains("isHomeCurrency"));

    // Nothing stored: the visible definitions in their order, unsorted.
    StoredSettings none;
    const CurrencyColumnSettings defaults = CurrenciesTable::loadColumnSettings(columns, none.reader());
    QStringList visible;
    for (const CurrencyColumn& c : columns)
        if (c.visible)
            visible << c.identifier;
    EXPECT_EQ(defaults.shown, visible);
    EXPECT_EQ(defaults.outlineColumn, "name");
    // An absent list of sort keys is kept apart from an empty one: nothing was ever stored.
    EXPECT_FALSE(defaults.sortKeys.has_value());

    // Unknown and non-text identifiers and widths that are not numbers are left out.
    StoredSettings stored;
    // Of the four visible entries, "nonsense" names no column and 7 is not text, which leaves
    // currencyCode and name in their stored order.
    stored.values = {{"VisibleColumns", QVariantList{"currencyCode", "nonsense", 7, "name"}},
                     {"OutlineColumn", "currencyCode"},
                     {"ColumnWidth name", "wide"},
                     {"ColumnWidth currencyCode", 88.0},
                     {"SortKeys", QVariantList{"currencyCode"}}};
    const CurrencyColumnSettings read = CurrenciesTable::loadColumnSettings(columns, stored.reader());
    EXPECT_EQ(read.shown, (QStringList{"currencyCode", "name"}));
    EXPECT_EQ(read.outlineColumn, "currencyCode");
    EXPECT_EQ(read.widths.value("currencyCode"), 88.0);
    EXPECT_FALSE(read.widths.contains("name"));
    EXPECT_EQ(read.sortKeys, QStringList{"currencyCode"});

    // A stored list that is not a list is ignored; saving and loading gives the same settings.
    stored.values.insert("VisibleColumns", "name");
    // A bare string brings back the default columns, even though it names a real one.
    EXPECT_EQ(CurrenciesTable::loadColumnSettings(columns, stored.reader()).shown, visible);
    // Saving goes to a fresh store, so whatever is loaded again can only have come from
    // saveColumnSettings and not from the hand-written values above.
    StoredSettings saved;
    CurrenciesTable::saveColumnSettings(read, saved.writer());
    const CurrencyColumnSettings again = CurrenciesTable::loadColumnSettings(columns, saved.reader());
    EXPECT_EQ(again.shown, read.shown);
    EXPECT_EQ(again.widths, read.widths);
    EXPECT_EQ(again.sortKeys, read.sortKeys);
}

TEST(CurrenciesTableTest, HeaderClicks) {
    const QStringList allowed{"name", "currencyCode", "exchangeRate"};
    // Each case gives the sort state before a click, the column clicked, and the state after.
    // Clicking the leading key flips the direction. Clicking another allowed column replaces the
    // leading key and keeps the rest and the direction: name, currencyCode becomes exchangeRate,
    // currencyCode. A column that is not allowed leaves the state alone.
    struct Case {
        QStringList keys;
        bool ascending;
        QString clicked;
        CurrenciesTable::HeaderClick outcome;
        QStringList keysAfter;
        bool ascendingAfter;
    } cases[] = {
        {{"name", "currencyCode"},
         true,
         "name",
         CurrenciesTable::HeaderClick::Reversed,
         {"name", "currencyCode"},
         false},
        {{"name"}, false, "name", CurrenciesTable::HeaderClick::Reversed, {"name"}, true},
        {{"name", "currencyCode"},
         false,
         "exchangeRate",
         CurrenciesTable::HeaderClick::Resorted,
         {"exchangeRate", "currencyCode"},
         false},
        {{}, true, "currencyCode", CurrenciesTable::HeaderClick::Resorted, {"currencyCode"}, true},
        {{"name"}, true, "isHomeCurrency", CurrenciesTable::HeaderClick::ReloadOnly, {"name"}, true},
    };
    for (const Case& c : cases) {
        // clickHeader changes the state in place, so each case works on its own copy.
        CurrencySortState state{c.keys, c.ascending};
        EXPECT_EQ(CurrenciesTable::clickHeader(c.clicked, allowed, state), c.outcome) << c.clicked.toStdString();
        EXPECT_EQ(state.keys, c.keysAfter) << c.clicked.toStdString();
        EXPECT_EQ(state.ascending, c.ascendingAfter) << c.clicked.toStdString();
    }
}

TEST(CurrenciesTableTest, StatusCaptionAndSearchText) {
    StoredSettings s;
    // Rewrites the three switches on every call and fixes the total at 9, leaving the hidden and
    // selected counts to the caller.
    const auto caption = [&](bool items, bool hidden, bool selected, qint64 h, qint64 sel) {
        s.values = {{"StatusBarShowsItemCount", items},
                    {"StatusBarShowsHiddenCount", hidden},
                    {"StatusBarShowsSelectedCount", selected}};
        return CurrenciesTable::statusCaption(s.reader(), 9, h, sel);
    };
    // The item count is the head of the caption: with it switched off the text is empty, even
    // though the other two parts are on.
    EXPECT_EQ(caption(false, true, true, 2, 3), "");
    // Counts of zero are left out although their switches are on.
    EXPECT_EQ(caption(true, true, true, 0, 0), "9 items");
    EXPECT_EQ(caption(true, true, true, 2, 3), "9 items, 2 hidden, 3 selected");
    EXPECT_EQ(caption(true, false, true, 2, 3), "9 items, 3 selected");
    EXPECT_EQ(CurrenciesTable::searchProgressCaption(1, 3), "Searching 1 of 3 items... (33%)");
    // A total of zero gives no caption, so no percentage of nothing has to be worked out.
    EXPECT_EQ(CurrenciesTable::searchProgressCaption(0, 0), "");
    // These calls rely on the settings left by the last caption call, which had the item count on.
    // They check the singular for 1 and the grouping of thousands.
    for (const auto& [total, text] : std::initializer_list<std::pair<qint64, const char*>>{
             {0, "0 items"}, {1, "1 item"}, {2, "2 items"}, {1000, "1,000 items"}})
        EXPECT_EQ(CurrenciesTable::statusCaption(s.reader(), total, 0, 0), QString::fromUtf8(text));
    // 999 of 1,200 is 83.25 percent, shown as a whole number.
    EXPECT_EQ(CurrenciesTable::searchProgressCaption(999, 1200), "Searching 999 of 1,200 items... (83%)");

    // Plain substrings, case ignored, whatever characters they hold.
    EXPECT_TRUE(CurrenciesTable::matchesSearch("EUR", "eur"));
    EXPECT_TRUE(CurrenciesTable::matchesSearch("Rate (*x)", "(*"));
    // The dot is an ordinary character here; read as a pattern, "e.r" would have matched "Euro".
    EXPECT_FALSE(CurrenciesTable::matchesSearch("Euro", "e.r"));
    EXPECT_FALSE(CurrenciesTable::matchesSearch("Euro", ""));
}

TEST(CurrenciesTableTest, AddsUniqueNamesAndRefusesCurrenciesInUse) {
    CurrencyBooks books;
    // The second name gets a number directly after the text, with no space, because the first is
    // already taken.
    Currency* first = CurrenciesTable::addCurrency(books.context, books.library);
    Currency* second = CurrenciesTable::addCurrency(books.context, books.library);
    EXPECT_EQ(first->name(), "untitled currency");
    EXPECT_EQ(second->name(), "untitled currency2");
    EXPECT_EQ(books.undo->undoActionName(), "Add Currency");

    // Three currencies end up in use, each for another reason: this one by an account, Yen by a
    // security, and the third as the library's home currency.
    Currency* used = books.currency("Euro");
    test::addAccount(*books.document, "Savings")->setCurrency(used);
    Currency* quoted = books.currency("Yen");
    Security* security = Security::insertNew(books.context, Security::Kind::Stock);
    security->setCurrency(quoted);
    books.context->processPendingChanges();

    // Any one in use keeps the whole selection.
    for (const QList<Currency*>& selection :
         {QList<Currency*>{first, used}, QList<Currency*>{books.library->homeCurrency()},
          QList<Currency*>{second, quoted}}) {
        EXPECT_TRUE(CurrenciesTable::deletionRefusal(selection).has_value());
        // The deletion is called in spite of the refusal, to show that it makes the same check
        // itself. In the mixed selections the unused currency must survive along with the one in
        // use.
        CurrenciesTable::deleteCurrencies(books.context, selection);
        for (Currency* c : selection)
            EXPECT_FALSE(c->isDeleted()) << c->name().toStdString();
    }
    EXPECT_EQ(*CurrenciesTable::deletionRefusal({used}),
              "There are accounts denominated in one or more of the selected currencies.");

    CurrenciesTable::deleteCurrencies(books.context, {first, second});
    EXPECT_TRUE(first->isDeleted() && second->isDeleted());
    EXPECT_EQ(books.undo->undoActionName(), "Delete");
    // A single undo has to bring back both currencies, so deleting a selection is one step.
    books.undo->undo();
    books.context->processPendingChanges();
    EXPECT_FALSE(first->isDeleted() || second->isDeleted());
}

TEST(CurrenciesTableTest, CellEditsOneNamedStepOrAReasonAndNothing) {
    CurrencyBooks books;
    Currency* euro = books.currency("Euro");
    euro->setExchangeRate(1.25);
    books.context->processPendingChanges();
    books.undo->removeAllActions();

    // The rates fail as text that is no number, as negative and as zero. The decimal places fail
    // as a fraction and as too large, and the position fails because 7 is not one of its codes.
    struct Bad {
        QString identifier;
        QVariant value;
    } bad[] = {{"exchangeRate", "lots"}, {"exchangeRate", "-2"},  {"exchangeRate", "0"},
               {"decimalPlaces", "2.5"}, {"decimalPlaces", "99"}, {"currencySymbolPosition", 7}};
    for (const Bad& b : bad) {
        EXPECT_TRUE(CurrenciesTable::setCellValue(books.context, euro, b.identifier, "T", b.value).has_value())
            << b.identifier.toStdString() << " " << b.value.toString().toStdString();
    }
    // Every refused value must leave the currency as it was and register no undo step.
    EXPECT_EQ(euro->exchangeRate(), 1.25);
    EXPECT_EQ(euro->decimalPlaces(), 0);
    EXPECT_FALSE(books.undo->canUndo());

    // The home currency's rate is the unit of the others.
    Currency* home = books.library->homeCurrency();
    EXPECT_FALSE(CurrenciesTable::isEditable(home, "exchangeRate"));
    EXPECT_TRUE(CurrenciesTable::isEditable(home, "name"));
    // The edit is refused even when isEditable was not consulted, so the rule does not depend on
    // the view asking first.
    EXPECT_TRUE(CurrenciesTable::setCellValue(books.context, home, "exchangeRate", "Exchange Rate", "2").has_value());

    EXPECT_FALSE(CurrenciesTable::setCellValue(books.context, euro, "exchangeRate", "Exchange Rate", "1.5"));
    EXPECT_EQ(euro->exchangeRate(), 1.5);
    // The step is named after the column title passed in, followed by the new value in curly
    // quotes.
    EXPECT_EQ(books.undo->undoActionName(), "Exchange Rate \u201C1.5\u201D");
    EXPECT_FALSE(CurrenciesTable::setCellValue(books.context, euro, "enabled", "Enabled", true));
    // The two edits are separate steps: the first undo takes back the enabled flag, the second the
    // rate.
    books.undo->undo();
    books.undo->undo();
    books.context->processPendingChanges();
    EXPECT_EQ(euro->exchangeRate(), 1.25);
    EXPECT_FALSE(euro->enabled());
    // The same text again is no step; a position never set reads as before the amount.
    EXPECT_FALSE(CurrenciesTable::setCellValue(books.context, euro, "name", "Name", "Euro"));
    EXPECT_EQ(CurrenciesTable::cellValue(euro, "currencySymbolPosition").toInt(), int(fourCC("Left")));
    EXPECT_FALSE(
        CurrenciesTable::setCellValue(books.context, euro, "currencySymbolPosition", "P", int(fourCC("Left"))));
    // Both earlier steps have been undone, so the stack is empty unless one of the unchanged
    // values above added a step.
    EXPECT_FALSE(books.undo->canUndo());
    EXPECT_FALSE(CurrenciesTable::setCellValue(books.context, euro, "currencySymbolPosition", "Symbol Position",
                                               int(fourCC("Rght"))));
    EXPECT_EQ(euro->currencySymbolPosition(), fourCC("Rght"));
    // The name shows the position's readable title, not the numeric code that was passed in.
    EXPECT_EQ(books.undo->undoActionName(), "Symbol Position \u201CAfter Amount\u201D");
}

// An editor opens with text that commits back to the very number it shows: no digit of a rate is lost.
TEST(CurrenciesTableTest, EditorsOpenWithNumbersAsTextThatCommitsBackUnchanged) {
    CurrencyBooks books;
    Currency* rupee = books.currency("Rupee");
    // The rates include very small and many-digit values, which a fixed number of decimals would
    // cut: with six decimals, 1e-9 would open as zero and could not be committed back.
    for (const double rate : {0.085, 1.1, 0.00712345678901234, 1234567.125, 1e-9}) {
        rupee->setExchangeRate(rate);
        rupee->setDecimalPlaces(3);
        books.context->processPendingChanges();
        books.undo->removeAllActions();
        for (const QString identifier : {"exchangeRate", "decimalPlaces"}) {
            const QVariant text = CurrenciesTable::editingValue(rupee, identifier);
            SCOPED_TRACE(identifier.toStdString() + " " + text.toString().toStdString());
            // The editor must receive a string. With a bare double, turning the number into text
            // would be left to the editor, which might drop digits.
            EXPECT_EQ(text.typeId(), QMetaType::QString);
            EXPECT_FALSE(CurrenciesTable::setCellValue(books.context, rupee, identifier, "T", text));
            EXPECT_FALSE(books.undo->canUndo()) << "the same number is no change";
        }
        // The comparison is exact on purpose: even a difference in the last bit means the text did
        // not carry the whole number.
        EXPECT_EQ(rupee->exchangeRate(), rate);
    }
    EXPECT_EQ(CurrenciesTable::editingValue(rupee, "name"), QVariant("Rupee"));
}

TEST(CurrenciesTableTest, ViewOptionsStackFromTheBottomUp) {
    // Items keep the order given, so the last one sits at the bottom, at 0. Rows are 18 high,
    // separators 5, with a gap of 4: home ends at 18, the separator starts at 22 and ends at 27,
    // and code starts at 31. The blank entry yields no item but adds another 4, so name starts at
    // 49 + 4 + 4 = 57 and the height is 57 + 18 = 75.
    const ViewOptionsLayout layout = ViewOptionsLayout::layOut({"name", " ", "code", "-", "home"}, 200);
    ASSERT_EQ(layout.items.size(), 4);
    EXPECT_EQ(layout.items[3].identifier, "home");
    EXPECT_EQ(layout.items[3].frame, QRectF(0, 0, 200, 18));
    EXPECT_EQ(layout.items[2].kind, ViewOptionsLayout::Item::Separator);
    EXPECT_EQ(layout.items[2].frame, QRectF(0, 22, 200, 5));
    EXPECT_EQ(layout.items[1].frame.y(), 31);
    EXPECT_EQ(layout.items[0].frame.y(), 57);
    EXPECT_EQ(layout.height, 75);
}
