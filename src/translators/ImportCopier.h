#pragma once

#include <QPointer>
#include <QString>

namespace wf {

class AccountingDocument;
class ImportBookIndex;
class ImportChoices;
class LedgerTransaction;
class ManagedObject;

// Brings imported objects into the user's books as the choices say: a created object is copied relation by
// relation and attribute by attribute, each relation pointing at the match of its target, and placed where
// its kind belongs; a merged one gives the user's object its values by the relation's rule; a copied leg
// standing alone may be completed from the user's latest leg of that name.
class ImportCopier {
public:
    ImportCopier(ImportChoices& choices, const ImportBookIndex& index) : m_choices(choices), m_index(index) {}

    void setDocument(AccountingDocument* document) { m_document = document; }

    void importObject(ManagedObject* object, const QString& relation);
    ManagedObject* copyObject(ManagedObject* object);
    void mergeObject(ManagedObject* object, ManagedObject* match, const QString& relation);
    bool shouldAutocompleteTransaction(LedgerTransaction* leg) const;
    LedgerTransaction* autocompletionMatchForTransaction(LedgerTransaction* leg) const;
    void autocompleteTransaction(LedgerTransaction* leg, LedgerTransaction* templateLeg);

private:
    void place(ManagedObject* copy, ManagedObject* original);
    void markCleared(ManagedObject* imported, ManagedObject* concerned);

    ImportChoices& m_choices;
    const ImportBookIndex& m_index;
    QPointer<AccountingDocument> m_document;
};

} // namespace wf
