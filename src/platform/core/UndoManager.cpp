/*
 * Collects undo actions into one open group at a time and keeps closed groups on an undo and a
 * redo stack. Nesting is only a level count: inner groups record into the outermost one, which
 * moves to a stack when the level returns to zero. Undo and redo pop a group and run its actions
 * newest first inside a fresh group, so what those actions register becomes the way back. A step
 * remembers where its entries begin and can undo just these, or carry the open group away between
 * slices while the manager keeps a pointer to it.
 */
#include "platform/core/UndoManager.h"

#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoGroupClosing.h"

#include <QCoreApplication>
#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace wf {

namespace {
[[noreturn]] void inconsistency(const char* reason) {
    Exception::raise(ExceptionName::InternalInconsistency, QString::fromUtf8(reason));
}
} // namespace

// Emptied slots do not count: a group whose actions were all removed is empty although it still
// has entries, so closeGroup drops it.
bool UndoManager::Group::isEmpty() const {
    return std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return bool(e.action); });
}

UndoManager::Step::Step(UndoManager* manager, QString name, Joining joining)
    : m_manager(manager), m_name(std::move(name)), m_exceptions(std::uncaught_exceptions()) {
    if (!m_manager)
        return;
    if (joining == Separate && m_manager->m_level == 1 && m_manager->m_openedByEvent)
        m_manager->endUndoGrouping();
    const bool nested = m_manager->m_level > 0;
    m_manager->beginUndoGrouping();
    ++m_manager->m_openSteps;
    // Taken after the group is opened: what observers record on the checkpoint or the opening lies
    // before the mark and survives a take-back. With 3 entries present the mark is 3, and the
    // step's own start at index 3.
    m_mark = m_manager->m_open->entries.size();
    // Objects inserted earlier in the group record their changes from here on, so that taking this step back
    // also takes back what it changed of them.
    if (nested)
        ++m_manager->m_groupSerial;
}

UndoManager::Step::~Step() {
    // Compared with the count at the start rather than with zero: a step made by cleanup code
    // during unwinding starts at 1, still finds 1, and closes normally.
    if (m_manager)
        close(std::uncaught_exceptions() > m_exceptions);
}

void UndoManager::Step::setAside() {
    // Only the outermost step's own group, opened by it and open alone, can leave the manager.
    if (!m_manager || m_aside || m_manager->m_level != 1 || m_manager->m_openedByEvent || !m_manager->m_open ||
        m_manager->m_undoing || m_manager->m_redoing)
        return;
    UndoManager& manager = *m_manager;
    m_aside = std::move(*manager.m_open);
    manager.m_open.reset();
    m_asideToRedo = manager.m_openToRedo;
    m_asideSerial = manager.m_groupSerial;
    // With the level at 0 the next registration opens a group of its own. m_openSteps stays
    // raised, so canUndo keeps answering false.
    manager.m_level = 0;
    // The pointer lets removals reach the entries here. It stays good because a Step cannot be
    // copied or moved, and resume or rejoin takes it off the list before the group goes.
    manager.m_aside.push_back(&*m_aside);
}

void UndoManager::Step::resume() {
    if (!m_manager || !m_aside)
        return;
    UndoManager& manager = *m_manager;
    // What this turn recorded before the slice is a step of its own.
    if (manager.m_level == 1 && manager.m_openedByEvent && !manager.m_undoing && !manager.m_redoing)
        manager.endUndoGrouping();
    if (manager.m_level > 0)
        inconsistency("a step set aside cannot resume inside another group");
    manager.m_aside.erase(std::remove(manager.m_aside.begin(), manager.m_aside.end(), &*m_aside),
                          manager.m_aside.end());
    manager.m_open = std::move(*m_aside);
    m_aside.reset();
    manager.m_openToRedo = m_asideToRedo;
    manager.m_openedByEvent = false;
    manager.m_level = 1;
    // Objects inserted by other groups meanwhile must not pass for this group's own.
    if (manager.m_groupSerial != m_asideSerial)
        ++manager.m_groupSerial;
}

// Serves close, which must not throw: resume is called only at level 0, where it cannot raise, and
// otherwise the entries are merged into the group that is open.
void UndoManager::Step::rejoin() {
    UndoManager& manager = *m_manager;
    if (manager.m_level == 1 && manager.m_openedByEvent && !manager.m_undoing && !manager.m_redoing) {
        try {
            manager.endUndoGrouping();
        } catch (const std::exception& e) {
            log::error(QStringLiteral("Undo step: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (manager.m_level == 0) {
        resume();
        return;
    }
    // Closed inside another group: its actions join that group, where a take-back still finds them from here on.
    manager.m_aside.erase(std::remove(manager.m_aside.begin(), manager.m_aside.end(), &*m_aside),
                          manager.m_aside.end());
    // With 4 entries open and 3 brought in, the mark becomes 4 and a take-back covers indexes 4 to
    // 6.
    m_mark = manager.m_open->entries.size();
    for (Entry& entry : m_aside->entries)
        manager.m_open->entries.push_back(std::move(entry));
    m_aside.reset();
    ++manager.m_level;
}

void UndoManager::Step::abandon() {
    if (m_manager)
        close(true);
}

void UndoManager::Step::close(bool takeBack) {
    if (m_aside)
        rejoin();
    UndoManager* manager = std::exchange(m_manager, nullptr);
    --manager->m_openSteps;
    try {
        // Both need the group still open: once closed, its entries are on a stack and out of
        // takeBack's reach. Steps share the outermost group's name, so an outer step that has a
        // name replaces a nested one's.
        if (takeBack)
            manager->takeBack(m_mark);
        else if (!m_name.isEmpty())
            manager->setActionName(m_name);
    } catch (const std::exception& e) {
        // A destructor must not throw.
        log::error(QStringLiteral("Undo step: %1").arg(QString::fromUtf8(e.what())));
    }
    try {
        manager->endUndoGrouping();
    } catch (const std::exception& e) {
        // An observer of the closing group failed.
        log::error(QStringLiteral("Undo step: %1").arg(QString::fromUtf8(e.what())));
    }
}

void UndoManager::takeBack(std::size_t mark) {
    if (!m_open || mark >= m_open->entries.size())
        return;
    // With 5 entries and a mark of 3, entries 3 and 4 are moved out and run as 4, then 3; the open
    // group is down to 3 entries before the first one runs.
    std::vector<Entry> taken(std::make_move_iterator(m_open->entries.begin() + std::ptrdiff_t(mark)),
                             std::make_move_iterator(m_open->entries.end()));
    m_open->entries.erase(m_open->entries.begin() + std::ptrdiff_t(mark), m_open->entries.end());
    // The actions run as an undo runs them; what they would record for redo is not kept, there is nothing to redo.
    const bool wasUndoing = m_undoing;
    m_undoing = true;
    ++m_disabled;
    for (std::size_t i = taken.size(); i-- > 0;) {
        Action action = std::move(taken[i].action);
        if (!action)
            continue;
        try {
            action();
        } catch (const std::exception& e) {
            log::error(QStringLiteral("Taking back an undo step: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    --m_disabled;
    // Put back rather than cleared, since a step may be taken back from within an undo that goes
    // on afterwards.
    m_undoing = wasUndoing;
}

bool UndoManager::Step::recorded() const {
    if (m_aside)
        return !m_aside->isEmpty();
    return m_manager && m_manager->m_open && !m_manager->m_open->isEmpty();
}

UndoManager::Paused::Paused(UndoManager* manager) : m_manager(manager) {
    if (m_manager)
        m_manager->disableUndoRegistration();
}

UndoManager::Paused::~Paused() {
    if (m_manager)
        m_manager->enableUndoRegistration();
}

UndoManager::UndoManager() {
    m_eventEnd.setSingleShot(true);
    m_eventEnd.setInterval(0);
    connectGuarded(
        &m_eventEnd, &QTimer::timeout, &m_eventEnd, [this] { closeEventGroup(); }, "UndoManager");
}

UndoManager::~UndoManager() = default;

void UndoManager::post(const QString& name) { NotificationCenter::defaultCenter().post(name, this); }

void UndoManager::registerUndo(const void* target, Action action) {
    WF_ASSERT(action);
    if (m_disabled > 0)
        return;
    if (m_level == 0) {
        if (!m_groupsByEvent)
            inconsistency("registerUndo: must begin a group before registering undo");
        beginUndoGrouping();
        m_openedByEvent = true;
        m_eventEnd.start();
    }
    // A new change makes the undone ones impossible to replay. During undo or redo the
    // registration is itself the inverse, and clearing would lose groups still to be redone.
    if (!m_undoing && !m_redoing)
        m_redoStack.clear();
    m_open->entries.push_back({target, std::move(action)});
}

void UndoManager::beginUndoGrouping() {
    if (m_level > 0)
        post(CheckpointNotification);
    if (m_level == 0) {
        m_open.emplace();
        ++m_groupSerial;
        m_openToRedo = m_undoing;
        m_openedByEvent = false;
    }
    ++m_level;
    post(DidOpenUndoGroupNotification);
}

void UndoManager::endUndoGrouping() {
    if (m_level == 0)
        inconsistency("endUndoGrouping without beginUndoGrouping");
    // Observers of the checkpoint and of the closing may still record into the group that is about to close.
    post(CheckpointNotification);
    post(UndoManagerWillCloseUndoGroupNotification);
    // Lowered only after both notices: an observer that throws leaves the group open and the level
    // unchanged.
    --m_level;
    if (m_level == 0) {
        closeGroup();
    } else if (m_level == 1 && m_openedByEvent) {
        // The timer may have fired while the inner group was open, when closeEventGroup does
        // nothing; without a restart the event's group would stay open.
        m_eventEnd.start();
    }
    post(DidCloseUndoGroupNotification);
}

void UndoManager::closeGroup() {
    Group group = std::move(*m_open);
    m_open.reset();
    m_openedByEvent = false;
    m_lastGroupRecorded = !group.isEmpty();
    if (!m_lastGroupRecorded)
        return;
    std::vector<Group>& stack = m_openToRedo ? m_redoStack : m_undoStack;
    stack.push_back(std::move(group));
    trim(stack);
}

void UndoManager::closeEventGroup() {
    // The timer is not stopped when undo or a Separate step ends the event's group early, so it
    // can fire with no group open or with an explicit one, which it must leave alone.
    if (m_level == 1 && m_openedByEvent && !m_undoing && !m_redoing)
        endUndoGrouping();
}

void UndoManager::setGroupsByEvent(bool groupsByEvent) { m_groupsByEvent = groupsByEvent; }

void UndoManager::enableUndoRegistration() {
    if (m_disabled == 0)
        inconsistency("enableUndoRegistration may only be invoked after a matching disableUndoRegistration");
    --m_disabled;
}

void UndoManager::setActionName(const QString& name) {
    if (m_open) {
        m_open->name = name;
        return;
    }
    if (!m_undoStack.empty())
        m_undoStack.back().name = name;
}

QString UndoManager::undoActionName() const {
    if (m_open && !m_openToRedo && !m_open->isEmpty())
        return m_open->name;
    return m_undoStack.empty() ? QString() : m_undoStack.back().name;
}

QString UndoManager::undoMenuItemTitle() const {
    const QString name = undoActionName();
    return name.isEmpty() ? QCoreApplication::translate("UndoManager", "Undo")
                          : QCoreApplication::translate("UndoManager", "Undo %1").arg(name);
}

QString UndoManager::redoMenuItemTitle() const {
    const QString name = redoActionName();
    return name.isEmpty() ? QCoreApplication::translate("UndoManager", "Redo")
                          : QCoreApplication::translate("UndoManager", "Redo %1").arg(name);
}

QString UndoManager::redoActionName() const {
    if (m_open && m_openToRedo && !m_open->isEmpty())
        return m_open->name;
    return m_redoStack.empty() ? QString() : m_redoStack.back().name;
}

bool UndoManager::canUndo() const {
    if (m_openSteps > 0)
        return false;
    return !m_undoStack.empty() || (m_open && !m_openToRedo && !m_open->isEmpty());
}

// Not const, because observers of the checkpoint may record a change, which clears the redo stack
// and turns the answer to no.
bool UndoManager::canRedo() {
    post(CheckpointNotification);
    return !m_redoStack.empty() || (m_open && m_openToRedo && !m_open->isEmpty());
}

void UndoManager::undo() {
    if (m_undoing || m_redoing)
        inconsistency("undo was called while undoing or redoing");
    // Observers of the checkpoint may record pending changes, which opens the event's group.
    post(CheckpointNotification);
    if (m_level == 1)
        endUndoGrouping();
    if (m_level > 0)
        inconsistency("undo was called with too many nested undo groups");
    if (!m_undoStack.empty())
        perform(Direction::Undo);
}

// Closes no group itself, so a change that observers record on the checkpoint makes it raise. What
// it undoes is a whole outermost group, since inner ones are not kept apart.
void UndoManager::undoNestedGroup() {
    if (m_undoing || m_redoing)
        inconsistency("undoNestedGroup was called while undoing or redoing");
    post(CheckpointNotification);
    if (m_level > 0)
        inconsistency("undoNestedGroup was called before endUndoGrouping");
    if (!m_undoStack.empty())
        perform(Direction::Undo);
}

void UndoManager::redo() {
    if (m_undoing || m_redoing)
        inconsistency("redo was called while undoing or redoing");
    post(CheckpointNotification);
    if (m_level == 1)
        endUndoGrouping();
    if (m_level > 0)
        inconsistency("redo was called with too many nested undo groups");
    if (!m_redoStack.empty())
        perform(Direction::Redo);
}

void UndoManager::perform(Direction direction) {
    const bool undoing = direction == Direction::Undo;
    std::vector<Group>& from = undoing ? m_undoStack : m_redoStack;
    post(undoing ? WillUndoChangeNotification : WillRedoChangeNotification);
    // Held in a member, so that removals made by a running action reach the actions still to come.
    m_replaying = std::move(from.back());
    from.pop_back();
    (undoing ? m_undoing : m_redoing) = true;
    // Opened after the flag is set: beginUndoGrouping reads m_undoing to send the inverse to the
    // redo stack. The name goes along, so undo and redo titles match.
    beginUndoGrouping();
    m_open->name = m_replaying->name;

    // Whatever an action throws, the manager is left consistent: the recorded inverse so far is kept.
    auto finish = [&] {
        // Loops because an action may throw, or return, with groups of its own still open. The
        // flags fall last, so what observers record while closing does not clear the redo stack.
        while (m_level > 0)
            endUndoGrouping();
        m_replaying.reset();
        m_undoing = false;
        m_redoing = false;
    };
    try {
        // Actions recorded as A, B, C run as C, B, A; their inverses are stored in that order, so
        // the replay the other way starts with A's.
        for (std::size_t i = m_replaying->entries.size(); i-- > 0;) {
            // Taken out first: the action may remove its own target's actions while it runs.
            Action action = std::move(m_replaying->entries[i].action);
            m_replaying->entries[i].action = nullptr;
            if (action)
                action();
        }
    } catch (...) {
        // Actions not yet run are dropped with the group, and no Did notification follows.
        finish();
        throw;
    }
    finish();
    post(undoing ? DidUndoChangeNotification : DidRedoChangeNotification);
}

void UndoManager::setLevelsOfUndo(int levels) {
    WF_ASSERT(levels >= 0);
    m_levelsOfUndo = levels;
    trim(m_undoStack);
    trim(m_redoStack);
}

void UndoManager::trim(std::vector<Group>& stack) const {
    // With a limit of 3 and 5 groups the first 2 are erased; the top is at the back and stays.
    if (m_levelsOfUndo > 0 && stack.size() > std::size_t(m_levelsOfUndo))
        stack.erase(stack.begin(), stack.end() - m_levelsOfUndo);
}

void UndoManager::removeAllActions() {
    // Whoever tracked what the open group would undo can no longer rely on it.
    ++m_groupSerial;
    m_undoStack.clear();
    m_redoStack.clear();
    if (m_open)
        m_open->entries.clear();
    for (Group* group : m_aside)
        group->entries.clear();
    if (m_replaying)
        for (Entry& e : m_replaying->entries)
            e.action = nullptr;
}

void UndoManager::removeTarget(Group& group, const void* target, bool keepSlots) {
    auto& entries = group.entries;
    if (keepSlots) {
        for (Entry& e : entries)
            if (e.target == target)
                e.action = nullptr;
        return;
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.target == target; }),
                  entries.end());
}

void UndoManager::removeAllActionsWithTarget(const void* target) {
    ++m_groupSerial;
    for (std::vector<Group>* stack : {&m_undoStack, &m_redoStack}) {
        for (Group& g : *stack)
            removeTarget(g, target, false);
        // A group left with nothing would make an undo that changes nothing, so it leaves the
        // stack.
        stack->erase(std::remove_if(stack->begin(), stack->end(), [](const Group& g) { return g.isEmpty(); }),
                     stack->end());
    }
    if (m_open)
        // Emptied in place: an open step marks where its own actions begin.
        removeTarget(*m_open, target, true);
    for (Group* group : m_aside)
        removeTarget(*group, target, true);
    if (m_replaying)
        // Its actions are being walked by index: they are emptied, not erased.
        removeTarget(*m_replaying, target, true);
}

} // namespace wf
