/*
 * Shares one font dialog that shows the selection's font and collects the user's changes to it.
 * setPanelFont stores a font as both shown and current; a user's change replaces only the current
 * one and then calls the target. convertFont applies the difference between the two to whatever
 * font it is given.
 */
#include "platform/desktop/FontPanel.h"

#include "platform/core/EventGuard.h"

#include <QFontDialog>
#include <cmath>

namespace wf {

FontPanel& FontPanel::shared() {
    static FontPanel* panel = new FontPanel;
    return *panel;
}

QFontDialog* FontPanel::dialog() {
    if (!m_dialog) {
        m_dialog = new QFontDialog;
        m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // Changes apply as they are made, as in a panel: no OK button to wait for.
        m_dialog->setOption(QFontDialog::NoButtons);
        m_dialog->setModal(false);
        m_dialog->setWindowTitle(title());
        m_showing = true;
        // Shows the font that setPanelFont may have stored before there was a dialog.
        m_dialog->setCurrentFont(m_shown);
        m_showing = false;
        connectGuarded(
            m_dialog.data(), &QFontDialog::currentFontChanged, this,
            [this](const QFont& font) { userChangedFont(font); }, "FontPanel::currentFontChanged");
    }
    return m_dialog;
}

void FontPanel::orderFront() {
    QFontDialog* panel = dialog();
    panel->show();
    panel->raise();
}

bool FontPanel::isVisible() const { return m_dialog && m_dialog->isVisible(); }

QString FontPanel::title() const { return m_multiple ? QStringLiteral("Fonts (multiple)") : QStringLiteral("Fonts"); }

void FontPanel::setPanelFont(const QFont& given, bool multiple) {
    // Canvas fonts are sized in units of the canvas; the panel shows that number as points.
    QFont font = given;
    // A font of 24 pixels is shown as 24 points. One sized in points has a pixel size of -1 and
    // stays as it is.
    if (given.pixelSize() > 0)
        font.setPointSizeF(given.pixelSize());
    m_shown = font;
    m_current = font;
    m_multiple = multiple;
    if (m_dialog) {
        // Setting the font makes the dialog report a change. The flag has userChangedFont ignore
        // it, or merely showing a selection would alter it.
        m_showing = true;
        m_dialog->setCurrentFont(font);
        m_showing = false;
        m_dialog->setWindowTitle(title());
    }
}

QFont FontPanel::convertFont(const QFont& font) const {
    QFont converted = font;
    // Each property is compared between shown and current, not with the given font. If 12 points
    // were shown and the user picked 18, a bold 9 point font of another family becomes 18 points
    // and keeps its family and weight.
    if (m_current.family() != m_shown.family())
        converted.setFamily(m_current.family());
    const double shownSize = m_shown.pixelSize() > 0 ? m_shown.pixelSize() : m_shown.pointSizeF();
    const double size = m_current.pixelSize() > 0 ? m_current.pixelSize() : m_current.pointSizeF();
    if (size > 0 && size != shownSize) {
        // The result keeps the unit of the given font. Pixel sizes are whole numbers of at least
        // 1, so 10.4 becomes 10 and 0.3 becomes 1.
        if (converted.pixelSize() > 0)
            converted.setPixelSize(std::max(1, int(std::lround(size))));
        else
            converted.setPointSizeF(size);
    }
    if (m_current.weight() != m_shown.weight())
        converted.setWeight(m_current.weight());
    if (m_current.italic() != m_shown.italic())
        converted.setItalic(m_current.italic());
    return converted;
}

void FontPanel::setTarget(const QObject* owner, std::function<void()> changeFont) {
    m_owner = owner;
    m_changeFont = std::move(changeFont);
}

void FontPanel::clearTarget(const QObject* owner) {
    // An owner that goes away late must not remove the target a newer owner has set.
    if (m_owner != owner)
        return;
    m_owner = nullptr;
    m_changeFont = nullptr;
}

void FontPanel::userChangedFont(const QFont& font) {
    if (m_showing)
        return;
    // Stored before the call, so that convertFont already sees the new font when the target uses
    // it.
    m_current = font;
    if (m_changeFont)
        m_changeFont();
}

} // namespace wf
