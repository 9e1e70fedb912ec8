#pragma once

#include "model/Currency.h"
#include "register/CurrencyTranslationController.h"
#include "register/ui/CurrencyTranslationView.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace wf::test {

// Keys typed into a field, as a person's go: everything selected, the text, then Return.
inline void retype(QLineEdit* field, const QString& text) {
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers, const QString& typed) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, typed);
        QApplication::sendEvent(field, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, typed);
        QApplication::sendEvent(field, &up);
    };
    press(Qt::Key_A, Qt::ControlModifier, {});
    for (QChar c : text)
        press(Qt::Key_unknown, Qt::NoModifier, QString(c));
    press(Qt::Key_Return, Qt::NoModifier, {});
}

// The currency chosen from the translation pane's pop-up, as a click on its item.
inline void chooseTranslationCurrency(CurrencyTranslationView* view, Currency* currency) {
    QComboBox* popUp = view->currenciesPopUpButton();
    const auto& menu = view->controller().menu();
    for (int i = 0; i < popUp->count(); ++i) {
        const QVariant item = popUp->itemData(i);
        if (item.isValid() && menu[item.toInt()].currency == currency) {
            popUp->setCurrentIndex(i);
            emit popUp->activated(i);
            return;
        }
    }
    ADD_FAILURE() << "no item for " << currency->currencyCode().toStdString();
}

} // namespace wf::test
