#include "platform/core/Exception.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoGroupClosing.h"
#include "platform/core/UndoManager.h"

#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

using namespace wf;

namespace {

// A value whose setter records its inverse, the way model setters use the manager.
struct Value {
    UndoManager& undo;
    int value = 0;
    void set(int v) {
        const int old = value;
        undo.registerUndo(this, [this, old] { set(old); });
        value = v;
    }
};

class UndoManagerTest : public ::testing::Test {
protected:
    UndoManagerTest()
        : observation(QString(), &undo, [this](const Notification& n) {
              QString name = n.name;
              posted << name.remove(QStringLiteral("NSUndoManager")).remove(QStringLiteral("Notification"));
          }) {}

    void runUntilGroupCloses() {
        ASSERT_TRUE(runEventLoopUntil([&] { return undo.groupingLevel() == 0; }));
    }

    UndoManager undo;
    QStringList posted;
    NotificationObservation observation;
};

} // namespace

TEST_F(UndoManagerTest, UndoAndRedoReplayAWholeGroupUnderItsName) {
    Value v{undo};
    v.set(1);
    v.set(2);
    undo.setActionName(QStringLiteral("Typing"));
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));

    undo.undo();
    EXPECT_EQ(v.value, 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Typing"));

    undo.redo();
    EXPECT_EQ(v.value, 2);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));
    EXPECT_FALSE(undo.canRedo());

    undo.undo();
    EXPECT_EQ(v.value, 0);
}

TEST_F(UndoManagerTest, EachTurnOfTheEventLoopClosesItsGroup) {
    Value v{undo};
    v.set(1);
    EXPECT_EQ(undo.groupingLevel(), 1);
    runUntilGroupCloses();
    v.set(2);
    runUntilGroupCloses();
    EXPECT_EQ(posted.count(QStringLiteral("DidOpenUndoGroup")), 2);
    EXPECT_EQ(posted.count(QStringLiteral("DidCloseUndoGroup")), 2);

    undo.undo();
    EXPECT_EQ(v.value, 1);
    undo.undo();
    EXPECT_EQ(v.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoManagerTest, NestedGroupsUndoAsOneAndMustBalance) {
    Value v{undo};
    undo.beginUndoGrouping();
    v.set(1);
    undo.beginUndoGrouping();
    v.set(2);
    EXPECT_EQ(undo.groupingLevel(), 2);
    EXPECT_THROW(undo.undo(), Exception);
    undo.endUndoGrouping();
    EXPECT_THROW(undo.undoNestedGroup(), Exception);
    undo.endUndoGrouping();
    EXPECT_THROW(undo.endUndoGrouping(), Exception);

    undo.undoNestedGroup();
    EXPECT_EQ(v.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoManagerTest, ExplicitGroupsStayOpenAcrossEventLoopTurns) {
    Value v{undo};
    undo.beginUndoGrouping();
    v.set(1);
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(runEventLoopUntil([&] { return turned; }));
    EXPECT_EQ(undo.groupingLevel(), 1);
    v.set(2);
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(v.value, 0);
}

TEST_F(UndoManagerTest, WithoutGroupsByEventRegistrationNeedsAnOpenGroup) {
    undo.setGroupsByEvent(false);
    Value v{undo};
    EXPECT_THROW(v.set(1), Exception);
    undo.beginUndoGrouping();
    v.set(1);
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(v.value, 0);
}

TEST_F(UndoManagerTest, DisablingIsACounter) {
    Value v{undo};
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    v.set(1);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.enableUndoRegistration();
    EXPECT_THROW(undo.enableUndoRegistration(), Exception);
    v.set(2);
    undo.undo();
    EXPECT_EQ(v.value, 1);
}

TEST_F(UndoManagerTest, ANewChangeClearsRedoButChangesMadeByUndoAndRedoDoNot) {
    Value v{undo};
    v.set(1);
    undo.undo();
    ASSERT_TRUE(undo.canRedo()); // the undo's own registration went to the redo stack
    undo.redo();
    ASSERT_TRUE(undo.canUndo()); // and the redo's back to the undo stack
    undo.undo();
    v.set(5);
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(v.value, 0);
}

TEST_F(UndoManagerTest, NotificationsBracketUndoAndRedoWithTheManagerAsSender) {
    // Only notifications whose sender is this manager reach `posted`; actions mark themselves in it.
    std::function<void()> action = [&] {
        posted << QStringLiteral("action");
        undo.registerUndo(this, action);
    };
    undo.registerUndo(this, action);
    const auto around = [&](const QString& will, const QString& did) {
        QStringList seen;
        for (const QString& name : posted)
            if (name == will || name == did || name == QStringLiteral("action"))
                seen << name;
        return seen;
    };
    posted.clear();
    undo.undo();
    EXPECT_EQ(posted.first(), QStringLiteral("Checkpoint"));
    EXPECT_EQ(around("WillUndoChange", "DidUndoChange"), (QStringList{"WillUndoChange", "action", "DidUndoChange"}));
    // The event's group was closed before the undo began.
    EXPECT_LT(posted.indexOf(QStringLiteral("DidCloseUndoGroup")), posted.indexOf(QStringLiteral("WillUndoChange")));
    posted.clear();
    undo.redo();
    EXPECT_EQ(around("WillRedoChange", "DidRedoChange"), (QStringList{"WillRedoChange", "action", "DidRedoChange"}));
}

TEST_F(UndoManagerTest, ActionsSeeTheManagerUndoingOrRedoing) {
    std::vector<std::pair<bool, bool>> seen;
    std::function<void()> action = [&] {
        seen.emplace_back(undo.isUndoing(), undo.isRedoing());
        undo.registerUndo(this, action);
    };
    undo.registerUndo(this, action);
    undo.undo();
    undo.redo();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(true, false));
    EXPECT_EQ(seen[1], std::make_pair(false, true));
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.isRedoing());
}

TEST_F(UndoManagerTest, ACheckpointObserverStillRecordsIntoTheGroupBeingClosed) {
    // An object context records its pending changes when told of a checkpoint.
    Value v{undo};
    bool pending = false;
    NotificationObservation flush(UndoManager::CheckpointNotification, &undo, [&](const Notification&) {
        if (pending) {
            pending = false;
            v.set(7);
        }
    });
    v.set(1);
    pending = true;
    undo.undo();
    EXPECT_EQ(v.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

// Each group announces its closing while still open, the outermost at level 1: work its observer registers then
// is undone with the step, which stays one step.
TEST_F(UndoManagerTest, WorkRegisteredAsTheOutermostGroupClosesJoinsIt) {
    undo.setGroupsByEvent(false);
    Value v{undo}, derived{undo};
    std::vector<int> levels;
    NotificationObservation closing(UndoManagerWillCloseUndoGroupNotification, &undo, [&](const Notification&) {
        levels.push_back(undo.groupingLevel());
        if (undo.groupingLevel() == 1 && !undo.isUndoing() && !undo.isRedoing())
            derived.set(v.value * 10);
    });
    undo.beginUndoGrouping();
    v.set(1);
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_EQ(derived.value, 0) << "a nested group closing is no step";
    undo.endUndoGrouping();
    EXPECT_EQ(levels, (std::vector<int>{2, 1}));
    EXPECT_EQ(derived.value, 10);
    undo.undo();
    EXPECT_EQ(v.value, 0);
    EXPECT_EQ(derived.value, 0);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(derived.value, 10);
}

TEST_F(UndoManagerTest, RemovingATargetsActionsLeavesTheOthersAndDropsEmptiedGroups) {
    int a = 0, b = 0;
    const int targetA = 0, targetB = 0;
    undo.registerUndo(&targetA, [&] { ++a; });
    undo.registerUndo(&targetB, [&] { ++b; });
    runUntilGroupCloses();
    undo.registerUndo(&targetA, [&] { a += 10; });
    runUntilGroupCloses();

    undo.removeAllActionsWithTarget(&targetA);
    undo.undo();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(undo.canUndo()); // the group that held only targetA's action is gone
}

TEST_F(UndoManagerTest, AnActionMayRemoveActionsOfItsOwnGroupThatHaveNotRunYet) {
    // Undo runs a group's actions last first: the action registered second runs first.
    bool doomedRan = false;
    const int doomed = 0, killer = 0;
    undo.registerUndo(&doomed, [&] { doomedRan = true; });
    undo.registerUndo(&killer, [&] { undo.removeAllActionsWithTarget(&doomed); });
    undo.undo();
    EXPECT_FALSE(doomedRan);
}

TEST_F(UndoManagerTest, EmptyGroupsLeaveNothingToUndo) {
    undo.beginUndoGrouping();
    undo.setActionName(QStringLiteral("Nothing"));
    undo.endUndoGrouping();
    EXPECT_FALSE(undo.canUndo());
    posted.clear();
    undo.undo();
    undo.redo();
    EXPECT_FALSE(posted.contains(QStringLiteral("WillUndoChange")));
    EXPECT_FALSE(posted.contains(QStringLiteral("WillRedoChange")));

    // A group whose actions were all removed is empty too.
    const int target = 0;
    int ran = 0;
    undo.registerUndo(&target, [&] { ++ran; });
    undo.removeAllActionsWithTarget(&target);
    undo.undo();
    EXPECT_EQ(ran, 0);
}

TEST_F(UndoManagerTest, LevelsOfUndoKeepsOnlyTheNewestGroups) {
    Value v{undo};
    undo.setLevelsOfUndo(2);
    for (int i = 1; i <= 3; ++i) {
        v.set(i);
        runUntilGroupCloses();
    }
    undo.undo();
    undo.undo();
    EXPECT_EQ(v.value, 1);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoManagerTest, RemoveAllActionsEmptiesBothStacks) {
    Value v{undo};
    v.set(1);
    runUntilGroupCloses();
    v.set(2);
    undo.undo();
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_TRUE(undo.undoActionName().isEmpty());
}

TEST_F(UndoManagerTest, AThrowingActionLeavesTheManagerUsable) {
    Value v{undo};
    v.set(1);
    runUntilGroupCloses();
    undo.registerUndo(this, [] { throw std::runtime_error("broken inverse"); });
    EXPECT_THROW(undo.undo(), std::runtime_error);
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_EQ(undo.groupingLevel(), 0);
    v.set(2);
    undo.undo();
    EXPECT_EQ(v.value, 1);
    undo.undo();
    EXPECT_EQ(v.value, 0);
}

TEST_F(UndoManagerTest, UndoFromInsideAnActionIsRefused) {
    undo.registerUndo(this, [&] { undo.undo(); });
    EXPECT_THROW(undo.undo(), Exception);
    EXPECT_FALSE(undo.isUndoing());
}

TEST(UndoManager, AManagerDestroyedWithAnOpenEventGroupIsForgottenSafely) {
    {
        UndoManager undo;
        undo.registerUndo(&undo, [] {});
    }
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    EXPECT_TRUE(runEventLoopUntil([&] { return turned; }));
}

TEST_F(UndoManagerTest, AStepIsOneNamedEntryAndAStepLeftByAnExceptionTakesItselfBack) {
    Value v{undo};
    {
        UndoManager::Step step(&undo, QStringLiteral("Typing"));
        v.set(1);
        v.set(2);
        EXPECT_TRUE(step.recorded());
    }
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));

    EXPECT_THROW(
        {
            UndoManager::Step step(&undo, QStringLiteral("Failing"));
            v.set(3);
            v.set(4);
            throw std::runtime_error("refused");
        },
        std::runtime_error);
    EXPECT_EQ(undo.groupingLevel(), 0);
    // The failed action is undone and leaves no entry: nothing of it to undo or redo.
    EXPECT_EQ(v.value, 2);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(v.value, 0);
}

TEST_F(UndoManagerTest, AnAbandonedStepUndoesOnlyWhatItRecorded) {
    Value v{undo};
    Value w{undo};
    v.set(1); // the event's group, before the step
    {
        UndoManager::Step step(&undo, QStringLiteral("Joined"));
        v.set(2);
        w.set(5);
        step.abandon();
        EXPECT_EQ(v.value, 1);
        EXPECT_EQ(w.value, 0);
        // An abandoned step is closed; its scope's end does nothing more.
        EXPECT_EQ(undo.groupingLevel(), 1);
    }
    EXPECT_EQ(undo.groupingLevel(), 1);
    runUntilGroupCloses();
    undo.undo();
    EXPECT_EQ(v.value, 0);
    EXPECT_FALSE(undo.canUndo());

    // An action that fails while the step is taken back is logged; the others still run.
    {
        UndoManager::Step step(&undo, QStringLiteral("Failing back"));
        v.set(7);
        undo.registerUndo(&w, [] { throw std::runtime_error("cannot"); });
        w.set(8);
        step.abandon();
    }
    EXPECT_EQ(v.value, 0);
    EXPECT_EQ(w.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoManagerTest, NothingIsUndoneWhileAStepIsOpen) {
    Value v{undo};
    v.set(1);
    runUntilGroupCloses();
    std::optional<UndoManager::Step> step;
    step.emplace(&undo, QStringLiteral("Import"));
    v.set(2);
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(runEventLoopUntil([&] { return turned; }));
    // An action held open across turns is not closed or undone half way by the Edit menu.
    EXPECT_FALSE(undo.canUndo());
    step.reset();
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Import"));
}

// A step held across turns and set aside between its slices holds its own changes only: what others record
// between two slices is a step of its own, below it, whether its turn closed before the next slice or not.
TEST_F(UndoManagerTest, AStepSetAsideBetweenSlicesHoldsOnlyItsOwnChanges) {
    Value own{undo};
    Value other{undo};
    Value late{undo};
    std::optional<UndoManager::Step> step;
    step.emplace(&undo, QStringLiteral("Import"), UndoManager::Step::Separate);
    step->setAside();
    for (int slice = 1; slice <= 3; ++slice) {
        {
            const UndoManager::Step::Slice open(&*step);
            own.set(slice);
        }
        EXPECT_TRUE(step->isSetAside());
        EXPECT_EQ(undo.groupingLevel(), 0);
        EXPECT_FALSE(undo.canUndo()) << "nothing is undone while the step is under way";
        if (slice == 1) {
            // A timer's change, its turn over before the next slice.
            other.set(10);
            runUntilGroupCloses();
        } else if (slice == 2) {
            // A change in the very turn of the next slice: the slice closes its group first.
            late.set(20);
        }
    }
    EXPECT_TRUE(step->recorded());
    step.reset();
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Import"));
    undo.undo();
    EXPECT_EQ(own.value, 0);
    EXPECT_EQ(other.value, 10);
    EXPECT_EQ(late.value, 20);
    undo.undo();
    EXPECT_EQ(late.value, 0);
    undo.undo();
    EXPECT_EQ(other.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

// A step set aside takes back only its own changes when abandoned, even while another group is open, and a
// target's actions removed meanwhile are gone from it too.
TEST_F(UndoManagerTest, AStepSetAsideIsTakenBackAloneAndLosesRemovedTargets) {
    Value own{undo};
    Value gone{undo};
    Value other{undo};
    std::optional<UndoManager::Step> step;
    step.emplace(&undo, QStringLiteral("Import"), UndoManager::Step::Separate);
    {
        own.set(1);
        gone.set(2);
        step->setAside();
    }
    undo.removeAllActionsWithTarget(&gone);
    other.set(3); // the event's group is open as the step is taken back
    step->abandon();
    EXPECT_EQ(own.value, 0);
    EXPECT_EQ(gone.value, 2);
    EXPECT_EQ(other.value, 3);
    runUntilGroupCloses();
    undo.undo();
    EXPECT_EQ(other.value, 0);
    EXPECT_FALSE(undo.canUndo());

    // A nested step stays open: it cannot leave its outer group.
    undo.beginUndoGrouping();
    {
        UndoManager::Step nested(&undo, QStringLiteral("Nested"));
        nested.setAside();
        EXPECT_FALSE(nested.isSetAside());
        EXPECT_EQ(undo.groupingLevel(), 2);
    }
    undo.endUndoGrouping();
}

TEST_F(UndoManagerTest, AStepThatChangedNothingLeavesNoEntry) {
    {
        UndoManager::Step step(&undo, QStringLiteral("Nothing"));
        EXPECT_FALSE(step.recorded());
    }
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), QString());
    // A null manager is a step that does nothing.
    UndoManager::Step none(nullptr, QStringLiteral("None"));
}

TEST_F(UndoManagerTest, ASeparateStepClosesTheEventsGroupButAJoiningStepNestsInIt) {
    Value v{undo};
    v.set(1); // opens the event's group
    {
        UndoManager::Step step(&undo, QStringLiteral("Joined"));
        v.set(2);
    }
    EXPECT_EQ(undo.groupingLevel(), 1);
    {
        UndoManager::Step step(&undo, QStringLiteral("Own"), UndoManager::Step::Separate);
        v.set(3);
    }
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Own"));
    undo.undo();
    EXPECT_EQ(v.value, 2);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Joined"));
    undo.undo();
    EXPECT_EQ(v.value, 0);

    // An explicit group someone else opened is never closed by a separate step.
    undo.beginUndoGrouping();
    { UndoManager::Step step(&undo, QString(), UndoManager::Step::Separate); }
    EXPECT_EQ(undo.groupingLevel(), 1);
    undo.endUndoGrouping();
}

TEST_F(UndoManagerTest, APauseRecordsNothingAndEndsAlsoOnAnException) {
    Value v{undo};
    EXPECT_THROW(
        {
            UndoManager::Paused paused(&undo);
            v.set(1);
            throw std::runtime_error("refused");
        },
        std::runtime_error);
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    EXPECT_FALSE(undo.canUndo());
    UndoManager::Paused none(nullptr);
}
