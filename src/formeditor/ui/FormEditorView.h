#pragma once

#include "formeditor/FormEditor.h"
#include "formeditor/ui/DesktopSpellChecking.h"
#include "formeditor/ui/FormElementPainter.h"
#include "platform/desktop/Responder.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QScrollArea;

namespace wf {

// The form editor's canvas: one widget, normally the contents of a scroll area, painting the pages and elements
// of a FormEditor scaled by its zoom, with no child widgets. Events reach the editor in page points; Option is
// Alt or Ctrl, read through ModifierState (window managers take Alt-drags). Commands come by name through the
// responder chain: cut:, copy:, paste:, duplicate:, delete:, selectAll:, italicize:, outline:, underline:,
// showMisspelledWords:, orderFrontFontPanel:.
class FormEditorView : public QWidget {
public:
    static inline const QString HotspotMimeType = QStringLiteral("application/x-wrenfold-form-palette-hotspot");
    // Form data names no document (an empty name would not read back).
    static inline const QString PasteboardSource = QStringLiteral("FormEditor");
    static constexpr int AutoscrollInterval = 50;

    explicit FormEditorView(QWidget* parent = nullptr);
    ~FormEditorView() override;

    FormEditor& editor() { return m_editor; }
    const FormEditor& editor() const { return m_editor; }
    Responder& responder() { return m_responder; }
    // Not owned; the owner sends reloadData after attaching.
    void setDataSource(FormEditorViewDataSource* source) { m_editor.setDataSource(source); }
    void setUndoManager(UndoManager* manager) { m_editor.setUndoManager(manager); }
    void reloadData() { m_editor.reloadData(); }

    QScrollArea* enclosingScrollArea() const;
    QPointF pagePoint(const QPointF& position) const;
    QPointF position(const QPointF& pagePoint) const;

    // The commands.
    void cut();
    void copy();
    void paste();
    void duplicate();
    void deleteSelection();
    void italicize(int senderState);
    void outline(int senderState);
    void underline(int senderState);
    void showFonts();
    void changeFont();
    void updateFontPanelIfNeeded();
    // The state a command's menu item shows: -1 mixed, 0 off, 1 on.
    FormEditor::MenuState validate(const QString& action) const;

protected:
    // What a subclass adds to the drawing: a page after its background, frame and grid; an element (by default
    // drawn once, when it meets the dirty area).
    virtual void paintPage(QPainter& painter, int index, const QRectF& page);
    virtual void paintElement(QPainter& painter, Object* element, const QRectF& dirty);
    // An area of the form to repaint, in page points.
    virtual void invalidate(const QRectF& pageRect);
    FormElementPainter& elementPainter() { return m_painter; }
    // Moves and resizes are echoed to rulers while they are shown; the echo itself does nothing here.
    virtual bool rulersVisible() const { return false; }
    virtual void beginEchoingMoveToRulers(const QRectF&) {}
    virtual void continueEchoingMoveToRulers(const QRectF&) {}
    virtual void stopEchoingMoveToRulers() {}
    // The pages moved within the view (a new size, zoom or set of pages).
    virtual void pagesDidMove() {}
    // The element's tool tip: the data source's, else the outlet's own; plain text.
    QString toolTipForElement(Object* element);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void registerActions();
    void watchScrollArea();
    void updateAvailableWidth();
    void layoutChanged();
    void press(QMouseEvent* event, int clickCount);
    void autoscroll();
    void paintPages(QPainter& painter, const QRectF& dirty);

    FormEditor m_editor;
    FormElementPainter m_painter;
    DesktopSpellChecking m_spelling;
    Responder m_responder;
    QPointer<QWidget> m_watchedViewport;
    QTimer m_autoscrollTimer;
    QPointF m_lastPointer;
    // Rectangles marked since the last paint; past a few dozen the whole view is marked once instead, as a region
    // of a thousand small rectangles costs more than the paint it saves.
    int m_dirtyRects = 0;
};

} // namespace wf
