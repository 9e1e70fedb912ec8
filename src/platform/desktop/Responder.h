#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

class QAction;

namespace wf {

// What an action was sent by: the menu item or control (may be null) and what it carries.
struct ActionSender {
    QAction* action = nullptr;
    QVariant representedObject;
    int tag = 0;

    static ActionSender fromAction(QAction* action);
    // A validator's answer for a toggle: the sending menu item, if any, shows the check mark when on.
    void showChecked(bool on) const;
};

// One link of the responder chain: performs and validates named actions ("showPreferences:"). Actions are
// registered in a table, so a responder answers exactly the actions it registered.
class Responder {
public:
    using Handler = std::function<void(const ActionSender&)>;
    using Validator = std::function<bool(const ActionSender&)>;

    virtual ~Responder();

    Responder* nextResponder() const { return m_next; }
    void setNextResponder(Responder* next) { m_next = next; }

    virtual bool respondsToAction(const QString& action) const;
    // Performs the action when this responder answers it; false otherwise (nothing happens).
    virtual bool performAction(const QString& action, const ActionSender& sender);
    // Whether an item sending the action is enabled; true when no validator was registered.
    virtual bool validateAction(const QString& action, const ActionSender& sender) const;

    // Along the chain from this responder: the first that answers performs; false when none does.
    bool tryToPerform(const QString& action, const ActionSender& sender);
    // The first responder from this one that answers the action, or null.
    Responder* targetForAction(const QString& action);

    // Adds or replaces an action this responder answers.
    void registerAction(const QString& action, Handler handler, Validator validator = {});

private:
    struct Entry {
        Handler handler;
        Validator validator;
    };
    QHash<QString, Entry> m_actions;
    Responder* m_next = nullptr;
};

} // namespace wf
