#pragma once

#include "register/RegisterServices.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace wf {

class LedgerTransaction;
class LedgerView;
class ManagedObject;
class Memorizer;
class ObjectContext;
class OutlineController;
class OutlineItem;
class RegisterColumn;
class RegisterColumnHost;
class RegisterColumnLayout;
class UndoManager;
struct Alert;

// How a typed cell reaches the books: the text read by its column, the cleared warning and the column's own
// question, then the value in one named undo step; the sheets a commit opens (a question, the offers to make a
// missing account or security); a double-click's change of side; the completions of a column. It reads the
// columns and the suggestions it is given, and asks the register only what a column may ask of it
// (RegisterColumnHost): the view, the view type, the edited account and the undo step every change goes in.
class RegisterEditing {
public:
    // The answer to a typed text: taken, or an error to show in the cell (nothing committed, no move).
    struct EditResult {
        bool accepted = true;
        QString error;
    };

    // The edit rule: whether the row's cell may be edited.
    using EditRule = std::function<bool(const QString& identifier, OutlineItem& item)>;

    RegisterEditing(RegisterColumnHost& host, const RegisterColumnLayout& columns, Memorizer& memorizer,
                    std::shared_ptr<OutlineController> tree, EditRule mayEdit);
    RegisterEditing(const RegisterEditing&) = delete;
    RegisterEditing& operator=(const RegisterEditing&) = delete;

    void setNewAccountSheetRunner(NewAccountSheetRunner* runner) { m_newAccountRunner = runner; }

    // A typed text: read by the column's formatter; an unchanged text commits nothing.
    EditResult commitEditedText(OutlineItem& item, const QString& identifier, const QString& text);
    // The commit entry point: warnings, then the value by key, in one named undo group.
    void setObjectValue(const QVariant& value, const QString& identifier, OutlineItem& item);
    void setValueForKeyByItem(const QVariant& value, const QString& key, OutlineItem& item);
    void setValueForKeyByGroupItem(const QVariant& value, const QString& key, OutlineItem& item);
    void doubleClicked(OutlineItem* item, const QString& identifier);
    bool isSheetOpen() const { return m_openSheets > 0; }
    bool typeAheadShouldAccept(const QString& identifier, const QString& candidate) const;
    QStringList completionsForColumn(const QString& identifier) const;

    // What a commit may ask of the user.
    void openSheet(const Alert& alert, std::function<void(int)> handler);
    void reopenCell(ManagedObject* object, const QString& identifier);
    void autocreateAccount(LedgerTransaction* leg, const QString& name);
    void autocreateSecurity(LedgerTransaction* leg, const QString& symbol);

private:
    LedgerView* view() const;
    ObjectContext* context() const;
    UndoManager* undoManager() const;
    void autocreateSecuritySheetDidEnd(int returnCode, LedgerTransaction* leg, const QString& symbol);
    bool clearedWarningNeeded(const RegisterColumn& column, OutlineItem& item, const QVariant& value) const;

    RegisterColumnHost& m_host;
    const RegisterColumnLayout& m_columns;
    Memorizer& m_memorizer;
    std::shared_ptr<OutlineController> m_tree;
    EditRule m_mayEdit;
    NewAccountSheetRunner* m_newAccountRunner = nullptr;
    ImmediateNewAccountSheetRunner m_immediateRunner;
    int m_openSheets = 0;
};

} // namespace wf
