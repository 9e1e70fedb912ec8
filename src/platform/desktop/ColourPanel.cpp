/*
 * Keeps one colour dialog for the program and turns each change of its current colour into an
 * action handed to the function set with setActionSend. The dialog is built on first use. Asking
 * for visibility or colour before that builds nothing and answers false or an invalid colour.
 */
#include "platform/desktop/ColourPanel.h"

#include "platform/core/EventGuard.h"

#include <QColorDialog>

namespace wf {

ColourPanel& ColourPanel::shared() {
    static ColourPanel* panel = new ColourPanel;
    return *panel;
}

QColorDialog* ColourPanel::dialog() {
    // The QPointer reads null again if the dialog is destroyed, so the next call builds and
    // connects a new one.
    if (!m_dialog) {
        m_dialog = new QColorDialog;
        m_dialog->setObjectName(QStringLiteral("ColourPanel"));
        m_dialog->setWindowTitle(QObject::tr("Colours"));
        m_dialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        m_dialog->setModal(false);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        connectGuarded(
            m_dialog.data(), &QColorDialog::currentColorChanged, this, [this](const QColor& c) { pick(c); },
            "colour panel");
    }
    return m_dialog;
}

void ColourPanel::orderFront() {
    QColorDialog* panel = dialog();
    panel->show();
    panel->raise();
}

bool ColourPanel::isVisible() const { return m_dialog && m_dialog->isVisible(); }

QColor ColourPanel::colour() const { return m_dialog ? m_dialog->currentColor() : QColor(); }

void ColourPanel::pick(const QColor& colour) {
    // Until a send function is set, a pick is dropped.
    if (m_send)
        m_send(ChangeColourAction, ActionSender{nullptr, QVariant(colour), 0});
}

} // namespace wf
