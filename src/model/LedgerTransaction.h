#pragma once

#include "foundation/MoneyValue.h"
#include "model/CapitalGainsObject.h"
#include "model/TransactionBalancing.h"
#include "model/TransactionType.h"
#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QDateTime>
#include <memory>
#include <optional>

namespace wf {

class AutobalanceCommand;
class Currency;
class CurrencyLotAllocation;
class InvestmentTransaction;
class JournalEntry;
class LedgerAccount;
class LedgerTransactionGroup;

// One leg of a journal entry: a signed amount posted to one account (positive debit, negative credit), held in
// the account's currency, the ledger's base currency and optionally the currency the deal was made in. Each
// amount setter rounds by its currency and brings the other amounts into line; foreign-currency legs hand
// themselves to the capital-gains manager. Balancing questions go to a short-lived AutobalanceCommand.
// Nothing is cached in members except the money value.
class LedgerTransaction : public ManagedObject, public CapitalGainsObject, public TransactionBalancing {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey amount{QStringLiteral("amount")};
        static inline const PropertyKey baseCurrencyAmount{QStringLiteral("baseCurrencyAmount")};
        static inline const PropertyKey originalAmount{QStringLiteral("originalAmount")};
        static inline const PropertyKey realizedGain{QStringLiteral("realizedGain")};
        static inline const PropertyKey capitalGainsMethod{QStringLiteral("capitalGainsMethod")};
        static inline const PropertyKey transactionType{QStringLiteral("transactionType")};
        static inline const PropertyKey subordinateIndex{QStringLiteral("subordinateIndex")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey memo{QStringLiteral("memo")};
        static inline const PropertyKey refNum{QStringLiteral("refNum")};
        static inline const PropertyKey comment{QStringLiteral("comment")};
        static inline const PropertyKey fitID{QStringLiteral("fitID")};
        static inline const PropertyKey ofxID{QStringLiteral("ofxID")};
        static inline const PropertyKey chequeNumber{QStringLiteral("chequeNumber")};
        static inline const PropertyKey chequeAddressLines{QStringLiteral("chequeAddressLines")};
        static inline const PropertyKey chequePrintDate{QStringLiteral("chequePrintDate")};
        static inline const PropertyKey chequeVoidDate{QStringLiteral("chequeVoidDate")};
        static inline const PropertyKey clearedDate{QStringLiteral("clearedDate")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey account{QStringLiteral("account")};
        static inline const PropertyKey journalEntry{QStringLiteral("journalEntry")};
        static inline const PropertyKey originalCurrency{QStringLiteral("originalCurrency")};
        static inline const PropertyKey realisedGainTransaction{QStringLiteral("realisedGainTransaction")};
        static inline const PropertyKey currency{QStringLiteral("currency")};
        static inline const PropertyKey baseCurrency{QStringLiteral("baseCurrency")};
        static inline const PropertyKey exchangeRate{QStringLiteral("exchangeRate")};
        static inline const PropertyKey originalExchangeRate{QStringLiteral("originalExchangeRate")};
        static inline const PropertyKey currencyAmount{QStringLiteral("currencyAmount")};
        static inline const PropertyKey foreignCurrencyAmount{QStringLiteral("foreignCurrencyAmount")};
        static inline const PropertyKey allowsEditingExchangeRate{QStringLiteral("allowsEditingExchangeRate")};
        static inline const PropertyKey cashValue{QStringLiteral("cashValue")};
        static inline const PropertyKey amountValue{QStringLiteral("amountValue")};
        static inline const PropertyKey type{QStringLiteral("type")};
        static inline const PropertyKey doubleEntrySide{QStringLiteral("doubleEntrySide")};
        static inline const PropertyKey debitAmount{QStringLiteral("debitAmount")};
        static inline const PropertyKey creditAmount{QStringLiteral("creditAmount")};
        static inline const PropertyKey defaultSideAmount{QStringLiteral("defaultSideAmount")};
        static inline const PropertyKey subordinate{QStringLiteral("subordinate")};
        static inline const PropertyKey chequePrinted{QStringLiteral("chequePrinted")};
        static inline const PropertyKey chequeVoided{QStringLiteral("chequeVoided")};
        static inline const PropertyKey cleared{QStringLiteral("cleared")};
        static inline const PropertyKey selectedForPrint{QStringLiteral("selectedForPrint")};
        static inline const PropertyKey date{QStringLiteral("date")};
        static inline const PropertyKey entryDate{QStringLiteral("entryDate")};
        static inline const PropertyKey explanation{QStringLiteral("explanation")};
        static inline const PropertyKey investmentTransaction{QStringLiteral("investmentTransaction")};
        static inline const PropertyKey transactionGroup{QStringLiteral("transactionGroup")};
        static inline const PropertyKey lotAllocations{QStringLiteral("lotAllocations")};
        static inline const PropertyKey inverseLotAllocations{QStringLiteral("inverseLotAllocations")};
        static inline const PropertyKey subaccount{QStringLiteral("subaccount")};
        static inline const PropertyKey templateTransaction{QStringLiteral("templateTransaction")};
        static inline const PropertyKey attachments{QStringLiteral("attachments")};
        static inline const PropertyKey keywords{QStringLiteral("keywords")};
    };

    static constexpr FourCharCode Debit = fourCC("Dbit");
    static constexpr FourCharCode Credit = fourCC("Crdt");
    static constexpr FourCharCode NoSide = fourCC("None");
    static constexpr FourCharCode FirstInFirstOut = fourCC("CGFF");
    static inline const QString EntityName = QStringLiteral("LedgerTransaction");
    // The setting that marks an income account as the one receiving realised gains.
    static inline const QString RealizedGainAccountKey = QStringLiteral("IsRealizedGainAccount");
    static inline const QString SystemDomain = QStringLiteral("System");

    LedgerTransaction(const EntityDescription* entity, ObjectContext* context);
    ~LedgerTransaction() override;

    // Amounts. Each setter posts its key with the old and stored values.
    double amount() const { return primitive<double>(Key::amount); }
    void setAmount(double amount);
    double baseCurrencyAmount() const { return primitive<double>(Key::baseCurrencyAmount); }
    void setBaseCurrencyAmount(double amount);
    double originalAmount() const { return primitive<double>(Key::originalAmount); }
    void setOriginalAmount(double amount);
    double realizedGain() const override { return primitive<double>(Key::realizedGain); }
    void setRealizedGain(double gain) override;
    Currency* originalCurrency() const;
    void setOriginalCurrency(Currency* currency);
    FourCharCode capitalGainsMethod() const override { return primitive<FourCharCode>(Key::capitalGainsMethod); }
    void setCapitalGainsMethod(FourCharCode method);

    // The account's currency, else the base currency.
    Currency* currency() const;
    // The account's ledger's base currency, else the home currency of the entry's library, else the home
    // currency of the context's last library; null when none is found.
    Currency* baseCurrency() const;
    bool isForeignCurrency() const;
    // A currency's own rate (home units) in units of this leg's base currency; 0 for none.
    double exchangeRateInBaseUnits(const Currency* currency) const;

    // Base-currency units per unit of the leg's currency. A rate that Currency::exchangeRateProblem refuses
    // changes nothing (validateValue gives the reason for the key).
    double exchangeRate() const;
    void setExchangeRate(double rate);
    // The rate this leg's entry uses for a currency.
    Decimal exchangeRateForCurrency(const Currency* currency) const;
    // Account-currency units per unit of the original currency.
    double originalExchangeRate() const;
    void setOriginalExchangeRate(double rate);
    // False with the reason for a rate that is not finite and greater than zero.
    static bool validateExchangeRate(LedgerTransaction* leg, const QString& key, const QVariant& rate, Error* error);
    // The leg's amount expressed in a currency, at the entry's rate for it or at a given rate.
    Decimal amountRelativeToCurrency(const Currency* currency) const;
    Decimal amountRelativeToCurrency(const Currency* currency, const Decimal& rate) const;
    // Sets the leg from an amount in a currency; the other amounts follow.
    void setAmount(const Decimal& value, const Currency* currency);
    void setAmount(const Decimal& value, const Currency* currency, const Decimal& rate);

    // Built on demand and kept while the amounts, currencies and rates it was built from stay as they were.
    // Reading it changes nothing observable.
    const MoneyValue& currencyAmount() const;
    // The same value, made afresh unless it is kept already, and not kept: for a pass that reads every leg once.
    MoneyValue freshCurrencyAmount() const;
    // None for a leg in its base currency (or without a currency).
    std::optional<MoneyValue> foreignCurrencyAmount() const;
    // Drops the kept money value and tells the observers of "currencyAmount".
    void invalidateCurrencyAmount();
    bool allowsEditingExchangeRate() const;
    double cashValue() const override { return baseCurrencyAmount() - realizedGain(); }
    void setCashValue(double value);
    // amount as a decimal, unrounded.
    Decimal amountValue() const { return Decimal::fromDouble(amount()); }

    // The account's currency changed to one with a new rate: take that rate (in base units) and rebalance the
    // entry. Called by the account for each of its legs.
    void rerateForAccountCurrency();

    // Part in capital gains (foreign-currency legs only): units are amounts of the foreign currency, book values
    // base-currency amounts.
    ManagedObject* capitalGainsManagedObject() override { return this; }
    double unitsPurchased() const override;
    double unitsSold() const override;
    // Not supported: raise.
    void setUnitsPurchased(double units) override;
    void setUnitsSold(double units) override;
    double unitCost() override { return exchangeRate(); }
    bool valuesUnmatchedUnitsAtOwnCost() const override { return true; }
    double unmatchedUnitCost(double matchedUnits, double matchedCost) override;
    double bookValue() const override { return baseCurrencyAmount(); }
    void setBookValue(double value) override;
    void setBookValueCoveredLater(double value, double valueWhenPaid) override;
    // A foreign-currency sale's base amount is its book value, which lot matching sets as the step that changed
    // the sale closes: what is typed there would not stay. Its proceeds are set through the rate or the cash value.
    bool baseCurrencyAmountIsBookValue() const;
    // Whether the book value lot matching gives the leg becomes its cash value too (its entry's rate is not the
    // user's to edit), rather than leaving a realised gain beside an unchanged cash value.
    bool bookValueSetsCashValue() const;
    bool realizedGainNeedsUpdate() const override { return m_realizedGainNeedsUpdate; }
    void setRealizedGainNeedsUpdate(bool flag) override { m_realizedGainNeedsUpdate = flag; }
    const DecimalBehavior* unitsBehaviour() const override;
    const DecimalBehavior* bookValueBehaviour() const override;
    QList<ManagedObject*> capitalGainsGroupObjects() const override;
    CapitalGainsGroup capitalGainsGroup() const override;
    QList<CapitalGainsLotAllocation*> lotAllocations() const override;
    QList<CapitalGainsLotAllocation*> inverseLotAllocations() const override;
    qsizetype lotAllocationCount() const override;
    CapitalGainsLotAllocation* newLotAllocationObject() override;
    void deleteLotAllocationObject(CapitalGainsLotAllocation* allocation) override;
    void clearFormerSale() override;

    // Plain attributes. name, memo, refNum, marked, highlightColour and the cheque fields post.
    QString name() const { return primitive<QString>(Key::name); }
    void setName(const QString& name);
    QString memo() const { return primitive<QString>(Key::memo); }
    void setMemo(const QString& memo);
    QString refNum() const { return primitive<QString>(Key::refNum); }
    void setRefNum(const QString& refNum);
    QString comment() const { return primitive<QString>(Key::comment); }
    void setComment(const QString& comment);
    QString fitID() const { return primitive<QString>(Key::fitID); }
    void setFitID(const QString& id);
    QString ofxID() const { return primitive<QString>(Key::ofxID); }
    void setOfxID(const QString& id);
    int subordinateIndex() const { return primitive<int>(Key::subordinateIndex); }
    void setSubordinateIndex(int index);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);
    QString chequeNumber() const { return primitive<QString>(Key::chequeNumber); }
    void setChequeNumber(const QString& number);
    QString chequeAddressLines() const { return primitive<QString>(Key::chequeAddressLines); }
    void setChequeAddressLines(const QString& lines);
    QDateTime chequePrintDate() const { return primitive<QDateTime>(Key::chequePrintDate); }
    void setChequePrintDate(const QDateTime& date);
    QDateTime chequeVoidDate() const { return primitive<QDateTime>(Key::chequeVoidDate); }
    void setChequeVoidDate(const QDateTime& date);
    QDateTime clearedDate() const { return primitive<QDateTime>(Key::clearedDate); }
    void setClearedDate(const QDateTime& date);

    // 'RlGn' is final: a gain leg keeps it whatever is given. Posts.
    FourCharCode transactionType() const { return primitive<FourCharCode>(Key::transactionType); }
    void setTransactionType(FourCharCode type);
    FourCharCode type() const { return transactionType(); }
    void setType(FourCharCode type) { setTransactionType(type); }
    bool isRealizedGainTransaction() const { return transactionType() == TransactionType::RealizedGain; }

    // Posts "account"; setting the same account again does nothing.
    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);
    JournalEntry* journalEntry() const;
    void setJournalEntry(JournalEntry* entry);
    // The investment details of a leg of an investment type, else null.
    InvestmentTransaction* investmentTransaction() const;

    // Sides.
    FourCharCode doubleEntrySide() const;
    void setDoubleEntrySide(FourCharCode side);
    // Rounded by the leg's currency; none when the leg is not on that side.
    std::optional<Decimal> debitAmount() const;
    void setDebitAmount(const Decimal& value);
    std::optional<Decimal> creditAmount() const;
    void setCreditAmount(const Decimal& value);
    // The amount as seen from the account's normal side.
    Decimal defaultSideAmount() const;

    // Balancing, each through a new AutobalanceCommand for this leg.
    std::unique_ptr<AutobalanceCommand> autobalanceCommand();
    bool balanced() override;
    double unassignedAmount() override;
    Decimal unbalancedAmount();
    LedgerTransaction* primaryTransaction();
    QList<LedgerTransaction*> balancingTransactions();
    void autobalance() override;
    LedgerAccount* transferAccount() override;
    void setTransferAccount(LedgerAccount* account) override;
    QString transferAccountDescription() override;
    ManagedObject* primaryTransactionObject() override;
    QList<ManagedObject*> balancingTransactionObjects() override;

    // The group of the account's legs the leg belongs to; a leg moved to an account other than its group's
    // leaves the group.
    LedgerTransactionGroup* transactionGroup() const;
    void setTransactionGroup(LedgerTransactionGroup* group);

    bool subordinate() const override { return subordinateIndex() >= 0; }
    void setSubordinate(bool subordinate) { setSubordinateIndex(subordinate ? 0 : -1); }

    bool chequePrinted() const { return chequePrintDate().isValid(); }
    void setChequePrinted(bool printed);
    bool chequeVoided() const { return chequeVoidDate().isValid(); }
    void setChequeVoided(bool voided);
    bool cleared() const { return clearedDate().isValid(); }
    // Clears as of the entry's date.
    void setCleared(bool cleared);
    bool selectedForPrint() const { return m_selectedForPrint; }
    // Posts "selectedForPrint".
    void setSelectedForPrint(bool selected);

    // Read from and written to the journal entry; the setters do nothing without one.
    QDateTime date() const override;
    void setDate(const QDateTime& date);
    QDateTime entryDate() const { return date(); }
    void setEntryDate(const QDateTime& date);
    QString explanation() const;
    void setExplanation(const QString& explanation);

    // The entry's leg of type 'RlGn', or null.
    LedgerTransaction* realizedGainTransaction() const;
    // The ledger's income account marked as the gain account, made when there is none; null without account.
    LedgerAccount* realizedGainAccount();
    // Makes the entry's gain leg carry the sum of the gains of its other legs, and removes it at zero.
    void updateRealizedGainTransaction();
    // The realised gain of the leg's trade, expressed in a currency (none: the base currency); zero without a
    // trade. The leg's amount is the cost of the lots sold, so its proceeds are that amount less this gain.
    Decimal tradeGainRelativeToCurrency(const Currency* currency) const;

    // Hooks.
    double willSetAmount(double amount) const;
    void didSetAmount(double oldAmount);
    double willSetBaseCurrencyAmount(double amount) const;
    void didSetBaseCurrencyAmount(double oldAmount);
    double willSetOriginalAmount(double amount) const;
    void didSetOriginalAmount(double oldAmount);
    double willSetRealizedGain(double gain) const;
    void didSetRealizedGain(double oldGain);
    void didSetOriginalCurrency(Currency* oldCurrency);
    void didSetCapitalGainsMethod(FourCharCode oldMethod);
    FourCharCode willSetTransactionType(FourCharCode type) const;
    void didSetTransactionType(FourCharCode oldType);
    void didSetAccount(LedgerAccount* oldAccount);
    // From the entry: hands the leg (or its investment details) to the capital-gains manager when the date
    // really changed.
    void didSetDate(const QDateTime& oldDate);

    // Valid with an entry.
    bool validateJournalEntry(Error* error) const;
    bool validateValue(const QString& key, QVariant* value, Error* error) override;
    // A leg going away, or restored by undo, queues the groups it and its details are in.
    void prepareForDeletion() override;
    void willRestoreValueForKey(const QString& key) override;
    void didRestoreValueForKey(const QString& key) override;
    // Undefined keys are ignored, except "subordinate".
    void setValueForUndefinedKey(const QVariant& value, const QString& key) override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
    // What few legs hold: their room is made with the first of them a leg takes (SlotLayout).
    static QStringList seldomKeys();
    // Legs of different entries as their entries; within one entry debits before credits.
    int compare(const ManagedObject* other) const override;

private:
    double roundedBy(const Currency* currency, double value) const;
    void handToCapitalGainsManager(ManagedObject* object);
    void invalidateCapitalGainsGroups();
    // Two sales of one currency in an entry each keep their own cost: balancing the entry after one of them
    // would undo the other's, and the two groups would be matched again in turn for ever.
    bool entryHasAnotherSaleOfItsCurrency() const;
    void invalidateGroupsOfAccount(LedgerAccount* oldAccount);

    struct CurrencyAmountInputs {
        const Currency* original = nullptr;
        const Currency* own = nullptr;
        const Currency* base = nullptr;
        const Currency* home = nullptr;
        double originalAmount = 0, amount = 0, baseAmount = 0, homeAmount = 0;
        bool operator==(const CurrencyAmountInputs&) const = default;
    };
    CurrencyAmountInputs currencyAmountInputs() const;

    // The money value with what it was built from, made when first read: most legs of a large book never are.
    struct KeptCurrencyAmount {
        MoneyValue value;
        CurrencyAmountInputs inputs;
        quint64 checkedAt = 0; // the context's value writes when the inputs were last compared
    };
    mutable std::unique_ptr<KeptCurrencyAmount> m_currencyAmount;
    bool m_selectedForPrint = false;
    bool m_realizedGainNeedsUpdate = false;
};

} // namespace wf
