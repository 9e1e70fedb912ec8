#pragma once
// The program for a road test of its windows: a saved book of two bank accounts and one entry, opened as the
// last document by the start-up road.

#include "app/AppDelegate.h"
#include "app/Application.h"
#include "document/AccountingDocument.h"
#include "document/RecentDocuments.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "register/support/RegisterBooks.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/BookInvariants.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace wf::test {

inline void forgetDocuments() {
    UserDefaults& defaults = UserDefaults::standard();
    for (const QString& key :
         {RecentDocuments::LastDocumentURLKey, RecentDocuments::RecentDocumentsKey, AppDelegate::VersionKey})
        defaults.removeObject(key);
}

// The program with a saved book of two bank accounts and one entry, opened as its last document.
struct ProgramWithBook {
    QTemporaryDir dir;
    QString path = dir.filePath("Books.ledger");
    std::unique_ptr<Application> application;
    AccountingDocument* document = nullptr;
    AccountingLibraryWindowController* main = nullptr;
    // What the test leaves broken on purpose in its books, checked as the program goes away.
    std::set<BookInvariant> plantedFaults;

    ~ProgramWithBook() {
        if (application)
            expectBookInvariantsAtEnd(application->documents().documents(), plantedFaults);
    }

    // More of the book, made before it is saved.
    bool open(const std::function<void(RegisterBooks&)>& more = {}) {
        forgetDocuments();
        {
            RegisterBooks books;
            books.entry(books.checking, books.savings, 1000, QDate(2026, 3, 1), "Pay");
            if (more)
                more(books);
            Error error;
            if (!books.document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
                return false;
        }
        RecentDocuments::noteDocument(path);
        return reopen();
    }
    bool reopen() {
        application = std::make_unique<Application>();
        application->delegate().applicationDidFinishLaunching();
        document = application->documents().documents().value(0);
        main = document ? dynamic_cast<AccountingLibraryWindowController*>(
                              application->documents().mainWindowController(document))
                        : nullptr;
        return main && runEventLoopUntil([&] { return main->window()->isVisible(); });
    }
    ActionRouter& router() const { return application->router(); }
    bool saveEnabled() const {
        Responder* target = router().targetForAction("saveDocument:", main->window());
        return target && target->validateAction("saveDocument:", {});
    }
    LedgerTransactionsPane* showChecking() {
        auto* checking = document->fetchObjectWithValue(QString("Checking"), "name", "LedgerAccount");
        OutlineItem* source = checking ? main->sourceList().itemForObject(checking) : nullptr;
        if (!source)
            return nullptr;
        OutlineViewAdditions::setSelectedItems(main->browserOutlineView(), {source->pointer()});
        auto* registerPane = dynamic_cast<RegisterLibraryPane*>(main->viewController());
        LedgerTransactionsPane* pane = registerPane ? registerPane->registerView() : nullptr;
        if (!pane || !runEventLoopUntil([&] { return pane->isVisible() && !pane->visibleRows().isEmpty(); }))
            return nullptr;
        return pane;
    }
};

} // namespace wf::test
