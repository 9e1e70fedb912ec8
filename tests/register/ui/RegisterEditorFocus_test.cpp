/*
 * Sends four kinds of event to an open name cell and checks for each whether the editor closes and
 * whether the typed text reaches the posting. The two outcomes are checked apart, since an editor
 * can close without committing. The cases share one set of books and one pane, so each round
 * restores the name, opens the cell afresh and leaves no editor behind for the next.
 */
#include "../support/RegisterBooks.h"
#include "platform/core/Clock.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace wf;

// Only a move of focus inside the window commits the open cell; losing activation or the completion list keeps
// it open, and only Escape drops what was typed.
TEST(RegisterEditorFocus, WhatEndsAnEditAndWhatKeepsIt) {
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter(test::failTest());
    ScopedSheetPresenter scoped(presenter);
    test::RegisterBooks books;
    auto* leg = books.entry(books.checking, books.groceries, -20, QDate(2026, 3, 1), "Corner Shop");
    books.context->processPendingChanges();
    LedgerTransactionsPane pane(books.document.get());
    pane.controller().setAccounts({books.checking});
    ASSERT_TRUE(pane.controller().reloadWithTimeout(10));
    pane.resize(900, 300);
    pane.show();

    struct Case {
        const char* title;
        std::function<QEvent*()> event;
        bool editorStays;
        bool committed;
    };
    const Case cases[] = {
        {"another window becomes active", [] { return new QFocusEvent(QEvent::FocusOut, Qt::ActiveWindowFocusReason); },
         true, false},
        {"the completion list opens", [] { return new QFocusEvent(QEvent::FocusOut, Qt::PopupFocusReason); }, true,
         false},
        {"a click elsewhere in the window", [] { return new QFocusEvent(QEvent::FocusOut, Qt::MouseFocusReason); },
         false, true},
        {"Escape", [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The click case commits "Typed"; without this the Escape case after it would start from
        // that name and fail its check.
        leg->setName(QStringLiteral("Corner Shop"));
        books.context->processPendingChanges();
        OutlineItem* row = pane.visibleRows().value(0);
        ASSERT_TRUE(row);
        pane.editCell(row, "name");
        QLineEdit* editor = pane.editor();
        ASSERT_TRUE(editor);
        editor->setText(QStringLiteral("Typed"));
        std::unique_ptr<QEvent> event(c.event());
        // sendEvent() delivers at once and does not take ownership, so the unique_ptr frees the
        // event and the result can be read on the next line.
        QApplication::sendEvent(editor, event.get());
        EXPECT_EQ(bool(pane.editor()), c.editorStays);
        EXPECT_EQ(leg->name(), c.committed ? QStringLiteral("Typed") : QStringLiteral("Corner Shop"));
        if (pane.editor()) {
            EXPECT_EQ(pane.editor()->text(), QStringLiteral("Typed"));
            // Drops the text of an editor that stayed open, so the check below holds for all four
            // cases.
            pane.endEditing(false);
        }
        EXPECT_FALSE(pane.editor()) << "no next cell opens";
    }
}
