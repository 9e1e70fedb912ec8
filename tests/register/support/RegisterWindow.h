#pragma once

#include "RegisterBooks.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "support/BookInvariants.h"
#include "support/ScriptedPresenter.h"

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <gtest/gtest.h>

namespace wf::test {

// The checking account's register shown in a window over RegisterBooks, on a held clock, with any unexpected
// alert or sheet failing the test. A test fills the books first, then opens the register.
struct RegisterWindow {
    ManualClock clock;
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scopedPresenter{presenter};
    RegisterBooks books;
    QWidget window;
    QPointer<LedgerTransactionsPane> pane;
    ActionRouter router;
    // What the test leaves broken on purpose in its books, checked as the window goes away.
    std::set<BookInvariant> plantedFaults;

    explicit RegisterWindow(const QDateTime& now) : clock(now) { clearSettings(); }
    ~RegisterWindow() {
        expectBookInvariantsAtEnd({books.document.get()}, plantedFaults);
        clearSettings();
    }

    void open(QSize size = {1000, 300}, double reloadTimeout = 0.33) {
        books.context->processPendingChanges();
        pane = new LedgerTransactionsPane(books.document.get(), &window);
        pane->controller().setAccounts({books.checking});
        pane->controller().reloadWithTimeout(reloadTimeout);
        window.resize(size);
        pane->resize(size);
        window.show();
    }

    // Sends the action up the responder chain from the given widget, by default the register's table.
    bool send(const QString& action, const QVariant& represented = {}, QWidget* from = nullptr) {
        ActionSender sender;
        sender.representedObject = represented;
        return router.sendAction(action, sender, from ? from : pane->outlineView());
    }

    // The register remembers its layout per account type; a test starts from none and leaves none behind.
    static void clearSettings() {
        for (const char* key :
             {"VisibleColumns", "dateRange.startDate", "dateRange.endDate", "InspectorShown", "InspectorWidth",
              "AutohidesHorizontalScroller", "ColumnWidths", "SortKeys", "SortOrder"})
            UserDefaults::standard().removeObject(QStringLiteral("LedgerTransactionsView Bank ") + key);
    }
};

} // namespace wf::test
