#pragma once

#include "register/CurrencyTranslationController.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace wf {

// The inspector's small currency translation pane over its CurrencyTranslationController: the currency
// pop-up, the translated value and the rate with its caption, which a click turns into a formula and back.
class CurrencyTranslationView : public QWidget {
public:
    explicit CurrencyTranslationView(QWidget* parent = nullptr);
    ~CurrencyTranslationView() override;

    CurrencyTranslationController& controller() { return m_controller; }
    QComboBox* currenciesPopUpButton() const { return m_currencies; }
    QLineEdit* translatedValueOutlet() const { return m_value; }
    QLineEdit* exchangeRateOutlet() const { return m_rate; }
    QLabel* exchangeRateCaption() const { return m_caption; }
    QLabel* exchangeRateCurrencyCaption() const { return m_currencyCaption; }
    // The error of the last text that did not read; empty once a text reads.
    QString errorText() const;
    void reload();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitValue();
    void commitRate();
    void showError(const QString& error);

    CurrencyTranslationController m_controller;
    QComboBox* m_currencies;
    QLineEdit* m_value;
    QLabel* m_valueCode;
    QLineEdit* m_rate;
    QLabel* m_caption;
    QLabel* m_currencyCaption;
    QLabel* m_error;
    bool m_reloading = false;
};

} // namespace wf
