#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace wf {

// While it lives, only the given window takes the user's input, as under a modal window: every other window of
// the program refuses clicks, keys, the wheel, drops and closing; the windows the given one owns (its sheets,
// dialogs and menus) take input as it does. Held by a window whose long work holds the document (a sliced
// import or repair), so that nobody edits the books between its slices. Main thread only.
class ModalInput : public QObject {
public:
    explicit ModalInput(QWidget* window);
    ~ModalInput() override;
    ModalInput(const ModalInput&) = delete;
    ModalInput& operator=(const ModalInput&) = delete;

    // Whether input to this widget is refused while the hold lasts.
    bool refuses(const QObject* receiver) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace wf
