#pragma once

#include <QString>
#include <QStringList>

namespace wf {

// A question or notice for the user: text and buttons, the first button the default. The presenter answers
// FirstButton, SecondButton, ... by the button chosen.
struct Alert {
    enum Style { Warning, Informational, Critical };
    static constexpr int FirstButton = 1000;
    static constexpr int SecondButton = 1001;
    static constexpr int ThirdButton = 1002;

    QString title;
    QString message;
    QStringList buttons; // empty: one "OK"
    Style style = Warning;
};

} // namespace wf
