/*
 * Looks up named actions in each responder's table and follows the next-responder links to the
 * first one that answers. Performing does not consult the validator: callers ask validateAction
 * separately.
 */
#include "platform/desktop/Responder.h"

#include <QAction>
#include <QSet>

namespace wf {

ActionSender ActionSender::fromAction(QAction* action) {
    ActionSender sender;
    sender.action = action;
    if (action) {
        sender.representedObject = action->data();
        // A property that is missing or not a number gives tag 0.
        sender.tag = action->property("tag").toInt();
    }
    return sender;
}

void ActionSender::showChecked(bool on) const {
    if (!action)
        return;
    // Only a checkable action shows a check mark, so this comes first.
    action->setCheckable(true);
    action->setChecked(on);
}

Responder::~Responder() = default;

bool Responder::respondsToAction(const QString& action) const { return m_actions.contains(action); }

bool Responder::performAction(const QString& action, const ActionSender& sender) {
    auto it = m_actions.constFind(action);
    if (it == m_actions.constEnd())
        return false;
    // A copy: the handler may replace this responder's table or destroy it.
    Handler handler = it->handler;
    handler(sender);
    return true;
}

bool Responder::validateAction(const QString& action, const ActionSender& sender) const {
    auto it = m_actions.constFind(action);
    // An action missing from the table also validates as true, so true does not mean it would be
    // performed.
    if (it == m_actions.constEnd() || !it->validator)
        return true;
    return it->validator(sender);
}

Responder* Responder::targetForAction(const QString& action) {
    QSet<Responder*> seen; // a chain that loops back must not hang the menus
    // With A linked to B and B back to A, the walk asks each once and ends on meeting A again.
    for (Responder* r = this; r && !seen.contains(r); r = r->nextResponder()) {
        seen.insert(r);
        if (r->respondsToAction(action))
            return r;
    }
    return nullptr;
}

bool Responder::tryToPerform(const QString& action, const ActionSender& sender) {
    Responder* target = targetForAction(action);
    return target && target->performAction(action, sender);
}

void Responder::registerAction(const QString& action, Handler handler, Validator validator) {
    // Replaces the whole entry: registering again without a validator drops the earlier one.
    m_actions.insert(action, Entry{std::move(handler), std::move(validator)});
}

} // namespace wf
