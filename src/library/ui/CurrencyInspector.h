#pragma once

#include "library/CurrenciesTable.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace wf {

class Currency;
class ObjectContext;

// The currencies pane's inspector panels: the one selected currency's fields, each edit set on the currency as
// its cell in the table would set it; empty and disabled with none or several selected.
class CurrencyInspector : public QObject {
public:
    struct Sources {
        std::function<ObjectContext*()> context;
        // The table's columns, whose titles label the fields.
        std::function<QList<CurrencyColumn>()> columns;
        std::function<QList<Currency*>()> selectedCurrencies;
        // Where a refused edit says why.
        std::function<void(const QString& reason)> showRefusal;
    };

    explicit CurrencyInspector(Sources sources);

    // The panel of an outlet of the inspector's resource; the panels are built at the first ask.
    QWidget* panelForOutlet(const QString& outlet);
    QWidget* attributesView() const { return m_attributesView; }
    QWidget* commentsView() const { return m_commentsView; }

    void refresh();
    // The comment typed so far goes to the inspected currency.
    void commitPendingEdits();
    Currency* inspected() const { return m_inspected; }
    // The currency shown went away.
    void forgetInspected() { m_inspected = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanels();
    void commitAttribute(const QString& identifier, const QString& title, const QVariant& value);

    Sources m_sources;
    QPointer<QWidget> m_attributesView;
    QPointer<QWidget> m_commentsView;
    QPointer<QLineEdit> m_nameField;
    QPointer<QLineEdit> m_codeField;
    QPointer<QLineEdit> m_symbolField;
    QPointer<QLineEdit> m_rateField;
    QPointer<QCheckBox> m_enabledField;
    QPointer<QPlainTextEdit> m_commentField;
    Currency* m_inspected = nullptr;
};

} // namespace wf
