#pragma once

#include <QRectF>
#include <functional>

namespace wf {

// What a form editor asks of its view; each may be left empty.
struct FormEditorDisplay {
    std::function<void(const QRectF&)> invalidate; // in page points
    std::function<void()> invalidateAll;
    std::function<void()> layoutChanged; // the bounds or the zoom changed
    std::function<void()> selectionChanged;
    // Moves and resizes are echoed to rulers while the view shows them.
    std::function<bool()> rulersVisible;
    std::function<void(const QRectF&)> beginEchoingMove;
    std::function<void(const QRectF&)> continueEchoingMove;
    std::function<void()> stopEchoingMove;
};

} // namespace wf
