#pragma once

#include <QToolButton>

namespace wf {

// A pull-down menu button drawn as its image alone: no border, dimmed when disabled, the menu on press.
class MenuButton : public QToolButton {
public:
    explicit MenuButton(QWidget* parent = nullptr);
    void setButtonImage(const QIcon& image);
};

} // namespace wf
