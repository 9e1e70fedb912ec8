#pragma once

#include "formeditor/FormRadioGroupEditing.h"
#include "platform/core/UndoManager.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

namespace wf {

class FormEditorCanvas;
class FormGridSettings;
class FormSelection;
class Object;
struct FormEditorDisplay;

// A press in the form editor, its drags and the release: selecting by click and rubber band, moving the
// selection, resizing by a knob (a radio group's buttons or counts with it), and moving a radio button within
// its group. Each gesture is one named undo step; moves and resizes are echoed to the view's rulers.
class FormMouseTracking {
public:
    // pickedAnew: told when a click or a rubber band chose the elements afresh.
    FormMouseTracking(FormEditorCanvas& canvas, FormSelection& selection, FormRadioGroupEditing& radioGroups,
                      const FormGridSettings& grid, const FormEditorDisplay& display, std::function<void()> pickedAnew);
    ~FormMouseTracking();
    FormMouseTracking(const FormMouseTracking&) = delete;
    FormMouseTracking& operator=(const FormMouseTracking&) = delete;

    // Option is whatever the view reads as Option (Alt or Ctrl).
    void mousePressed(const QPointF& point, bool shift, bool option, int clickCount);
    void mouseDragged(const QPointF& point);
    void mouseReleased(const QPointF& point);
    bool isTracking() const { return m_tracking.kind != Kind::None; }
    // Closes the undo step of a gesture left open.
    void endGesture();

    QRectF rubberbandRect() const { return m_rubberbandRect; }
    QList<Object*> rubberbandElements() const { return m_rubberbandElements; }
    bool rubberbandIsDeselecting() const { return m_rubberbandIsDeselecting; }
    // The elements were loaded again: those under the band are no longer known.
    void forgetRubberbandElements() { m_rubberbandElements.clear(); }

    bool radioButtonDragging() const { return m_radioDragRect.has_value(); }
    QRectF radioButtonDragRect() const { return m_radioDragRect.value_or(QRectF()); }
    Object* radioButtonDragged() const { return m_radioDragRect ? m_tracking.button : nullptr; }

private:
    using RadioLayout = FormRadioGroupEditing::RadioLayout;
    enum class Kind { None, Move, Knob, RadioKnob, Rubberband, RadioButton };
    struct Tracking {
        Kind kind = Kind::None;
        QPointF start;
        QPointF previous;
        QPointF grab;
        bool moved = false;
        bool option = false;
        Object* element = nullptr;
        Object* button = nullptr;
        int knob = 0;
        RadioLayout layout;
        bool echoing = false;
    };

    void beginGesture(const QString& name);
    QRectF selectionBounds() const;
    void beginEcho(const QRectF& rect);
    void continueEcho(const QRectF& rect);
    void trackClickedElement(Object* element, bool shift, const QPointF& point);
    void startEditingElement(Object* element, const QPointF& point);
    void dragMove(const QPointF& point);
    void dragKnob(const QPointF& point);
    void dragRadioKnob(const QPointF& point);
    void dragRubberband(const QPointF& point);
    void dragRadioButton(const QPointF& point);
    void dropRadioButton(const QPointF& point);

    FormEditorCanvas& m_canvas;
    FormSelection& m_selection;
    FormRadioGroupEditing& m_radioGroups;
    const FormGridSettings& m_grid;
    const FormEditorDisplay& m_display;
    std::function<void()> m_pickedAnew;

    Tracking m_tracking;
    std::unique_ptr<UndoManager::Step> m_gesture;
    QRectF m_rubberbandRect;
    QList<Object*> m_rubberbandElements;
    bool m_rubberbandIsDeselecting = false;
    std::optional<QRectF> m_radioDragRect;
};

} // namespace wf
