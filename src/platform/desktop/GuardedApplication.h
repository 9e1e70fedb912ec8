#pragma once

#include <QApplication>

namespace wf {

// The program's application object. Every event reaches its receiver through it: an exception that an event
// handler lets out (a mouse press, a paint, a timer, a queued call) is logged as the guard logs one, and the
// program goes on with the next event instead of ending. The entries of the program's own code are guarded
// where they are; this catches what reaches the event loop all the same.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace wf
