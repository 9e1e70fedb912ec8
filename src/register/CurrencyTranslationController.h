#pragma once

#include "platform/core/Decimal.h"
#include "platform/core/NotificationCenter.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace wf {

class Currency;
class LedgerTransaction;
class ManagedObject;

// The inspector's currency translation without widgets: the selected leg's amount in another currency and the
// rate between that currency and the leg's account currency, and what typing either does to the leg and its
// entry. All arithmetic is decimal. A typed value, a typed rate and a currency choice are each one undo step.
class CurrencyTranslationController {
public:
    enum class ItemKind { Base, Related, Original };
    struct MenuItem {
        Currency* currency = nullptr;
        ItemKind kind = ItemKind::Base;
        bool separatorBefore = false;
        bool marked = false; // the leg's original currency
    };
    // What the pane shows.
    struct Outlets {
        std::optional<Decimal> value; // unsigned
        std::optional<Decimal> rate;
        QString valueCode;
        int valuePlaces = 2;
        QString rateFormat;
        QString accountCode;
        bool fieldsEnabled = false;
        bool rateEnabled = false;
        bool popUpEnabled = false;
        QString caption;
        bool formulaShown = false;
    };

    CurrencyTranslationController();
    ~CurrencyTranslationController();
    CurrencyTranslationController(const CurrencyTranslationController&) = delete;
    CurrencyTranslationController& operator=(const CurrencyTranslationController&) = delete;

    // Anything but a ledger leg counts as none.
    void setTransaction(ManagedObject* object);
    LedgerTransaction* transaction() const { return m_transaction; }
    Currency* selectedCurrency() const { return m_selected; }
    QList<Currency*> relatedCurrencies() const;
    Currency* defaultCurrency() const;
    const QList<MenuItem>& menu() const { return m_menu; }
    bool isEditingOriginalCurrency() const;
    const Outlets& outlets() const { return m_outlets; }

    // The menu's choice of a currency, by its item.
    void selectMenuItem(int index);
    // Typed texts; an error to show in the field, and nothing changed, when the text does not read.
    QString setExchangeRate(const QString& typed);
    QString setTranslatedValue(const QString& typed);
    void setTranslatedValue(const std::optional<Decimal>& value);
    void multiplyAmountsByRatio(const Decimal& ratio);
    // With a sender (a click) the caption changes mode; without, it is refreshed in its mode.
    void toggleExchangeRateCaption(bool fromSender);
    void reloadOutlets();
    void rebuildCurrencies();

    // "#,##0.000" and an optional digit for every character of the value past three and for every leading zero
    // of a rate below 1.
    static QString rateFormat(const Decimal& value, const Currency* currency, const Decimal& rate);
    // Told after every change of what the pane shows.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

private:
    void observe();
    void handleContextDidChange(const Notification& n);
    void changed() {
        if (m_changed)
            m_changed();
    }
    int itemIndexForCurrency(const Currency* currency) const;
    // The leg's amount in the selected currency, signed: the figure the pane shows and a typed value replaces.
    Decimal translatedAmount() const;
    void selectItem(int index, bool recordStep);

    LedgerTransaction* m_transaction = nullptr;
    Currency* m_selected = nullptr;
    QList<MenuItem> m_menu;
    Outlets m_outlets;
    bool m_formula = false;
    std::function<void()> m_changed;
    std::vector<NotificationObservation> m_observations;
};

} // namespace wf
