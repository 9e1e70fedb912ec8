#pragma once

#include "platform/desktop/WindowController.h"

#include <QPointer>
#include <QSizeF>
#include <QVariant>

class QLabel;

namespace wf {

class UndoManager;

// A floating panel that shows one content view at a time, or a one-line caption when there is nothing to
// show. A new view resizes the panel to the view's own size (at least the least size) with the panel's top
// left held in place; the view shown before keeps the size it was shown at. Views stay their callers': the panel
// never deletes one, and one destroyed elsewhere gives the caption "Not Applicable". Undo and Redo in the
// panel act on the document of the main window.
class InspectorWindowController : public WindowController {
    Q_OBJECT
public:
    explicit InspectorWindowController(QObject* parent = nullptr);
    ~InspectorWindowController() override;

    // One panel for the whole program, made on first request.
    static InspectorWindowController& sharedInspectorWindowController();

    QString windowTitle() const { return m_windowTitle; }
    // The title a caption gives the panel; a null title leaves the panel's title alone.
    void setWindowTitle(const QString& title) { m_windowTitle = title; }
    QSizeF minSize() const { return m_minSize; }
    void setMinSize(const QSizeF& size) { m_minSize = size; }
    bool animatesOnResize() const { return m_animatesOnResize; }
    void setAnimatesOnResize(bool animates) { m_animatesOnResize = animates; }

    // Shows the view, or the caption "Not Applicable" for none.
    void loadView(QWidget* view);
    // Shows the caption with the value's text.
    void loadCaption(const QVariant& value);

    QWidget* contentView() const { return m_content; }
    QWidget* captionView() const { return m_captionView; }
    QLabel* captionText() const { return m_captionText; }
    // The undo manager of the main window's document, or null when there is none.
    static UndoManager* windowUndoManager();

protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

private:
    void release(QWidget* view);

    QLabel* m_captionText = nullptr;
    QPointer<QWidget> m_captionView;
    QPointer<QWidget> m_content;
    QString m_windowTitle;
    QSizeF m_minSize;
    bool m_animatesOnResize = false;
};

} // namespace wf
