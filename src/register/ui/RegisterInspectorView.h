#pragma once

#include "register/RegisterInspectorSelection.h"

#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace wf {

class CurrencyTranslationView;
class LedgerTransactionsPane;
class ManagedObject;

// The transfers table the inspector shows between the attributes and the currency translation: it lists the
// other legs of the transaction it is given (none: empty).
class RegisterTransfersTable {
public:
    virtual ~RegisterTransfersTable() = default;
    virtual QWidget* widget() = 0;
    virtual void setTransaction(ManagedObject* object) = 0;
};

// The register's inspector: a scroll view holding the selected legs' attributes (type, amount with its side,
// date, cleared date; controls tagged 101 to 105 in their "tag" property), the transfers table and the currency
// translation; "No Selection" without rows selected and "Not Applicable" without legs among them.
class RegisterInspectorView : public QScrollArea {
public:
    explicit RegisterInspectorView(LedgerTransactionsPane& pane, QWidget* parent = nullptr);
    ~RegisterInspectorView() override;

    // The least width the inspector is given while shown.
    static constexpr double MinimumWidth = 220;

    // The whole refresh: selection, attributes, transfers and translation.
    void refresh();
    RegisterInspectorSelection& selection() { return m_selection; }
    QWidget* attributesView() const { return m_attributes; }
    QWidget* controlWithTag(int tag) const;
    // Where the transfers table goes.
    QWidget* transfersContainer() const { return m_transfersContainer; }
    RegisterTransfersTable* transfersTable() const { return m_transfers.get(); }
    CurrencyTranslationView* currencyTranslationView() const { return m_translation; }
    // The placeholder's text while one shows, else empty.
    QString placeholderText() const;

private:
    void build();
    void refreshAttributes();
    void commitField(const QString& field, QLineEdit* editor);
    void commitAmount();

    LedgerTransactionsPane& m_pane;
    RegisterInspectorSelection m_selection;
    QWidget* m_page = nullptr;
    QWidget* m_attributes = nullptr;
    QLabel* m_placeholder = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_amount = nullptr;
    QRadioButton* m_debit = nullptr;
    QRadioButton* m_credit = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_clearedDate = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_transfersContainer = nullptr;
    std::unique_ptr<RegisterTransfersTable> m_transfers;
    CurrencyTranslationView* m_translation = nullptr;
    bool m_refreshing = false;
};

} // namespace wf
