#pragma once

#include "platform/core/CommandNames.h"
#include "platform/desktop/Responder.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>

class QColorDialog;

namespace wf {

// The one colour panel: a non-modal colour dialog whose every pick sends "changeColor:" along the responder chain
// of the window in front, the colour as the sender's represented object.
class ColourPanel : public QObject {
public:
    static inline const QString ChangeColourAction = cmd::ChangeColor;
    using ActionSend = std::function<void(const QString& action, const ActionSender& sender)>;

    static ColourPanel& shared();

    // How the panel reaches the chain; the program gives its router's.
    void setActionSend(ActionSend send) { m_send = std::move(send); }
    // Shows the panel (made on first use) in front.
    void orderFront();
    bool isVisible() const;
    QColorDialog* dialog();
    QColor colour() const;
    // As if the user picked the colour.
    void pick(const QColor& colour);

private:
    ColourPanel() = default;

    QPointer<QColorDialog> m_dialog;
    ActionSend m_send;
};

} // namespace wf
