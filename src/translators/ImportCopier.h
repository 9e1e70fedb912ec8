#pragma once

#include "platform/core/Decimal.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace wf {

class AccountingDocument;
class Currency;
class ImportBookIndex;
class ImportChoices;
class LedgerAccount;
class LedgerTransaction;
class ManagedObject;
class Translator;

// Brings imported objects into the user's books as the choices say: a created object is copied relation by
// relation and attribute by attribute, each relation pointing at the match of its target, and placed where
// its kind belongs; a merged one gives the user's object its values by the relation's rule; a copied leg
// standing alone may be completed from the user's latest leg of that name.
class ImportCopier {
public:
    ImportCopier(ImportChoices& choices, const ImportBookIndex& index) : m_choices(choices), m_index(index) {}

    void setDocument(AccountingDocument* document) { m_document = document; }
    // The reader that filled the import document: a copied leg takes the amount it was read with.
    void setReader(std::weak_ptr<const Translator> reader) { m_reader = std::move(reader); }

    void importObject(ManagedObject* object, const QString& relation);
    ManagedObject* copyObject(ManagedObject* object);
    void mergeObject(ManagedObject* object, ManagedObject* match, const QString& relation);
    bool shouldAutocompleteTransaction(LedgerTransaction* leg) const;
    LedgerTransaction* autocompletionMatchForTransaction(LedgerTransaction* leg) const;
    void autocompleteTransaction(LedgerTransaction* leg, LedgerTransaction* templateLeg);
    // The amount an imported leg's copy will hold in the account it goes into, worked out before the import as
    // the copy works it out: the figure as read, rounded by that account's currency; a split or transfer leg's
    // figure converted from the primary leg's currency.
    Decimal bookedAmountOf(const LedgerTransaction* imported) const;

private:
    // A figure read in one currency and booked in another: its worth in the base currency at the first's rate,
    // and that worth in the second at its own rate (none for no rate).
    struct Converted {
        Decimal worth;
        std::optional<Decimal> amount;
    };
    static Converted converted(const Decimal& read, const Currency* from, const Decimal& fromRate, const Currency* to,
                               double toRate, const Currency* base);
    // The currency of the account an imported account's legs go into.
    const Currency* bookedCurrencyOf(const LedgerAccount* imported) const;
    // The imported leg's primary leg, where its figure is read in that leg's currency.
    static const LedgerTransaction* convertingPrimaryOf(const LedgerTransaction* imported);
    void place(ManagedObject* copy, ManagedObject* original);
    void copyLegValues(LedgerTransaction* imported, LedgerTransaction* copy, QStringList keys);
    // A split or transfer leg's imported amount is a sum in the currency of the primary leg's account.
    void readInPrimaryCurrency(LedgerTransaction* leg, const LedgerTransaction* imported, const Currency* currency);
    // Once the last leg of an imported entry is in, the cent its lines' conversions left goes to one line.
    void settleRounding(LedgerTransaction* leg, LedgerTransaction* imported);
    // The imported leg's amount as read, else as the import document holds it.
    Decimal importedAmountOf(const LedgerTransaction* imported) const;
    void markCleared(ManagedObject* imported, ManagedObject* concerned);

    ImportChoices& m_choices;
    const ImportBookIndex& m_index;
    QPointer<AccountingDocument> m_document;
    std::weak_ptr<const Translator> m_reader;
};

} // namespace wf
