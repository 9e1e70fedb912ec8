/*
 * Shows the one selected currency in an attributes and a comments panel and writes edits back
 * through CurrenciesTable. The pane is reached only through the functions in m_sources, which give
 * the columns, the selection and the context and show refusals. The panels are built on the first
 * request, and refresh does nothing until then. refresh fills the fields and records their
 * currency in m_inspected, the target of later commits. Attributes commit when their field reports
 * an edit, the comment when it loses the focus or the inspected currency changes.
 */
#include "library/ui/CurrencyInspector.h"

#include "library/ui/PaneInspectorPanels.h"
#include "model/Currency.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextDocument>

namespace wf {

CurrencyInspector::CurrencyInspector(Sources sources) : m_sources(std::move(sources)) {}

// Either name builds both panels, and later calls return the same widgets. An unknown outlet gives
// null.
QWidget* CurrencyInspector::panelForOutlet(const QString& outlet) {
    if (!m_attributesView)
        buildPanels();
    if (outlet == QLatin1String("attributesView"))
        return m_attributesView;
    if (outlet == QLatin1String("commentsView"))
        return m_commentsView;
    return nullptr;
}

void CurrencyInspector::buildPanels() {
    // The labels are the columns' titles, whether or not the columns were read yet.
    const QList<CurrencyColumn> shown = m_sources.columns();
    // An empty list means the pane has not read its columns yet, so the table's defaults supply
    // the titles. An identifier found in neither serves as its own label.
    const QList<CurrencyColumn> columns = shown.isEmpty() ? CurrenciesTable::columns() : shown;
    const auto title = [columns](const QString& identifier) {
        const CurrencyColumn* column = CurrenciesTable::column(columns, identifier);
        return column ? column->title : identifier;
    };
    auto* attributes = new QWidget;
    attributes->setObjectName(QStringLiteral("attributesView"));
    auto* form = new QFormLayout(attributes);
    const auto field = [&](QPointer<QLineEdit>& made, const QString& identifier) {
        made = new QLineEdit;
        made->setObjectName(identifier + QStringLiteral("Field"));
        form->addRow(title(identifier) + QLatin1Char(':'), made);
        // The connection keeps this plain pointer, not the reference to the member, and it ends
        // with the field that sends the signal.
        QLineEdit* edit = made;
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, identifier, title] {
            if (!edit->isModified())
                return;
            // Lowered before committing, because showing a refusal or refreshing may move the
            // focus and raise the signal again.
            edit->setModified(false);
            commitAttribute(identifier, title(identifier), edit->text());
        });
    };
    field(m_nameField, Currency::Key::name);
    field(m_codeField, Currency::Key::currencyCode);
    field(m_symbolField, Currency::Key::currencySymbol);
    field(m_rateField, Currency::Key::exchangeRate);
    m_enabledField = new QCheckBox(title(Currency::Key::enabled));
    m_enabledField->setObjectName(QStringLiteral("enabledField"));
    form->addRow(QString(), m_enabledField);
    // Reacts to the user's click alone; the setChecked calls in refresh do not emit it.
    connect(m_enabledField, &QCheckBox::clicked, this,
            [this, title](bool on) { commitAttribute(Currency::Key::enabled, title(Currency::Key::enabled), on); });
    attributes->resize(260, attributes->sizeHint().height());
    m_attributesView = attributes;

    // Fills m_commentField, which refresh below relies on together with the fields made above.
    m_commentsView = PaneInspectorPanels::makeCommentsPanel(QStringLiteral("commentsView"), 260, this, m_commentField);
    refresh();
}

void CurrencyInspector::commitAttribute(const QString& identifier, const QString& title, const QVariant& value) {
    Currency* currency = m_inspected;
    if (!currency || currency->isDeleted())
        return;
    // A returned text is the reason for a refusal; no value means success, and then nothing is
    // refreshed from here.
    if (const std::optional<QString> refusal =
            CurrenciesTable::setCellValue(m_sources.context(), currency, identifier, title, value)) {
        m_sources.showRefusal(*refusal);
        refresh();
    }
}

void CurrencyInspector::refresh() {
    if (!m_attributesView)
        return;
    const QList<Currency*> selected = m_sources.selectedCurrencies();
    // Two or more selected currencies count as none: the fields are emptied and disabled.
    Currency* currency = selected.size() == 1 ? selected.first() : nullptr;
    const bool another = m_inspected != currency;
    // Must run while m_inspected still names the old currency, whose comment the field holds.
    if (another)
        commitPendingEdits();
    const QSignalBlocker b1(m_nameField), b2(m_codeField), b3(m_symbolField), b4(m_rateField), b5(m_enabledField),
        b6(m_commentField);
    m_attributesView->setEnabled(currency != nullptr);
    m_commentsView->setEnabled(currency != nullptr);
    m_inspected = currency;
    if (!currency) {
        for (QLineEdit* field : {m_nameField.data(), m_codeField.data(), m_symbolField.data(), m_rateField.data()})
            field->clear();
        m_enabledField->setChecked(false);
        m_commentField->clear();
        return;
    }
    const auto show = [&](QLineEdit* field, const QString& text) {
        // With the same currency, a refresh during typing in the name field updates code, symbol
        // and rate but leaves the name as typed.
        if (another || !field->hasFocus())
            field->setText(text);
    };
    show(m_nameField, currency->name());
    show(m_codeField, currency->currencyCode());
    show(m_symbolField, currency->currencySymbol());
    show(m_rateField, QLocale().toString(currency->exchangeRate(), 'g', 15));
    // Editability depends on the currency, so it is set anew at each refresh. Read-only still lets
    // the rate be selected and copied.
    m_rateField->setReadOnly(!CurrenciesTable::isEditable(currency, Currency::Key::exchangeRate));
    m_enabledField->setChecked(currency->enabled());
    // Text not stored yet is kept unless another currency is shown, in which case it was committed
    // above.
    if (another || !m_commentField->document()->isModified())
        m_commentField->setPlainText(currency->comment());
}

void CurrencyInspector::commitPendingEdits() {
    if (!m_commentField || !m_inspected || m_inspected->isDeleted())
        return;
    if (m_commentField->document()->isModified()) {
        // The flag goes down before the store, so a refresh set off by the change does not commit
        // the comment a second time.
        m_commentField->document()->setModified(false);
        CurrenciesTable::setComment(m_sources.context(), m_inspected, m_commentField->toPlainText());
    }
}

bool CurrencyInspector::eventFilter(QObject* watched, QEvent* event) {
    // Only observes: the event still reaches the field, which needs it to end its own focus state.
    if (watched == m_commentField && event->type() == QEvent::FocusOut)
        commitPendingEdits();
    return QObject::eventFilter(watched, event);
}

} // namespace wf
