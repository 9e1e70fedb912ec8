/*
 * Checks that an exception leaving an event handler is caught by the application object, logged,
 * and does not stop later events. One exception comes from an event sent directly to a widget, the
 * other from a timer run by the event loop. Both are looked for in a log capture, which therefore
 * has to exist before they are raised.
 */
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/GuardedApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// A widget whose mouse press fails as a handler of the program's own might, beyond every guard.
class FailingWidget : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override {
        // Only the first press raises, so a second one can show that events still arrive.
        if (++presses == 1)
            Exception::raise(ExceptionName::InvalidArgument, QStringLiteral("Cannot compare a row with a row."));
    }
};

void press(QWidget* widget) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST(GuardedApplication, AnExceptionAnEventHandlerLetsOutIsLoggedAndTheProgramGoesOn) {
    // The guard belongs to the application object, so the test means nothing unless the runner
    // created that class.
    ASSERT_TRUE(dynamic_cast<GuardedApplication*>(QCoreApplication::instance())) << "the program's application";
    log::Capture log;
    FailingWidget widget;
    widget.resize(20, 20);
    widget.show();
    press(&widget);
    EXPECT_TRUE(log.contains(QStringLiteral("Error: NSInvalidArgumentException: Cannot compare a row with a row. "
                                            "(in event handler)")))
        << log.lines().join('\n').toStdString();
    press(&widget);
    EXPECT_EQ(widget.presses, 2) << "the next event is handled";

    // From the event loop itself (a timer, a queued call), where nothing above it could catch it.
    bool after = false;
    QTimer::singleShot(0, [] { Exception::raise(ExceptionName::InternalInconsistency, QStringLiteral("A timer.")); });
    // Queued after the failing timer, so it shows that the loop outlived the exception.
    QTimer::singleShot(0, [&] { after = true; });
    EXPECT_TRUE(runEventLoopUntil([&] { return after; }));
    EXPECT_TRUE(log.contains(QStringLiteral("A timer. (in event handler)"))) << log.lines().join('\n').toStdString();
}
