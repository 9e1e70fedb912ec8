#pragma once
// The program's own windows for a road test, wired by the program's own wiring (forgotten after the test):
// a document controller opening books into their main windows, with every pane and assistant.

#include "app/ProgramWiring.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ActionRouter.h"
#include "support/BookInvariants.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace wf::test {

// A left click at a point of a list's viewport, as the mouse sends it: press, then release.
inline void clickInView(QAbstractItemView* view, const QPoint& at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
}

class ProgramWindows {
public:
    ProgramWindows() { wireProgram(documents, router); }
    ~ProgramWindows() {
        expectBookInvariantsAtEnd(documents.documents(), plantedFaults);
        unwireProgram();
    }

    // The book opened through the document controller, once its main window is loaded and shown; null, with
    // the reason as a test failure, when it does not open.
    AccountingLibraryWindowController* open(const QString& path) {
        Error error;
        document = documents.openDocument(path, &error);
        EXPECT_TRUE(document) << error.localizedDescription().toStdString();
        if (!document)
            return nullptr;
        auto* window = dynamic_cast<AccountingLibraryWindowController*>(documents.mainWindowController(document));
        EXPECT_TRUE(window);
        if (!window || !runEventLoopUntil([&] { return window->isWindowLoaded() && window->window()->isVisible(); }))
            return nullptr;
        return window;
    }

    DocumentController documents;
    ActionRouter router;
    AccountingDocument* document = nullptr; // the last one opened
    // What the test leaves broken on purpose in its books, checked as the windows go away.
    std::set<BookInvariant> plantedFaults;
};

} // namespace wf::test
