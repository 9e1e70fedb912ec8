/*
 * Shows a CurrencyTranslationController as a small form: a currency pop-up, a value, a rate with a
 * clickable caption, and an error line. Input goes from a widget to the controller, whose change
 * handler runs reload(), which rewrites the widgets from menu() and outlets(). m_reloading is set
 * during that rewriting, so signals it causes are not taken for input. A text field is committed
 * when its editing finishes and only if the user changed it; the error text the controller returns
 * goes to the error line.
 */
#include "register/ui/CurrencyTranslationView.h"

#include "foundation/PatternNumberFormatter.h"
#include "model/Currency.h"
#include "platform/core/EventGuard.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>

namespace wf {

CurrencyTranslationView::CurrencyTranslationView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("currencyTranslationView"));
    m_currencies = new QComboBox(this);
    m_currencies->setObjectName(QStringLiteral("currenciesPopUpButton"));
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("translatedValueOutlet"));
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_valueCode = new QLabel(this);
    m_rate = new QLineEdit(this);
    m_rate->setObjectName(QStringLiteral("exchangeRateOutlet"));
    m_rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("exchangeRateCaption"));
    m_caption->setCursor(Qt::PointingHandCursor);
    // QLabel has no click signal, so the caption's mouse events are watched through eventFilter.
    m_caption->installEventFilter(this);
    m_currencyCaption = new QLabel(this);
    m_currencyCaption->setObjectName(QStringLiteral("exchangeRateCurrencyCaption"));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("translationError"));
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_error->setPalette(red);
    m_error->hide();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_currencies, 0, 0, 1, 3);
    grid->addWidget(m_value, 1, 0, 1, 2);
    grid->addWidget(m_valueCode, 1, 2);
    grid->addWidget(m_caption, 2, 0);
    grid->addWidget(m_rate, 2, 1);
    grid->addWidget(m_currencyCaption, 2, 2);
    grid->addWidget(m_error, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    // QComboBox emits activated for the user's choices only, so the setCurrentIndex in reload()
    // does not select a currency again.
    connectGuarded(
        m_currencies, &QComboBox::activated, this,
        [this](int index) {
            if (m_reloading)
                return;
            showError({});
            // The item data holds the position in menu(), since separators take rows of their own:
            // with a separator before menu item 1, that item sits in row 2 but carries 1.
            m_controller.selectMenuItem(m_currencies->itemData(index).toInt());
            m_value->setFocus(Qt::OtherFocusReason);
        },
        "currency translation");
    connectGuarded(
        m_value, &QLineEdit::editingFinished, this, [this] { commitValue(); }, "currency translation");
    connectGuarded(
        m_rate, &QLineEdit::editingFinished, this, [this] { commitRate(); }, "currency translation");
    m_controller.setChangeHandler([this] { reload(); });
    reload();
}

// The controller member and the child widgets outlive this body, so the handler is dropped first:
// a late change must not call reload() on a view being destroyed.
CurrencyTranslationView::~CurrencyTranslationView() { m_controller.setChangeHandler({}); }

QString CurrencyTranslationView::errorText() const { return m_error->isVisible() ? m_error->text() : QString(); }

void CurrencyTranslationView::showError(const QString& error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

// QLineEdit can report editingFinished for Return and again when focus leaves. The modified flag
// lets the first through and turns the second into nothing, and text set by reload() does not
// count as an edit.
void CurrencyTranslationView::commitValue() {
    if (m_reloading || !m_value->isModified())
        return;
    m_value->setModified(false);
    showError(m_controller.setTranslatedValue(m_value->text()));
}

void CurrencyTranslationView::commitRate() {
    if (m_reloading || !m_rate->isModified())
        return;
    m_rate->setModified(false);
    showError(m_controller.setExchangeRate(m_rate->text()));
}

bool CurrencyTranslationView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_caption && event->type() == QEvent::MouseButtonRelease)
        guarded([this] { m_controller.toggleExchangeRateCaption(true); }, "currency translation");
    return QWidget::eventFilter(watched, event);
}

void CurrencyTranslationView::reload() {
    const QScopedValueRollback<bool> reloading(m_reloading, true);
    const auto& menu = m_controller.menu();
    m_currencies->clear();
    // Row 0 stays selected when no menu item has the controller's selected currency.
    int selected = 0;
    for (int i = 0; i < menu.size(); ++i) {
        const auto& item = menu[i];
        if (item.separatorBefore)
            m_currencies->insertSeparator(m_currencies->count());
        QString title = item.currency ? item.currency->name() : QString();
        if (item.marked)
            title = QStringLiteral("\u2713 ") + title;
        m_currencies->addItem(title, i);
        if (item.currency && item.currency == m_controller.selectedCurrency())
            selected = m_currencies->count() - 1;
    }
    m_currencies->setCurrentIndex(selected);
    const auto& o = m_controller.outlets();
    PatternNumberFormatter valueFormat;
    // With valuePlaces 2 the pattern is "#,##0.00"; with 0 the decimal point goes too, giving
    // "#,##0".
    valueFormat.setPositiveFormat(o.valuePlaces > 0
                                      ? QStringLiteral("#,##0.") + QString(o.valuePlaces, QLatin1Char('0'))
                                      : QStringLiteral("#,##0"));
    PatternNumberFormatter rateFormat;
    rateFormat.setPositiveFormat(o.rateFormat);
    // A missing value leaves the field empty, which keeps it apart from a real zero.
    m_value->setText(o.value ? valueFormat.stringForObjectValue(QVariant::fromValue(*o.value)) : QString());
    m_value->setModified(false);
    m_rate->setText(o.rate ? rateFormat.stringForObjectValue(QVariant::fromValue(*o.rate)) : QString());
    m_rate->setModified(false);
    m_valueCode->setText(o.valueCode);
    m_currencyCaption->setText(o.accountCode);
    m_currencyCaption->setVisible(o.formulaShown);
    m_caption->setText(o.caption);
    m_currencies->setEnabled(o.popUpEnabled);
    m_value->setEnabled(o.fieldsEnabled);
    m_rate->setEnabled(o.rateEnabled);
}

} // namespace wf
