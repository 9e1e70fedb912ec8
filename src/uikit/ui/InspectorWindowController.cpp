/*
 * Runs a floating panel that shows one view at a time, either one lent by a caller or its own
 * caption. m_content is the view now shown; loadView does every exchange, and loadCaption only
 * prepares the caption and passes it on. A lent view becomes a child of the panel while shown and
 * is released when replaced or when the controller is destroyed, so the caller keeps ownership.
 * makeWindow creates the caption view, so it has to run before anything is loaded. Undo and redo
 * act on the main window's document rather than on the panel.
 */
#include "uikit/ui/InspectorWindowController.h"

#include "platform/core/CommandNames.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/MainWindowTracker.h"
#include "uikit/InspectorGeometry.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>

namespace wf {

namespace {
QString notApplicable() { return QApplication::translate("InspectorWindowController", "Not Applicable"); }
} // namespace

InspectorWindowController::InspectorWindowController(QObject* parent) : WindowController(parent) {
    setPanel(true);
    setExcludedFromWindowsMenu(true);
    // The second function decides whether the command is enabled and also renames the menu item
    // after the step to be undone. The undo manager is looked up on each call, because the main
    // window can change while the panel stays open.
    registerAction(
        cmd::Undo,
        [](const ActionSender&) {
            if (UndoManager* undo = windowUndoManager(); undo && undo->canUndo())
                undo->undo();
        },
        [](const ActionSender& s) {
            UndoManager* undo = windowUndoManager();
            if (undo && s.action)
                s.action->setText(undo->undoMenuItemTitle());
            return undo && undo->canUndo();
        });
    registerAction(
        cmd::Redo,
        [](const ActionSender&) {
            if (UndoManager* undo = windowUndoManager(); undo && undo->canRedo())
                undo->redo();
        },
        [](const ActionSender& s) {
            UndoManager* undo = windowUndoManager();
            if (undo && s.action)
                s.action->setText(undo->redoMenuItemTitle());
            return undo && undo->canRedo();
        });
}

InspectorWindowController::~InspectorWindowController() {
    // The view shown is the caller's: it leaves with the panel but is not deleted with it.
    if (m_content && m_content != m_captionView)
        release(m_content);
}

InspectorWindowController& InspectorWindowController::sharedInspectorWindowController() {
    // Made on the first call and owned by the application object, so that must exist by then.
    static auto* shared = new InspectorWindowController(qApp);
    return *shared;
}

QWidget* InspectorWindowController::makeWindow() {
    auto* panel = new QWidget(nullptr, Qt::Tool);
    panel->setObjectName(QStringLiteral("InspectorWindowController"));
    m_captionView = new QWidget(panel);
    m_captionView->setObjectName(QStringLiteral("captionView"));
    auto* layout = new QHBoxLayout(m_captionView);
    m_captionText = new QLabel(notApplicable(), m_captionView);
    m_captionText->setAlignment(Qt::AlignCenter);
    m_captionText->setTextFormat(Qt::PlainText);
    layout->addWidget(m_captionText);
    // This size also becomes the panel's first size, in windowDidLoad.
    m_captionView->resize(240, 60);
    return panel;
}

void InspectorWindowController::windowDidLoad() {
    QWidget* panel = WindowController::window();
    m_content = m_captionView;
    m_captionView->move(0, 0);
    panel->resize(m_captionView->size());
}

// Null when the main window has no controller, the controller has no document, or the document has
// no such property; the commands are then disabled.
UndoManager* InspectorWindowController::windowUndoManager() {
    WindowController* main = WindowController::forWindow(MainWindowTracker::shared().mainWindow());
    if (!main || !main->document())
        return nullptr;
    return main->document()->property("undoManager").value<UndoManager*>();
}

// Disconnecting comes first: if the owner destroyed the view later, the handler set in loadView
// would replace whatever the panel shows by then. Without a parent, the view is no longer deleted
// along with the panel.
void InspectorWindowController::release(QWidget* view) {
    disconnect(view, &QObject::destroyed, this, nullptr);
    view->hide();
    view->setParent(nullptr);
}

void InspectorWindowController::loadView(QWidget* view) {
    QWidget* panel = WindowController::window();
    QWidget* old = m_content;
    const QSize oldSize = old ? old->size() : panel->size();

    // Ends any editing in the panel.
    if (QWidget* focus = panel->focusWidget())
        focus->clearFocus();
    if (!view) {
        view = m_captionView;
        m_captionText->setText(notApplicable());
    }
    const QSizeF target = InspectorGeometry::targetSize(view->size(), m_minSize);
    // Loading the view already shown ends here, having only ended the editing; for a null view the
    // caption's text has changed as well.
    if (view == old)
        return;

    // A lent view is given back, while the caption is only hidden, as it remains the panel's child
    // for the next use.
    if (old && old != m_captionView)
        release(old);
    else if (old)
        old->hide();
    m_content = view;
    if (view != m_captionView) {
        view->setParent(panel);
        // Destroyed by its owner while shown: the panel shows the caption instead.
        connect(view, &QObject::destroyed, this, [this] {
            // Cleared before the reload, so that loadView does not measure or release the view
            // that is being destroyed.
            m_content = nullptr;
            loadView(nullptr);
        });
    }
    const QSize size = target.toSize();
    view->setGeometry(QRect(QPoint(0, 0), size));
    view->show();
    // The top left stays; the panel grows or shrinks at the bottom and the right.
    const QRect frame(panel->geometry().topLeft(), size);
    if (m_animatesOnResize && panel->isVisible()) {
        // With no start value set, the animation runs from the panel's present geometry. The view
        // already has its final size, so only the panel's edges move during the 200 milliseconds.
        auto* animation = new QPropertyAnimation(panel, "geometry", panel);
        animation->setDuration(200);
        animation->setEndValue(frame);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        panel->setGeometry(frame);
    }
    view->update();
    // The view, or its first control that takes focus, becomes the first responder.
    QWidget* first = view;
    // A view that takes focus itself gets it. Otherwise its descendants are searched for one
    // reachable by Tab, and if there is none the view is still the one asked.
    if (view->focusPolicy() == Qt::NoFocus)
        for (QWidget* child : view->findChildren<QWidget*>())
            if (child->focusPolicy() & Qt::TabFocus) {
                first = child;
                break;
            }
    first->setFocus(Qt::OtherFocusReason);
    if (old)
        old->resize(oldSize);
}

void InspectorWindowController::loadCaption(const QVariant& value) {
    QWidget* panel = WindowController::window();
    if (QWidget* focus = panel->focusWidget())
        focus->clearFocus();
    // A caption takes the present view's size, so it resizes the panel only to honour the least size.
    if (m_content)
        m_captionView->resize(m_content->size());
    // When the caption is already showing, this line is the whole change, since loadView returns
    // early for the same view.
    m_captionText->setText(value.toString());
    loadView(m_captionView);
    // A null title leaves the panel's title as it is; an empty one that is not null would clear
    // it.
    if (!m_windowTitle.isNull())
        panel->setWindowTitle(m_windowTitle);
}

} // namespace wf
