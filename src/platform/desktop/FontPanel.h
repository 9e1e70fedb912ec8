#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <functional>

class QFontDialog;
class QWidget;

namespace wf {

// The one font panel: a non-modal font dialog that shows the selection's font and tells its target when the
// user picks another. Converting a font applies only what the user changed since the panel was shown the
// selection's font (family, size, weight, italic), so a size change keeps each element's own family.
class FontPanel : public QObject {
public:
    static FontPanel& shared();

    // Shows the panel (made on first use) in front.
    void orderFront();
    bool isVisible() const;
    QFontDialog* dialog();

    // The selection's font; "multiple" when the selection holds several fonts (shown in the title).
    void setPanelFont(const QFont& font, bool multiple);
    QFont panelFont() const { return m_shown; }
    bool isMultiple() const { return m_multiple; }
    QString title() const;

    QFont convertFont(const QFont& font) const;

    // Called after each change the user makes, until another target is set; the owner clears it on going away.
    void setTarget(const QObject* owner, std::function<void()> changeFont);
    void clearTarget(const QObject* owner);

private:
    FontPanel() = default;
    void userChangedFont(const QFont& font);

    QPointer<QFontDialog> m_dialog;
    QFont m_shown;
    QFont m_current;
    bool m_multiple = false;
    bool m_showing = false;
    const QObject* m_owner = nullptr;
    std::function<void()> m_changeFont;
};

} // namespace wf
