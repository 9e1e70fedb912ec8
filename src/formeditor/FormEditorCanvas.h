#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

namespace wf {

class Object;
class UndoManager;

// The loaded form as the editor's parts see it: its elements in drawing order, what lies under a point, the
// undo manager a gesture is recorded in, and redraws. The editor answers it.
class FormEditorCanvas {
public:
    virtual const QList<Object*>& elements() const = 0;
    virtual bool isLoadedElement(Object* element) const = 0;
    // Among the elements there, the first selected one, else the topmost.
    virtual Object* elementAtPoint(const QPointF& point) const = 0;
    virtual UndoManager* undoManager() const = 0;
    // In page points.
    virtual void invalidate(const QRectF& rect) = 0;
    virtual void invalidateAll() = 0;
    // The area the element painted last and the one it paints now.
    virtual void invalidateElement(Object* element) = 0;

protected:
    ~FormEditorCanvas() = default;
};

} // namespace wf
