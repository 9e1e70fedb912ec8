/*
 * Sets up a tool button that shows just its icon and opens its menu at once on a press.
 */
#include "uikit/ui/MenuButton.h"

namespace wf {

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
}

void MenuButton::setButtonImage(const QIcon& image) {
    setIcon(image);
    // An icon that lists no sizes leaves the icon size as it was.
    if (!image.availableSizes().isEmpty())
        setIconSize(image.availableSizes().first());
}

} // namespace wf
