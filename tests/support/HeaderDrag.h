#pragma once

#include "support/EventLoop.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>

namespace wf::test {

// Drags the right edge of a section of a horizontal header by dx with the mouse, as a person widens a column:
// press on the edge, move in steps with the button held, release.
inline void dragHeaderEdge(QHeaderView* header, int logicalSection, int dx) {
    QWidget* target = header->viewport();
    const int edge = header->sectionViewportPosition(logicalSection) + header->sectionSize(logicalSection) - 1;
    const QPointF start(edge, header->height() / 2);
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    const int steps = 4;
    for (int step = 1; step <= steps; ++step)
        send(QEvent::MouseMove, start + QPointF(double(dx) * step / steps, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton);
    runTurns(1);
}

// A click in the middle of a section of a horizontal header, as the mouse gives it.
inline void clickHeaderSection(QHeaderView* header, int logicalSection) {
    QWidget* target = header->viewport();
    const QPointF at(header->sectionViewportPosition(logicalSection) + header->sectionSize(logicalSection) / 2,
                     target->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

} // namespace wf::test
