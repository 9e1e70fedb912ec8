#pragma once

#include "register/RegisterClipboard.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

class QLineEdit;
class QMimeData;

namespace wf {

class LedgerOutlineView;
class LedgerTransactionsViewController;
class LedgerView;
class ManagedObject;
class OutlineItem;
class RegisterSplitWindow;
class Responder;
struct OutlineDrop;

// The register pane's commands: each action it answers, registered on its responder with its validation (the
// register's own, the Edit menu's on the rows or on the open cell's text, and the groups'), and the rows' data as
// the clipboard and drags carry them. The rows' commands themselves are the register's (RegisterCommands,
// RegisterClipboard, RegisterGroups); this decides which of them a menu item reaches and when it may.
class RegisterPaneCommands {
public:
    // rows: the pane as the register's view (its selection, its open edit); editor: the open cell's editor, null
    // while none is open.
    RegisterPaneCommands(LedgerTransactionsViewController& controller, LedgerView& rows, LedgerOutlineView& view,
                         RegisterSplitWindow& splitWindow, std::function<QLineEdit*()> editor);
    RegisterPaneCommands(const RegisterPaneCommands&) = delete;
    RegisterPaneCommands& operator=(const RegisterPaneCommands&) = delete;

    void registerActions(Responder& responder);

    // Drags of rows, out of the pane and into it.
    QStringList dropTypes() const;
    QMimeData* writeItems(const QList<OutlineItem*>& items);
    Qt::DropAction validateDrop(OutlineDrop& drop);
    bool acceptDrop(const OutlineDrop& drop);

private:
    void registerRowActions(Responder& responder);
    // Edit commands: on the open cell's text while one is edited, else on the rows.
    void registerClipboardActions(Responder& responder);
    void registerGroupActions(Responder& responder);
    bool isSheetOpen() const;
    // The rows' data as the clipboard and drags carry it.
    QMimeData* mimeDataForRows(const RegisterClipboard::PasteboardRows& rows, bool withPointers);
    // A drag's moved objects: only from this outline, without Ctrl, naming live rows of this document.
    std::optional<QList<ManagedObject*>> draggedObjects(const OutlineDrop& drop, bool* fromHere) const;

    LedgerTransactionsViewController& m_controller;
    LedgerView& m_rows;
    LedgerOutlineView& m_view;
    RegisterSplitWindow& m_splitWindow;
    std::function<QLineEdit*()> m_editor;
};

} // namespace wf
