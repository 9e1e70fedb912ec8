#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace wf {

// Qt has key windows but no main window: the main window is the last activated window of a window
// controller that is no panel and is still shown. Also reports the shown, retitled and closed windows of
// controllers, which the Windows menu follows.
class MainWindowTracker : public QObject {
    Q_OBJECT
public:
    static MainWindowTracker& shared();

    QWidget* mainWindow() const;
    // The active window, else the main window.
    QWidget* keyWindow() const;

    // Called when a controller's window is activated; the application's activations arrive here too.
    void noteWindowActivated(QWidget* window);

signals:
    void mainWindowChanged(QWidget* window);
    void windowShown(QWidget* window);
    void windowRetitled(QWidget* window);
    void windowClosed(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindowTracker();
    void forget(QWidget* window);
    void updateMain();

    QList<QPointer<QWidget>> m_order; // most recently activated last
    QPointer<QWidget> m_main;
};

} // namespace wf
