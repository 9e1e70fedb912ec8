/*
 * Shows the selected legs in a scrolling form and writes the user's edits back through
 * m_selection. The controls are built once; refresh then rereads the selection, fills the
 * attributes and hands the single selected object to the transfers table and the currency
 * translation. Edits go the other way: a handler passes the control's value to m_selection, and
 * for the text fields an error that comes back appears under the form. m_refreshing is set while
 * the attributes are filled, so the handlers do not take those changes for the user's.
 */
#include "register/ui/RegisterInspectorView.h"

#include "foundation/Formatter.h"
#include "model/TransactionType.h"
#include "platform/core/EventGuard.h"
#include "register/ui/CurrencyTranslationView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/TransfersView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace wf {

namespace {
// The context is fixed, so translations of these texts must be filed under LedgerTransactionsView
// and not under this class.
QString localized(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
} // namespace

namespace {
// The register's transfers table, as the split window shows it, for the inspector's one selected leg.
class InspectorTransfersTable : public RegisterTransfersTable {
public:
    // The view is given the controller, so m_transfers must stay declared before m_view: members
    // are constructed in the order of declaration.
    InspectorTransfersTable() : m_view(new TransfersView(m_transfers)) {
        m_view->setObjectName(QStringLiteral("inspectorTransfersView"));
    }
    ~InspectorTransfersTable() override {
        // The table must not be told of a view that is going.
        m_transfers.setView(nullptr);
        m_transfers.setTransaction(nullptr);
        // In the inspector's layout the view also has a parent widget. Should that parent delete
        // it first, the QPointer reads null and this delete does nothing.
        delete m_view.data();
    }
    QWidget* widget() override { return m_view; }
    void setTransaction(ManagedObject* object) override { m_transfers.setTransaction(object); }

private:
    LedgerTransactionsViewTransfersController m_transfers;
    QPointer<TransfersView> m_view;
};
} // namespace

RegisterInspectorView::RegisterInspectorView(LedgerTransactionsPane& pane, QWidget* parent)
    : QScrollArea(parent), m_pane(pane), m_selection(pane.controller()) {
    setObjectName(QStringLiteral("inspectorScrollView"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumWidth(int(MinimumWidth));
    build();
}

// The members go before the base class deletes its child widgets, so the transfers table takes
// down its view while the page around it still exists.
RegisterInspectorView::~RegisterInspectorView() = default;

void RegisterInspectorView::build() {
    m_page = new QWidget;
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(8, 8, 8, 8);

    m_placeholder = new QLabel(m_page);
    m_placeholder->setObjectName(QStringLiteral("inspectorPlaceholder"));
    QFont big = m_placeholder->font();
    big.setPointSizeF(18);
    m_placeholder->setFont(big);
    m_placeholder->setAlignment(Qt::AlignCenter);
    // Disabled only to have the text drawn greyed.
    m_placeholder->setEnabled(false);
    m_placeholder->setMinimumHeight(24);
    column->addWidget(m_placeholder, 1);

    m_attributes = new QGroupBox(localized("Attributes"), m_page);
    m_attributes->setObjectName(QStringLiteral("attributesView"));
    auto* form = new QFormLayout(m_attributes);
    // Marks a control with the number that controlWithTag looks for.
    auto tagged = [](QWidget* w, int tag, const char* name) {
        w->setProperty("tag", tag);
        w->setObjectName(QLatin1String(name));
        return w;
    };
    m_type = new QComboBox;
    tagged(m_type, 101, "transactionType");
    m_amount = new QLineEdit;
    tagged(m_amount, 102, "amount");
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The two buttons share this widget as parent, which makes Qt treat them as an exclusive pair.
    // Tag 103 belongs to the widget, not to either button.
    auto* sides = new QWidget;
    tagged(sides, 103, "side");
    auto* sideRow = new QHBoxLayout(sides);
    sideRow->setContentsMargins(0, 0, 0, 0);
    m_debit = new QRadioButton(sides);
    m_debit->setObjectName(QStringLiteral("Dbit"));
    m_credit = new QRadioButton(sides);
    m_credit->setObjectName(QStringLiteral("Crdt"));
    sideRow->addWidget(m_debit);
    sideRow->addWidget(m_credit);
    sideRow->addStretch(1);
    m_date = new QLineEdit;
    tagged(m_date, 104, "date");
    m_clearedDate = new QLineEdit;
    tagged(m_clearedDate, 105, "clearedDate");
    form->addRow(localized("Type:"), m_type);
    form->addRow(localized("Amount:"), m_amount);
    form->addRow(QString(), sides);
    form->addRow(localized("Date:"), m_date);
    form->addRow(localized("Cleared:"), m_clearedDate);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("attributesError"));
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_error->setPalette(red);
    m_error->hide();
    form->addRow(m_error);
    column->addWidget(m_attributes);

    auto* transfersBox = new QGroupBox(localized("Transfers"), m_page);
    transfersBox->setObjectName(QStringLiteral("transfersView"));
    auto* transfersLayout = new QVBoxLayout(transfersBox);
    m_transfersContainer = new QWidget(transfersBox);
    m_transfersContainer->setObjectName(QStringLiteral("transfersContainer"));
    auto* slot = new QVBoxLayout(m_transfersContainer);
    slot->setContentsMargins(0, 0, 0, 0);
    transfersLayout->addWidget(m_transfersContainer);
    m_transfers = std::make_unique<InspectorTransfersTable>();
    // The table's view is made without a parent; the layout gives it the container as one.
    slot->addWidget(m_transfers->widget());
    column->addWidget(transfersBox);

    auto* translationBox = new QGroupBox(localized("Currency Translation"), m_page);
    auto* translationLayout = new QVBoxLayout(translationBox);
    m_translation = new CurrencyTranslationView(translationBox);
    translationLayout->addWidget(m_translation);
    column->addWidget(translationBox);
    column->addStretch(0);
    setWidget(m_page);

    // Connected after the controls exist. Qt sends editingFinished on Return and again on loss of
    // focus, so the commit methods check for themselves whether anything was typed.
    connectGuarded(
        m_date, &QLineEdit::editingFinished, this,
        [this] { commitField(RegisterInspectorSelection::DateField, m_date); }, "register inspector");
    connectGuarded(
        m_clearedDate, &QLineEdit::editingFinished, this,
        [this] { commitField(RegisterInspectorSelection::ClearedDateField, m_clearedDate); }, "register inspector");
    connectGuarded(
        m_amount, &QLineEdit::editingFinished, this, [this] { commitAmount(); }, "register inspector");
    // Qt sends activated for a choice by the user, not for setCurrentIndex, and clicked on the
    // buttons below likewise not for setChecked.
    connectGuarded(
        m_type, &QComboBox::activated, this,
        [this](int index) {
            if (!m_refreshing)
                m_selection.setTransactionType(FourCharCode(qint32(m_type->itemData(index).toLongLong())));
        },
        "register inspector");
    connectGuarded(
        m_debit, &QRadioButton::clicked, this,
        [this] {
            if (!m_refreshing)
                m_selection.setCredit(false);
        },
        "register inspector");
    connectGuarded(
        m_credit, &QRadioButton::clicked, this,
        [this] {
            if (!m_refreshing)
                m_selection.setCredit(true);
        },
        "register inspector");
}

QWidget* RegisterInspectorView::controlWithTag(int tag) const {
    // An untagged widget reads as 0, so tags in use must not be 0.
    for (QWidget* w : m_attributes->findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag)
            return w;
    return nullptr;
}

QString RegisterInspectorView::placeholderText() const {
    // Visibility is asked relative to the page, so the text is reported even while the inspector
    // itself is not on screen.
    return m_placeholder->isVisibleTo(m_page) ? m_placeholder->text() : QString();
}

// Writes one text field to the selected legs. Qt sets the modified flag when the user types and
// clears it on setText, so leaving an untouched field writes nothing, which matters when it stands
// empty for several differing values.
void RegisterInspectorView::commitField(const QString& field, QLineEdit* editor) {
    if (m_refreshing || !editor->isModified())
        return;
    // Cleared before the write, so a second editingFinished for the same text, such as the loss of
    // focus after Return, does not write it twice.
    editor->setModified(false);
    const QString error = m_selection.setText(field, editor->text());
    m_error->setText(error);
    // A commit without an error also takes away the message left by an earlier one.
    m_error->setVisible(!error.isEmpty());
}

// Works as commitField does, but the amount goes through setDisplayedAmount, as the selection
// treats it apart from the plain text fields.
void RegisterInspectorView::commitAmount() {
    if (m_refreshing || !m_amount->isModified())
        return;
    m_amount->setModified(false);
    const QString error = m_selection.setDisplayedAmount(m_amount->text());
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

void RegisterInspectorView::refresh() {
    // The selection comes first: the attributes and the single object below are read from it.
    m_selection.refresh();
    refreshAttributes();
    ManagedObject* single = m_selection.singleObject();
    if (m_transfers)
        m_transfers->setTransaction(single);
    m_translation->controller().setTransaction(single);
}

void RegisterInspectorView::refreshAttributes() {
    // The rollback restores the flag on every way out, including the early return for a
    // placeholder.
    const QScopedValueRollback<bool> refreshing(m_refreshing, true);
    const auto placeholder = m_selection.placeholder();
    m_placeholder->setVisible(placeholder != RegisterInspectorSelection::Placeholder::None);
    m_attributes->setVisible(placeholder == RegisterInspectorSelection::Placeholder::None);
    m_placeholder->setText(placeholder == RegisterInspectorSelection::Placeholder::NoSelection
                               ? localized("No Selection")
                               : (placeholder == RegisterInspectorSelection::Placeholder::NotApplicable
                                      ? localized("Not Applicable")
                                      : QString()));
    // The hidden controls keep their old values until legs are selected again.
    if (placeholder != RegisterInspectorSelection::Placeholder::None)
        return;
    LedgerTransactionsViewController& c = m_pane.controller();
    auto title = [](qint32 code) { return TransactionType::title(FourCharCode(code)); };
    const RegisterInspectorSelection::Value type = m_selection.value(RegisterInspectorSelection::TypeField);
    m_type->clear();
    for (FourCharCode code : RegisterInspectorSelection::offeredTransactionTypes())
        m_type->addItem(title(qint32(code)), qint64(qint32(code)));
    // An index of -1 leaves the box blank, for legs of differing types or without a valid one.
    int current = -1;
    if (!type.multiple && type.value.isValid()) {
        // Codes are narrowed to signed 32 bits here and when the items are added, so findData
        // compares like with like: 2147483649 becomes -2147483647 on both sides.
        const qint64 code = qint32(type.value.toLongLong());
        current = m_type->findData(code);
        if (current < 0) {
            // A type outside the offered ones is added, so the box can show what the leg really
            // has. The next refresh clears it again.
            m_type->addItem(title(qint32(code)), code);
            current = m_type->count() - 1;
        }
    }
    m_type->setCurrentIndex(current);
    m_type->setEnabled(m_selection.amountEditable());
    // A field with the focus is left alone, or a refresh after a model change would wipe out what
    // is being typed. The same goes for the cleared date and the amount.
    if (!m_date->hasFocus())
        m_date->setText(m_selection.text(RegisterInspectorSelection::DateField));
    if (!m_clearedDate->hasFocus())
        m_clearedDate->setText(m_selection.text(RegisterInspectorSelection::ClearedDateField));
    const auto multiple = [](const RegisterInspectorSelection::Value& v) { return v.multiple; };
    m_date->setPlaceholderText(
        multiple(m_selection.value(RegisterInspectorSelection::DateField)) ? localized("Multiple values") : QString());
    const std::optional<Decimal> amount = m_selection.displayedAmount();
    if (!m_amount->hasFocus())
        m_amount->setText(m_selection.displayedAmountText());
    // Qt shows placeholder text only in an empty field, so this is seen when the legs have no
    // single amount to display.
    m_amount->setPlaceholderText(amount ? QString() : localized("Multiple values"));
    const bool editable = m_selection.amountEditable();
    m_amount->setEnabled(editable);
    m_debit->setEnabled(editable);
    m_credit->setEnabled(editable);
    // The sides carry the titles of the register's debit and credit columns, so both places use
    // the same words.
    m_debit->setText(c.columnFor(QStringLiteral("debitAmount")).title);
    m_credit->setText(c.columnFor(QStringLiteral("creditAmount")).title);
    const std::optional<bool> credit = m_selection.credit();
    // Qt will not uncheck the checked button of an exclusive pair. Exclusiveness is lifted so that
    // both can be cleared when the legs have no common side, and put back for the user's clicks.
    m_debit->setAutoExclusive(false);
    m_credit->setAutoExclusive(false);
    m_debit->setChecked(credit && !*credit);
    m_credit->setChecked(credit && *credit);
    m_debit->setAutoExclusive(true);
    m_credit->setAutoExclusive(true);
}

} // namespace wf
