#pragma once

#include <QMetaType>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace wf {

// Records undo actions in groups and plays them back. While undoing, actions registered go to the
// redo stack; while redoing, to the undo stack. With groupsByEvent (the default) the first
// registration opens a group that closes at the next turn of the event loop. Notifications are
// posted through the default centre with the manager as sender. Main thread only.
class UndoManager {
public:
    static inline const QString WillUndoChangeNotification = QStringLiteral("NSUndoManagerWillUndoChangeNotification");
    static inline const QString DidUndoChangeNotification = QStringLiteral("NSUndoManagerDidUndoChangeNotification");
    static inline const QString WillRedoChangeNotification = QStringLiteral("NSUndoManagerWillRedoChangeNotification");
    static inline const QString DidRedoChangeNotification = QStringLiteral("NSUndoManagerDidRedoChangeNotification");
    static inline const QString CheckpointNotification = QStringLiteral("NSUndoManagerCheckpointNotification");
    static inline const QString DidOpenUndoGroupNotification =
        QStringLiteral("NSUndoManagerDidOpenUndoGroupNotification");
    static inline const QString DidCloseUndoGroupNotification =
        QStringLiteral("NSUndoManagerDidCloseUndoGroupNotification");

    using Action = std::function<void()>;

private:
    struct Entry {
        const void* target;
        Action action; // empty once removed
    };
    struct Group {
        std::vector<Entry> entries;
        QString name;
        bool isEmpty() const;
    };

public:
    // One user action: opens a group and closes it at scope end. The name is given to the outermost open group
    // when the step closes normally; a step that recorded nothing leaves no entry. A step left by an exception,
    // or abandoned, takes itself back: what it recorded is undone and dropped (nothing to redo), and what was
    // recorded before it stays. A Separate step first closes the group the current event opened, so changes made
    // earlier in this turn of the event loop stay a step of their own. A null manager makes a step that does
    // nothing.
    class Step {
    public:
        enum Joining { JoinsOpenGroup, Separate };
        explicit Step(UndoManager* manager, QString name = {}, Joining joining = JoinsOpenGroup);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        void setName(const QString& name) { m_name = name; }
        // Whether the open group has recorded anything yet (for a nested step: the outermost group).
        bool recorded() const;
        // For a step held across turns whose manager went away: nothing is left to close.
        void release() { m_manager = nullptr; }
        // Undoes what the step recorded and closes it; the step then does nothing more. An action that fails
        // while undoing is logged and the others still run.
        void abandon();

        // A step held across turns of the event loop (a long action in slices) is open only while its own work
        // runs: set aside between slices, what others record meanwhile (a timer, a scheduled entry) becomes
        // steps of their own, never undone with it. Nothing is undone while it is set aside. Only an outermost
        // step is set aside; a nested one stays open. Resuming closes first the group that this turn's event
        // opened, so what it recorded stays its own step.
        void setAside();
        void resume();
        bool isSetAside() const { return m_aside.has_value(); }
        // Resumes a step set aside for the scope, and sets it aside again after (one slice of its work).
        class Slice {
        public:
            explicit Slice(Step* step) : m_step(step && step->isSetAside() ? step : nullptr) {
                if (m_step)
                    m_step->resume();
            }
            ~Slice() {
                if (m_step)
                    m_step->setAside();
            }
            Slice(const Slice&) = delete;
            Slice& operator=(const Slice&) = delete;

        private:
            Step* m_step;
        };

    private:
        void close(bool takeBack);
        // Puts the group set aside back as the open one, or into the group open meanwhile; nothing to throw.
        void rejoin();

        UndoManager* m_manager;
        QString m_name;
        int m_exceptions;
        std::size_t m_mark = 0;       // entries of the open group recorded before this step
        std::optional<Group> m_aside; // the step's group while set aside
        bool m_asideToRedo = false;   // it was opened while undoing
        quint64 m_asideSerial = 0;    // the manager's group serial when it was set aside
    };

    // Registration off for the scope: what changes meanwhile never goes on the undo stack.
    class Paused {
    public:
        explicit Paused(UndoManager* manager);
        ~Paused();
        Paused(const Paused&) = delete;
        Paused& operator=(const Paused&) = delete;
        // For a pause held across turns whose manager went away: nothing is left to enable.
        void release() { m_manager = nullptr; }

    private:
        UndoManager* m_manager;
    };

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Records an action on behalf of target (compared by identity; see removeAllActionsWithTarget).
    // Ignored while registration is disabled. Outside undo and redo it empties the redo stack.
    void registerUndo(const void* target, Action action);

    void beginUndoGrouping();
    // Raises NSInternalInconsistencyException when no group is open.
    void endUndoGrouping();
    int groupingLevel() const { return m_level; }
    // Whether the outermost group closed last went onto a stack (false when it recorded nothing).
    bool lastGroupRecorded() const { return m_lastGroupRecorded; }
    // A number that changes each time an outermost group or a step opens; 0 while no group is open.
    quint64 openGroupSerial() const { return m_level > 0 ? m_groupSerial : 0; }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool groupsByEvent);

    // A counter: registration is enabled again only after as many enables as disables.
    void disableUndoRegistration() { ++m_disabled; }
    // Raises NSInternalInconsistencyException when registration is not disabled.
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    // Names the open group, or else the last group on the stack being recorded.
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;
    // The Edit menu's titles: "Undo" alone, or followed by the action's name.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    // No while a group opened by a step (not by an event) is open, or a step is set aside: an action under way
    // is not undone half way.
    bool canUndo() const;
    // Whether a step is open or set aside between its slices.
    bool hasOpenStep() const { return m_openSteps > 0; }
    // Posts a checkpoint first, so observers can record pending changes before the answer.
    bool canRedo();

    // Closes the group opened by the event when it is the only one open, then undoes the last group.
    // With an explicit group open it raises NSInternalInconsistencyException.
    void undo();
    void redo();
    // Undoes the last closed group; raises NSInternalInconsistencyException while a group is open.
    void undoNestedGroup();
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    // 0: unlimited. The oldest groups go first when a stack grows past the limit.
    int levelsOfUndo() const { return m_levelsOfUndo; }
    void setLevelsOfUndo(int levels);

    void removeAllActions();
    // Drops every action recorded for target, also from the group being undone or redone right now.
    void removeAllActionsWithTarget(const void* target);

private:
    enum class Direction { Undo, Redo };

    void post(const QString& name);
    void openGroup();
    void closeGroup();
    void closeEventGroup();
    // Undoes the open group's actions from mark on, newest first, and drops them.
    void takeBack(std::size_t mark);
    void perform(Direction direction);
    void trim(std::vector<Group>& stack) const;
    static void removeTarget(Group& group, const void* target, bool keepSlots);

    std::vector<Group> m_undoStack; // back is the top
    std::vector<Group> m_redoStack;
    std::optional<Group> m_open;      // the outermost open group; nested groups record into it
    std::optional<Group> m_replaying; // the group being undone or redone
    bool m_openToRedo = false;        // the open group was opened while undoing
    bool m_openedByEvent = false;
    bool m_lastGroupRecorded = false;
    int m_level = 0;
    int m_openSteps = 0;         // open or set aside
    std::vector<Group*> m_aside; // the groups of the steps set aside
    quint64 m_groupSerial = 0;
    int m_disabled = 0;
    int m_levelsOfUndo = 0;
    bool m_groupsByEvent = true;
    bool m_undoing = false;
    bool m_redoing = false;
    QTimer m_eventEnd;
};

} // namespace wf

// Windows that know a document only as an object find its undo manager as a property.
Q_DECLARE_METATYPE(wf::UndoManager*)
