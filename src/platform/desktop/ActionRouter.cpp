#include "platform/desktop/ActionRouter.h"

#include "platform/core/EventGuard.h"
#include "platform/core/ModalDepth.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/WindowController.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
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

bool isMenuWidget(const QWidget* w) { return qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w); }

// Each window's current responder: the last of its widgets that held the focus, menus aside. A menu bar driven
// by keys takes the focus while it is open; the record still names where the user was in that window.
QHash<const QWidget*, QPointer<QWidget>>& windowFocus() {
    static QHash<const QWidget*, QPointer<QWidget>> table;
    return table;
}

void noteFocus(QWidget* now) {
    if (!now || isMenuWidget(now))
        return;
    QWidget* window = now->window();
    auto& table = windowFocus();
    if (!table.contains(window))
        QObject::connect(window, &QObject::destroyed, [window] { windowFocus().remove(window); });
    table.insert(window, now);
}

// Appends first and what follows it, skipping responders already in the chain; stops at one of `stop`.
void appendChain(QList<Responder*>& chain, QSet<Responder*>& seen, Responder* first,
                 const QSet<Responder*>& stop = {}) {
    QSet<Responder*> walked;
    for (Responder* r = first; r && !walked.contains(r); r = r->nextResponder()) {
        walked.insert(r);
        if (r != first && stop.contains(r))
            return;
        if (!seen.contains(r)) {
            seen.insert(r);
            chain.append(r);
        }
    }
}

// The focus widget's responders and those of its parents, then the window's controller and what follows it
// (the pane in front, the document). A widget's responder hands over to the window where its own next responder
// joins the window's chain, so the chain is the same, past the focus, whichever widget holds the focus.
void appendWindowChain(QList<Responder*>& chain, QSet<Responder*>& seen, QWidget* start) {
    QWidget* top = start->window();
    Responder* head = WindowController::forWindow(top);
    if (!head)
        head = ActionRouter::responderForWidget(top);
    QSet<Responder*> windowChain;
    for (Responder* r = head; r && !windowChain.contains(r); r = r->nextResponder())
        windowChain.insert(r);
    for (QWidget* w = start; w && w != top; w = w->parentWidget())
        appendChain(chain, seen, ActionRouter::responderForWidget(w), windowChain);
    appendChain(chain, seen, head);
}
QList<ActionRouter*>& routers() {
    static QList<ActionRouter*> list;
    return list;
}

// A key pressed in a window of a controller that has no menu bar of its own, where no item's shortcut sees it: as
// the key comes to the focus widget, that widget (or one of its parents) is asked first, as for any shortcut,
// whether it takes the key itself (a text field takes Copy); if not, the key equivalent goes along the window's
// chain. A modal window keeps its keys to itself.
class KeyEquivalentFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        ActionRouter* router = ActionRouter::current();
        if (!router || !(key->modifiers() & Qt::ControlModifier))
            return false;
        auto* receiver = static_cast<QWidget*>(watched);
        QWidget* window = receiver->window();
        if (receiver != (window->focusWidget() ? window->focusWidget() : window) || window->isModal() ||
            !WindowController::forWindow(window) || window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
            return false;
        QKeyEvent override(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
        QApplication::sendEvent(receiver, &override);
        if (override.isAccepted())
            return false;
        bool performed = false;
        guarded([&] { performed = router->performKeyEquivalent(*key, window); }, "ActionRouter::keyEquivalent");
        return performed;
    }
};

} // namespace

ActionRouter::ActionRouter(QObject* parent) : QObject(parent) {
    routers().append(this);
    static bool watching = false;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()); app && !watching) {
        watching = true;
        QObject::connect(app, &QApplication::focusChanged, app, [](QWidget*, QWidget* now) { noteFocus(now); });
        app->installEventFilter(new KeyEquivalentFilter(app));
        QObject::connect(app, &QObject::destroyed, [] { watching = false; });
    }
}

ActionRouter::~ActionRouter() { routers().removeAll(this); }

ActionRouter* ActionRouter::current() { return routers().isEmpty() ? nullptr : routers().constLast(); }

bool ActionRouter::performKeyEquivalent(const QKeyEvent& key, QWidget* window) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (!window || !(modifiers & Qt::ControlModifier))
        return false;
    const QKeySequence typed(QKeyCombination(modifiers, Qt::Key(key.key())));
    QAction* matched = nullptr;
    for (const QPointer<QAction>& item : std::as_const(m_items)) {
        if (!item)
            continue;
        for (const QKeySequence& shortcut : item->shortcuts())
            if (shortcut.matches(typed) == QKeySequence::ExactMatch)
                matched = item;
        if (matched)
            break;
    }
    if (!matched)
        return false;
    const QString name = actionName(matched);
    const ActionSender sender = ActionSender::fromAction(matched);
    Responder* target = targetForAction(name, currentResponderWidget(window));
    return target && target->validateAction(name, sender) && target->performAction(name, sender);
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

QWidget* ActionRouter::currentResponderWidget(QWidget* window) {
    if (!window)
        return nullptr;
    window = window->window();
    // Qt keeps the window's focus child also while the window is inactive; a menu bar holding it stands aside.
    if (QWidget* focus = window->focusWidget(); focus && !isMenuWidget(focus) && focus->isVisible()) {
        // Noted also here: an inactive window's focus moves without the application telling.
        noteFocus(focus);
        return focus;
    }
    if (QWidget* recorded = windowFocus().value(window);
        recorded && recorded->window() == window && recorded->isVisible())
        return recorded;
    return window;
}

QList<Responder*> ActionRouter::responderChain(QWidget* start) const {
    MainWindowTracker& tracker = MainWindowTracker::shared();
    // Menus and shortcuts act in the key window, from its own current responder.
    if (!start || qobject_cast<QMenu*>(start))
        start = currentResponderWidget(tracker.keyWindow());
    else if (isMenuWidget(start))
        start = currentResponderWidget(start->window());
    QList<Responder*> chain;
    QSet<Responder*> seen;
    if (start) {
        appendWindowChain(chain, seen, start);
        WindowController* controller = WindowController::forWindow(start->window());
        QWidget* main = tracker.mainWindow();
        if (controller && controller->isPanel() && main && main != start->window())
            appendWindowChain(chain, seen, currentResponderWidget(main));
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
    m_items.removeIf([](const QPointer<QAction>& bound) { return !bound; });
    m_items.append(item);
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
    static const char* const Watched = "wfActionRouterWatched";
    if (!menu || menu->property(Watched).value<quintptr>() == quintptr(this))
        return;
    menu->setProperty(Watched, QVariant::fromValue(quintptr(this)));
    // A submenu's items (an account menu's accounts) are validated one by one as it opens, as the menu's own
    // are; a submenu added since is met when the menu opens, before it can open itself.
    auto watchSubmenus = [this, menu] {
        for (QAction* item : menu->actions())
            if (QMenu* submenu = item->menu())
                watchMenu(submenu);
    };
    watchSubmenus();
    auto session = std::make_shared<std::unique_ptr<ModalSession>>();
    connectGuarded(
        menu, &QMenu::aboutToShow, this,
        [this, menu, session, watchSubmenus] {
            if (!*session)
                *session = std::make_unique<ModalSession>();
            watchSubmenus();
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
