#pragma once
// A dollar book with a yen account (no places, 0.00736 dollars a yen) and a dinar account (three places, 3.30
// dollars a dinar) beside Checking, opened in the program's main window, and the checks that every step taken
// in it must pass: each entry balances at home, each leg keeps its figure, Net Worth is Equity, the error finder
// finds nothing, Edit > Undo takes the step back whole, and each kind of file the Save panel offers gives every
// figure again.

#include "app/support/ProgramWindows.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/CurrenciesViewController.h"
#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Decimal.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/support/FieldTyping.h"
#include "register/support/RegisterBooks.h"
#include "register/support/RegisterTyping.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/BookInvariants.h"
#include "support/GraphDump.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace wf::test {

// An account of the book with its currency's rate and places.
struct CurrencySide {
    const char* account;
    const char* currency;
    const char* code;
    const char* rate; // dollars a unit
    int places;
};
inline const CurrencySide CurrencySides[] = {{"Checking", "US dollar", "USD", "1", 2},
                                             {"Yen", "Japanese yen", "JPY", "0.00736", 0},
                                             {"Dinar", "Kuwaiti dinar", "KWD", "3.3", 3}};

inline Decimal decimalOf(const QString& text) {
    return Decimal::fromString(QString(text).remove(QLatin1Char(','))).value_or(Decimal::notANumber());
}

inline const CurrencySide& currencySide(const QString& account) {
    for (const CurrencySide& side : CurrencySides)
        if (account == QLatin1String(side.account))
            return side;
    return CurrencySides[0];
}

// A figure of one account's currency in another's, to the other's places.
inline Decimal worthIn(const Decimal& figure, const QString& from, const QString& to) {
    const CurrencySide& a = currencySide(from);
    const CurrencySide& b = currencySide(to);
    return figure.multiplying(decimalOf(QString::fromLatin1(a.rate)))
        .dividing(decimalOf(QString::fromLatin1(b.rate)))
        .rounded(b.places, RoundingMode::Bankers);
}

// The book, saved in the folder: funded, each account holds money bought at today's rates on the first of the
// month; unfunded, the three start empty.
inline QString makeCurrencyBooks(const QTemporaryDir& dir, bool funded) {
    UserDefaults::standard().setObject(QStringLiteral("USD"), AccountingDocument::InternationalCurrencyKey);
    RegisterBooks books;
    UserDefaults::standard().removeObject(AccountingDocument::InternationalCurrencyKey);
    EXPECT_EQ(books.library->homeCurrency()->currencyCode(), QStringLiteral("USD"));
    for (const CurrencySide& side : CurrencySides) {
        if (side.places == 2)
            continue;
        Currency* c = books.currency(QString::fromLatin1(side.currency), QString::fromLatin1(side.code),
                                     decimalOf(QString::fromLatin1(side.rate)).toDouble());
        c->setDecimalPlaces(side.places);
        c->setEnabled(true);
        books.account(QString::fromLatin1(side.account), fourCC("Bank"))->setCurrency(c);
    }
    if (funded) {
        books.entry(books.checking, books.savings, 10000, QDate(2026, 3, 1), QStringLiteral("Pay"));
        for (auto [name, units, dollars] :
             {std::tuple{"Yen", 1000000.0, 7360.0}, std::tuple{"Dinar", 1000.0, 3300.0}}) {
            auto* account =
                dynamic_cast<LedgerAccount*>(books.document->fetchObjectWithValue(name, "name", "LedgerAccount"));
            LedgerTransaction* leg = books.entry(account, nullptr, units, QDate(2026, 3, 1), QStringLiteral("Buy"));
            auto* paid = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            leg->journalEntry()->addTransactionsObject(paid);
            paid->setAccount(books.checking);
            paid->setAmount(-dollars);
            paid->setName(QStringLiteral("Buy"));
        }
    }
    books.context->processPendingChanges();
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    const QString path = dir.filePath(funded ? QStringLiteral("Funded.ledger") : QStringLiteral("Unfunded.ledger"));
    Error error;
    if (!books.document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// The book open in the program, one account's register shown.
struct CurrencyBooksWindow {
    ProgramWindows program;
    ScriptedSheetPresenter& presenter;
    const QTemporaryDir& dir;
    AccountingLibraryWindowController* window = nullptr;
    LedgerTransactionsPane* pane = nullptr;
    int saves = 0;

    CurrencyBooksWindow(ScriptedSheetPresenter& presenter, const QTemporaryDir& dir) : presenter(presenter), dir(dir) {}

    bool open(const QString& path) {
        window = program.open(path);
        if (!window)
            return false;
        window->window()->resize(1300, 600);
        return true;
    }
    AccountingDocument& document() const { return *program.document; }
    ObjectContext& context() const { return *program.document->managedObjectContext(); }
    LedgerAccount* account(const QString& name) const {
        return dynamic_cast<LedgerAccount*>(document().fetchObjectWithValue(name, "name", "LedgerAccount"));
    }
    // The account's register, chosen in the source list.
    bool show(const QString& name) {
        LedgerAccount* shown = account(name);
        OutlineItem* row = shown ? window->sourceList().itemForObject(shown) : nullptr;
        if (!row)
            return false;
        OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {row->pointer()});
        auto* registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
        pane = registerPane ? registerPane->registerView() : nullptr;
        return pane && runEventLoopUntil([&] { return pane->isVisible(); }) && settled();
    }
    RegisterTyping keys() {
        return {pane, [this](const QString& action) { return send(action); }};
    }
    bool send(const QString& action) {
        return program.router.sendAction(action, {},
                                         pane ? static_cast<QWidget*>(pane->outlineView()) : window->window());
    }
    // The register's balances walked, memorizing done and the currency lots matched.
    bool settled() {
        context().processPendingChanges();
        return runEventLoopUntil([&] {
            if (CapitalGainsManager::sharedCapitalGainsManager().isTimerActive())
                return false;
            if (!pane || !pane->isVisible())
                return true;
            auto& tree = *pane->controller().outlineController();
            return !tree.isRunningBalanceWalking("balance") && !tree.isRunningBalanceWalking("clearedBalance") &&
                   !tree.isRunningBalanceWalking("currentBalance") && !pane->controller().memorizer().isMemorizing();
        });
    }

    // The currency's rate typed into its cell of the currencies pane, key by key, and Return.
    void typeExchangeRate(Currency* currency, const QString& rate) {
        window->loadCurrencies();
        CurrenciesViewController* currencies = nullptr;
        ASSERT_TRUE(runEventLoopUntil([&] {
            currencies = dynamic_cast<CurrenciesViewController*>(window->viewController());
            return currencies && currencies->shownCurrencies().contains(currency);
        }));
        pane = nullptr;
        QTreeView* view = currencies->outlineView();
        const QModelIndex cell = currencies->model()->index(int(currencies->shownCurrencies().indexOf(currency)),
                                                            currencies->model()->columnForIdentifier("exchangeRate"));
        view->setCurrentIndex(cell);
        view->edit(cell);
        // The editor goes away once it commits.
        QPointer<QLineEdit> editor;
        for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
            if (!e->isHidden())
                editor = e;
        ASSERT_TRUE(editor);
        retype(editor, rate);
        ASSERT_TRUE(runEventLoopUntil([&] { return !editor || !editor->isVisible(); }));
    }

    // Money paid out of an account in another currency before any came in to cover it is told once, when the lots
    // are matched.
    void expectPaidBeforeHeldNotice() {
        presenter.expectAlert(QStringLiteral("Money was paid out before any came in to cover it"), Alert::FirstButton);
    }

    bool noticesShown() {
        return runEventLoopUntil([&] { return presenter.pendingCount() == 0; });
    }

    QStringList dump() const { return bookinvariants::booksDump(context()); }

    // File > Save As in each kind the Save panel offers; each file read back holds what the books hold.
    void expectEachKindGivesTheBooksAgain() {
        const QStringList filters = DocumentController::saveNameFilters();
        for (const QString& filter : filters) {
            SCOPED_TRACE(filter.toStdString());
            presenter.expectSavePanel(dir.filePath(QStringLiteral("Books%1").arg(++saves)), filter);
            ASSERT_TRUE(program.router.sendAction("saveDocumentAs:", {}, window->window()));
            ASSERT_FALSE(document().isDocumentEdited());
            ObjectContext file(context().sharedModel());
            Error error;
            ASSERT_TRUE(file.open(document().fileURL(), &error)) << error.localizedDescription().toStdString();
            EXPECT_EQ(firstDifference(dump(), bookinvariants::booksDump(file)).toStdString(), "");
        }
    }

    // Edit > Undo fired by name, the given number of times, each leaving every entry balanced; then as many
    // times Edit > Redo.
    void undoAndRedo(int times, const QStringList& before, const QStringList& after) {
        UndoManager* undo = context().undoManager();
        for (int i = 0; i < times; ++i) {
            SCOPED_TRACE(QStringLiteral("undo %1, %2").arg(i + 1).arg(undo->undoActionName()).toStdString());
            ASSERT_TRUE(undo->canUndo());
            ASSERT_TRUE(send(QStringLiteral("undo:")));
            ASSERT_TRUE(settled());
            QList<BrokenInvariant> broken;
            bookinvariants::checkEntries(context(), document().accountingLibrary()->homeCurrency(), broken);
            for (const BrokenInvariant& b : broken)
                ADD_FAILURE() << b.text.toStdString();
        }
        EXPECT_EQ(firstDifference(before, dump()).toStdString(), "") << "undone";
        for (int i = 0; i < times; ++i) {
            ASSERT_TRUE(undo->canRedo());
            ASSERT_TRUE(send(QStringLiteral("redo:")));
            ASSERT_TRUE(settled());
        }
        EXPECT_EQ(firstDifference(after, dump()).toStdString(), "") << "redone";
    }

    // Takes the step (the user's edits given in number), checks its figures and the book's invariants; undone
    // edit by edit, the book is as it was; redone, as the step left it; saved in each kind, read back the same.
    // A step of no edits (the calendar's) is no undo step.
    void checkStep(int edits, const std::function<void()>& step, const std::function<void()>& figures) {
        ASSERT_TRUE(settled());
        const QStringList before = dump();
        step();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(settled());
        ASSERT_TRUE(noticesShown()) << "a notice was not shown";
        figures();
        expectBookInvariants(document());
        const QStringList after = dump();
        ASSERT_NE(after, before) << "the step changed nothing";
        if (edits > 0)
            undoAndRedo(edits, before, after);
        expectEachKindGivesTheBooksAgain();
    }
};

inline QString figureText(const QString& account, const Decimal& amount) {
    return account + QLatin1Char(' ') + amount.toString();
}

// The legs of the entry other than a currency gain, each as its account and amount, in order.
inline std::string entryFigures(const JournalEntry* entry) {
    QStringList figures;
    for (const LedgerTransaction* leg : entry->transactions())
        if (!leg->isRealizedGainTransaction())
            figures << figureText(leg->account() ? leg->account()->name() : QString(), leg->amountValue());
    figures.sort();
    return figures.join(QStringLiteral("; ")).toStdString();
}

} // namespace wf::test
