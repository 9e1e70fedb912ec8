#pragma once

#include "platform/desktop/Responder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

namespace wf {

// Sends named actions along the responder chain: the key window's current responder (its focus widget) and the
// responders registered for it and its parents, the window's controller and what follows it (the pane in front,
// the document), for a panel the main window's chain, and last the application's delegate. Menus validate their
// items when they open.
//
// The items' key equivalents (their shortcuts with Ctrl) work in every window of a controller, also one without a
// menu bar: a key that no widget of such a window took sends the item's action along that window's own chain.
class ActionRouter : public QObject {
    Q_OBJECT
public:
    explicit ActionRouter(QObject* parent = nullptr);
    ~ActionRouter() override;

    // The router whose items answer key equivalents in windows without a menu bar: the one made last.
    static ActionRouter* current();
    // Sends the action of the bound item whose key equivalent the key is along the window's chain, when a
    // responder answers and validates it; false when none did.
    bool performKeyEquivalent(const QKeyEvent& key, QWidget* window);

    Responder* applicationResponder() const { return m_application; }
    void setApplicationResponder(Responder* responder) { m_application = responder; }

    // The chain from start; with no start (or a menu), from the key window's current responder.
    QList<Responder*> responderChain(QWidget* start = nullptr) const;
    Responder* targetForAction(const QString& action, QWidget* start = nullptr) const;
    // False when no responder of the chain answers the action.
    bool sendAction(const QString& action, const ActionSender& sender = {}, QWidget* start = nullptr);

    // Makes the item send the named action when triggered.
    QAction* bindAction(QAction* item, const QString& action);
    static QString actionName(const QAction* item);
    // Enables the item when a responder answers its action and validates it; items without an action are left.
    void validateItem(QAction* item, QWidget* start = nullptr) const;
    void validateMenu(QMenu* menu, QWidget* start = nullptr) const;
    // Validates the menu and each of its submenus each time it opens, and holds a modal session while it is open.
    // A menu is watched once.
    void watchMenu(QMenu* menu);

    // A responder for a widget inside a window (a pane, a view); not owned.
    static void setResponderForWidget(QWidget* widget, Responder* responder);
    static Responder* responderForWidget(const QWidget* widget);
    // Where the window's chain starts: its focus widget, or the last one when a menu bar holds the focus; the
    // window itself when none.
    static QWidget* currentResponderWidget(QWidget* window);

private:
    Responder* m_application = nullptr;
    QList<QPointer<QAction>> m_items; // every bound item, for its key equivalents
};

} // namespace wf
