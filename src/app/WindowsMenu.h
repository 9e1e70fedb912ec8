#pragma once

#include "app/WindowsMenuModel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;

namespace wf {

class MainWindowTracker;

// Fills the Windows menu from the tracker's shown, retitled and closed windows, grouped by document. The
// menu's own items stay first; the item of the main window carries the check mark.
class WindowsMenu : public QObject {
    Q_OBJECT
public:
    // The item sending "arrangeInFront:" among the menu's own items is its Bring All to Front item.
    WindowsMenu(QMenu* menu, MainWindowTracker& tracker, QObject* parent = nullptr);

    const WindowsMenuModel& model() const { return m_model; }
    QMenu* menu() const { return m_menu; }
    // The listed windows, shown and raised; the main window last.
    void arrangeInFront();

    void windowShown(QWidget* window);
    void windowRetitled(QWidget* window);
    void windowClosed(QWidget* window);

private:
    static quint64 idOf(const QWidget* window) { return quint64(reinterpret_cast<quintptr>(window)); }
    bool info(QWidget* window, WindowsMenuModel::WindowInfo* info) const;
    void rebuild();
    void updateCheckMarks();

    QMenu* m_menu;
    MainWindowTracker& m_tracker;
    WindowsMenuModel m_model;
    QList<QAction*> m_ownItems;
    QList<QAction*> m_items; // made here, in menu order
    QHash<quint64, QPointer<QWidget>> m_windows;
};

} // namespace wf
