#include "platform/desktop/ActionRouter.h"

#include "platform/core/EventGuard.h"
#include "platform/core/ModalDepth.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/WindowController.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QWidget>
#include <memory>

namespace wf {

namespace {
const char* const ActionProperty = "wfAction";

QHash<const QWidget*, Responder*>& widgetResponders() {
    static QHash<const QWidget*, Responder*> table;
    return table;
}

void appendChain(QList<Responder*>& chain, QSet<Responder*>& seen, Responder* first) {
    for (Responder* r = first; r && !seen.contains(r); r = r->nextResponder()) {
        seen.insert(r);
        chain.append(r);
    }
}

void appendWindowChain(QList<Responder*>& chain, QSet<Responder*>& seen, QWidget* start) {
    QWidget* w = start;
    for (; w && !w->isWindow(); w = w->parentWidget())
        appendChain(chain, seen, ActionRouter::responderForWidget(w));
    if (!w)
        return;
    if (WindowController* controller = WindowController::forWindow(w))
        appendChain(chain, seen, controller);
    else
        appendChain(chain, seen, ActionRouter::responderForWidget(w));
}

bool isMenuWidget(const QWidget* w) { return qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w); }
} // namespace

ActionRouter::ActionRouter(QObject* parent) : QObject(parent) {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && !isMenuWidget(now))
                m_lastFocus = now;
        });
}

void ActionRouter::setResponderForWidget(QWidget* widget, Responder* responder) {
    if (!responder) {
        widgetResponders().remove(widget);
        return;
    }
    if (!widgetResponders().contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { widgetResponders().remove(widget); });
    widgetResponders().insert(widget, responder);
}

Responder* ActionRouter::responderForWidget(const QWidget* widget) { return widgetResponders().value(widget); }

QList<Responder*> ActionRouter::responderChain(QWidget* start) const {
    MainWindowTracker& tracker = MainWindowTracker::shared();
    if (!start)
        start = QApplication::focusWidget();
    if (!start)
        start = tracker.keyWindow();
    // Escape on an open menu leaves the menu bar with the focus: the chain starts where the user was.
    if (start && isMenuWidget(start)) {
        QWidget* before = m_lastFocus && m_lastFocus->isVisible() ? m_lastFocus.data() : nullptr;
        start = before ? before : tracker.keyWindow();
    }
    QList<Responder*> chain;
    QSet<Responder*> seen;
    if (start) {
        appendWindowChain(chain, seen, start);
        WindowController* controller = WindowController::forWindow(start->window());
        QWidget* main = tracker.mainWindow();
        if (controller && controller->isPanel() && main && main != start->window())
            appendWindowChain(chain, seen, main->focusWidget() ? main->focusWidget() : main);
    }
    appendChain(chain, seen, m_application);
    return chain;
}

Responder* ActionRouter::targetForAction(const QString& action, QWidget* start) const {
    for (Responder* r : responderChain(start))
        if (r->respondsToAction(action))
            return r;
    return nullptr;
}

bool ActionRouter::sendAction(const QString& action, const ActionSender& sender, QWidget* start) {
    Responder* target = targetForAction(action, start);
    return target && target->performAction(action, sender);
}

QAction* ActionRouter::bindAction(QAction* item, const QString& action) {
    item->setProperty(ActionProperty, action);
    connectGuarded(
        item, &QAction::triggered, this,
        [this, item] {
            const QString name = actionName(item);
            // An item fires only when its validation still agrees (a shortcut skips the menu's).
            Responder* target = targetForAction(name);
            const ActionSender sender = ActionSender::fromAction(item);
            if (target && target->validateAction(name, sender))
                target->performAction(name, sender);
        },
        "ActionRouter::triggered");
    return item;
}

QString ActionRouter::actionName(const QAction* item) {
    return item ? item->property(ActionProperty).toString() : QString();
}

void ActionRouter::validateItem(QAction* item, QWidget* start) const {
    const QString name = actionName(item);
    if (name.isEmpty())
        return;
    Responder* target = targetForAction(name, start);
    item->setEnabled(target && target->validateAction(name, ActionSender::fromAction(item)));
}

void ActionRouter::validateMenu(QMenu* menu, QWidget* start) const {
    for (QAction* item : menu->actions())
        validateItem(item, start);
}

void ActionRouter::watchMenu(QMenu* menu) {
    auto session = std::make_shared<std::unique_ptr<ModalSession>>();
    connectGuarded(
        menu, &QMenu::aboutToShow, this,
        [this, menu, session] {
            if (!*session)
                *session = std::make_unique<ModalSession>();
            validateMenu(menu);
        },
        "ActionRouter::aboutToShow");
    connectGuarded(
        menu, &QMenu::aboutToHide, this,
        [menu, session] {
            session->reset();
            // Closed, its items take shortcuts again; a fired item validates before it performs.
            for (QAction* item : menu->actions())
                if (!actionName(item).isEmpty())
                    item->setEnabled(true);
        },
        "ActionRouter::aboutToHide");
    QObject::connect(menu, &QObject::destroyed, [session] { session->reset(); });
}

} // namespace wf
