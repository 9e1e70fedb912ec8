#pragma once

#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/store/ObjectContext.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterSplitWindow.h"
#include "register/ui/SplitTransactionWindowController.h"
#include "register/ui/TransfersView.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/PopUpInspectorPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>

namespace wf::test {

// Rows typed into a register's cells key by key, as a user types them; actions go up the responder chain by name.
struct RegisterTyping {
    LedgerTransactionsPane* pane = nullptr;
    std::function<bool(const QString&)> send;

    void press(Qt::Key key, const QString& text = {}) const {
        ASSERT_TRUE(pane->editor()) << "no cell is being edited";
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(pane->editor(), &event);
    }
    // Types the text over the cell's text, then the key that ends it.
    void type(const QString& column, const QString& text, Qt::Key then = Qt::Key_Tab) const {
        SCOPED_TRACE(column.toStdString());
        ASSERT_EQ(pane->editedColumn(), column);
        pane->editor()->selectAll();
        for (const QChar c : text)
            press(c == QLatin1Char('.') ? Qt::Key_Period : Qt::Key(c.toUpper().unicode()), QString(c));
        press(then);
    }
    LedgerTransaction* editedLeg() const {
        return dynamic_cast<LedgerTransaction*>(
            toObject(pane->editedItem() ? pane->editedItem()->object() : QVariant()));
    }
    // Ctrl+T and the payee; answers the new row's leg.
    LedgerTransaction* newRow(const QString& payee) const {
        EXPECT_TRUE(send(QStringLiteral("addTransaction:")));
        LedgerTransaction* leg = editedLeg();
        EXPECT_TRUE(leg);
        press(Qt::Key_Tab);
        type(QStringLiteral("name"), payee);
        return leg;
    }
    // A row to or from the far account, its columns typed in the order asked: a withdrawal, or a deposit.
    LedgerTransaction* typeTransfer(LedgerAccount* far, const QString& amount, bool transferFirst, bool deposit = false,
                                    const QString& payee = QStringLiteral("Exchange")) const {
        LedgerTransaction* leg = newRow(payee);
        const QString column = deposit ? QStringLiteral("debitAmount") : QStringLiteral("creditAmount");
        if (transferFirst) {
            type(QStringLiteral("transferAccount"), far->name());
            if (!deposit)
                press(Qt::Key_Tab);
            type(column, amount, Qt::Key_Return);
        } else {
            press(Qt::Key_Tab);
            if (!deposit)
                press(Qt::Key_Tab);
            type(column, amount, Qt::Key_Return);
            pane->endEditing(false);
            pane->editCell(pane->controller().outlineController()->itemForObject(objectValue(leg)).get(),
                           QStringLiteral("transferAccount"));
            type(QStringLiteral("transferAccount"), far->name(), Qt::Key_Return);
        }
        pane->endEditing(false);
        if (leg)
            leg->managedObjectContext()->processPendingChanges();
        return leg;
    }

    // Types into a cell of the split window's table, key by key, and commits it with Return; false when the cell
    // does not open or stays open.
    bool typeInSplitCell(int row, const QString& column, const QString& text) const {
        TransfersView* table = pane->splitWindow()->controller()->transfersView();
        table->editCell(row, column);
        QLineEdit* editor = table->editor();
        if (!editor)
            return false;
        editor->selectAll();
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        return !table->editor();
    }

    static LedgerTransaction* legIn(const LedgerTransaction* leg, const LedgerAccount* account) {
        for (LedgerTransaction* l : leg->journalEntry()->transactions())
            if (l->account() == account)
                return l;
        return nullptr;
    }
};

} // namespace wf::test
