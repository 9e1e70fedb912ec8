/*
 * Keeps a menu's actions in step with a WindowsMenuModel. When the tracker reports a window shown,
 * retitled or closed, the model is changed first and the actions are then rebuilt from it, so
 * order and grouping are decided in the model alone. Windows and documents are known by their
 * addresses, used as plain numbers; m_windows maps a window's number to a QPointer, through which
 * a click reaches the window. The check mark is also refreshed when the main window changes and
 * when the menu opens.
 */
#include "app/WindowsMenu.h"

#include "document/Document.h"
#include "platform/core/CommandNames.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/WindowController.h"

#include <QAction>
#include <QMenu>

namespace wf {

// The model gets one item for each action already in the menu, in the same order; rebuild() counts
// on that when it skips the first m_ownItems.size() items.
WindowsMenu::WindowsMenu(QMenu* menu, MainWindowTracker& tracker, QObject* parent)
    : QObject(parent), m_menu(menu), m_tracker(tracker) {
    QList<WindowsMenuModel::Item> own;
    for (QAction* item : menu->actions()) {
        m_ownItems.append(item);
        const bool front = ActionRouter::actionName(item) == cmd::ArrangeInFront;
        own.append({item->isSeparator() ? WindowsMenuModel::Item::Separator
                    : front             ? WindowsMenuModel::Item::BringAllToFront
                                        : WindowsMenuModel::Item::Fixed,
                    0, 0, item->isSeparator() ? QString() : item->text()});
    }
    m_model = WindowsMenuModel(own);
    connect(&tracker, &MainWindowTracker::windowShown, this, &WindowsMenu::windowShown);
    connect(&tracker, &MainWindowTracker::windowRetitled, this, &WindowsMenu::windowRetitled);
    connect(&tracker, &MainWindowTracker::windowClosed, this, &WindowsMenu::windowClosed);
    connect(&tracker, &MainWindowTracker::mainWindowChanged, this, &WindowsMenu::updateCheckMarks);
    connect(menu, &QMenu::aboutToShow, this, &WindowsMenu::updateCheckMarks);
}

// Returns false and leaves *info untouched for a window that has no controller or is excluded from
// the menu. documentId stays 0 when the controller has no Document, which the model takes as a
// window of no document.
bool WindowsMenu::info(QWidget* window, WindowsMenuModel::WindowInfo* info) const {
    WindowController* controller = WindowController::forWindow(window);
    if (!controller || controller->isExcludedFromWindowsMenu())
        return false;
    QString title = window->windowTitle();
    // Qt's placeholder for the modified mark, which windowTitle() returns unreplaced.
    title.remove(QStringLiteral("[*]"));
    *info = {idOf(window), title, false, 0, {}};
    if (auto* document = qobject_cast<Document*>(controller->document())) {
        info->documentId = quint64(reinterpret_cast<quintptr>(document));
        info->documentName = document->displayName();
    }
    return true;
}

void WindowsMenu::windowShown(QWidget* window) {
    WindowsMenuModel::WindowInfo shown;
    if (!window->isVisible() || !info(window, &shown))
        return;
    // windowClosed() leaves the entry in m_windows, so a window closed and shown again gets no
    // second connection. The lambda holds the id because the window is already being destroyed
    // when it runs; dropping the entry lets a later window at the same address be connected anew.
    if (!m_windows.contains(shown.id))
        connect(window, &QObject::destroyed, this, [this, id = shown.id] {
            m_windows.remove(id);
            m_model.removeWindow(id);
            rebuild();
        });
    m_windows.insert(shown.id, window);
    m_model.addWindow(shown);
    rebuild();
}

void WindowsMenu::windowRetitled(QWidget* window) {
    WindowsMenuModel::WindowInfo changed;
    if (!window->isVisible() || !info(window, &changed))
        return;
    m_windows.insert(changed.id, window);
    m_model.changeWindow(changed);
    rebuild();
}

void WindowsMenu::windowClosed(QWidget* window) {
    // An unlisted window, such as an excluded one, causes no rebuild.
    if (m_model.indexOfWindow(idOf(window)) < 0)
        return;
    m_model.removeWindow(idOf(window));
    rebuild();
}

// Raises in menu order and leaves the main window for last, so that it ends on top. A window gone
// since gives a null QPointer and is passed over.
void WindowsMenu::arrangeInFront() {
    QWidget* main = m_tracker.mainWindow();
    for (const WindowsMenuModel::Item& item : m_model.items()) {
        QWidget* window = item.kind == WindowsMenuModel::Item::Window ? m_windows.value(item.id).data() : nullptr;
        if (window && window != main)
            window->raise();
    }
    if (main)
        main->raise();
}

void WindowsMenu::rebuild() {
    for (QAction* item : m_ownItems)
        m_menu->removeAction(item);
    // Deleting a QAction also takes it out of the menu, whereas removeAction() only detaches the
    // menu's own items, which are added again below.
    qDeleteAll(m_items);
    m_items.clear();
    // The menu's own items end with Bring All to Front, so groups always come after them.
    for (QAction* item : m_ownItems)
        m_menu->addAction(item);
    const QList<WindowsMenuModel::Item>& items = m_model.items();
    for (qsizetype i = m_ownItems.size(); i < items.size(); ++i) {
        const WindowsMenuModel::Item& item = items[i];
        QAction* action = nullptr;
        switch (item.kind) {
        case WindowsMenuModel::Item::Fixed:
        case WindowsMenuModel::Item::BringAllToFront:
            // This continues the for loop, so a null action is not appended.
            continue;
        case WindowsMenuModel::Item::Separator:
            action = new QAction(m_menu);
            action->setSeparator(true);
            break;
        case WindowsMenuModel::Item::Document:
            action = new QAction(item.title, m_menu);
            // Ids, not pointers: a document or window gone since does nothing.
            connect(action, &QAction::triggered, this, [this, id = item.id] {
                for (const WindowsMenuModel::Item& other : m_model.items())
                    if (other.kind == WindowsMenuModel::Item::Window && other.documentId == id)
                        if (QWidget* window = m_windows.value(other.id)) {
                            window->show();
                            window->raise();
                        }
            });
            break;
        case WindowsMenuModel::Item::Window:
            action = new QAction(item.title, m_menu);
            // Only window items carry data; updateCheckMarks() tells them from separators and
            // document items by it.
            action->setData(item.id);
            connect(action, &QAction::triggered, this, [this, id = item.id] {
                if (QWidget* window = m_windows.value(id)) {
                    window->show();
                    window->raise();
                    window->activateWindow();
                    m_tracker.noteWindowActivated(window);
                }
            });
            break;
        }
        m_items.append(action);
        m_menu->addAction(action);
    }
    updateCheckMarks();
}

void WindowsMenu::updateCheckMarks() {
    // Only the main window's item is checkable, so the others show no empty box.
    QWidget* mainWindow = m_tracker.mainWindow();
    for (QAction* item : m_items) {
        if (!item->data().isValid())
            continue;
        // Without a main window this is false for each item, which clears the old mark.
        const bool main = mainWindow && item->data().toULongLong() == idOf(mainWindow);
        item->setCheckable(main);
        item->setChecked(main);
    }
}

} // namespace wf
