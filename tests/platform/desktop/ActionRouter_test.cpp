/*
 * Exercises how a named action finds its handler: the router lists responders outwards from a
 * widget, and the first one that answers the action performs it. Recorder responders append to a
 * shared log when they perform, so a test reads there who answered and in which order. The chain
 * is tried from a focus widget, from a panel into the main window, and past a window whose next
 * responder sits inside it. Bound menu actions take the same road and add validation, a modal
 * count and a handler that throws.
 */
#include "platform/core/ModalDepth.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/WindowController.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// Records which responder performed what.
class Recorder : public Responder {
public:
    // The log is borrowed, so it has to outlive the recorder.
    Recorder(QString name, QStringList* log) : m_name(std::move(name)), m_log(log) {}
    // An entry is responder, action and represented object joined by colons. Action names end in a
    // colon themselves, so "document" performing "saveDocument:" with "x" logs
    // "document:saveDocument::x", and an empty sender leaves nothing after the double colon. The
    // validator ignores the sender and gives the fixed answer passed here.
    void answer(const QString& action, bool enabled = true) {
        registerAction(
            action,
            [this, action](const ActionSender& s) {
                m_log->append(m_name + ":" + action + ":" + s.representedObject.toString());
            },
            [enabled](const ActionSender&) { return enabled; });
    }

private:
    QString m_name;
    QStringList* m_log;
};

class Window : public WindowController {
public:
    QLineEdit* field = nullptr;
    QWidget* pane = nullptr;

protected:
    // The field sits inside the pane and the pane inside the window, so a walk up the parents from
    // the field meets the pane's responder before the window.
    QWidget* makeWindow() override {
        auto* w = new QWidget(nullptr, Qt::Window);
        pane = new QWidget(w);
        field = new QLineEdit(pane);
        auto* layout = new QVBoxLayout(w);
        layout->addWidget(pane);
        return w;
    }
};

// The log is declared before the recorders because they take its address, and members are
// destroyed in reverse order.
struct Chain {
    QStringList log;
    Recorder app{"app", &log};
    Recorder document{"document", &log};
    Recorder pane{"pane", &log};
    Window window;
    ActionRouter router;

    Chain() {
        router.setApplicationResponder(&app);
        window.setNextResponder(&document);
        // The pane pointer is null until makeWindow has run, so the window is built before a
        // responder is attached to the pane.
        window.window();
        ActionRouter::setResponderForWidget(window.pane, &pane);
    }
};

} // namespace

TEST(ActionRouter, FirstResponderOfTheChainFromTheFocusWidgetPerforms) {
    Chain chain;
    chain.app.answer("showPreferences:");
    chain.document.answer("saveDocument:");
    chain.app.answer("saveDocument:");
    chain.pane.answer("goToAccount:");

    // Nearest first: the pane's responder, the window controller, the document set as its next
    // responder, and last the application's responder.
    const QList<Responder*> expected{&chain.pane, &chain.window, &chain.document, &chain.app};
    EXPECT_EQ(chain.router.responderChain(chain.window.field), expected);

    ActionSender sender;
    sender.representedObject = "x";
    EXPECT_TRUE(chain.router.sendAction("saveDocument:", sender, chain.window.field));
    EXPECT_TRUE(chain.router.sendAction("goToAccount:", sender, chain.window.field));
    EXPECT_TRUE(chain.router.sendAction("showPreferences:", {}, chain.window.field));
    EXPECT_FALSE(chain.router.sendAction("nobodyAnswers:", {}, chain.window.field));
    // The document and the application both answer saveDocument:, yet there is a single entry for
    // it, from the document, which comes earlier in the chain.
    EXPECT_EQ(chain.log, (QStringList{"document:saveDocument::x", "pane:goToAccount::x", "app:showPreferences::"}));
}

TEST(ActionRouter, PanelChainGoesOnIntoTheMainWindows) {
    Chain chain;
    chain.pane.answer("focusOnDateRange:");
    chain.window.showWindow();
    ASSERT_EQ(MainWindowTracker::shared().mainWindow(), chain.window.window());

    // This second window's pane has no responder of its own, so an answer to an action sent from
    // its field has to come from the main window's chain.
    Window panel;
    panel.setPanel(true);
    panel.showWindow();
    EXPECT_EQ(MainWindowTracker::shared().mainWindow(), chain.window.window()) << "a panel never becomes main";
    chain.window.field->setFocus();
    EXPECT_TRUE(chain.router.sendAction("focusOnDateRange:", {}, panel.field));
    EXPECT_EQ(chain.log, QStringList{"pane:focusOnDateRange::"});

    // With its window hidden there is no main window to go on into, and the same action from the
    // panel now finds nobody.
    chain.window.window()->hide();
    EXPECT_EQ(MainWindowTracker::shared().mainWindow(), nullptr);
    EXPECT_FALSE(chain.router.sendAction("focusOnDateRange:", {}, panel.field));
}

TEST(ActionRouter, MenuValidatesOnOpeningAndHoldsAModalSession) {
    Chain chain;
    chain.document.answer("saveDocument:", false);
    chain.app.answer("showPreferences:");
    chain.window.showWindow();
    chain.window.field->setFocus();

    QMenu menu;
    QAction* save = chain.router.bindAction(menu.addAction("Save"), "saveDocument:");
    QAction* prefs = chain.router.bindAction(menu.addAction("Preferences..."), "showPreferences:");
    QAction* orphan = chain.router.bindAction(menu.addAction("Orphan"), "nobodyAnswers:");
    QAction* plain = menu.addAction("Plain");
    chain.router.watchMenu(&menu);

    // The depth is shared by the whole process, so the test compares with the value found here,
    // not with zero.
    const int depth = ModalDepth::depth();
    // The signals are emitted by hand, so no popup is needed. Opening validates the bound actions
    // and raises the depth by one; hiding has to follow to bring it down again.
    emit menu.aboutToShow();
    EXPECT_EQ(ModalDepth::depth(), depth + 1);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(prefs->isEnabled());
    // An action nobody in the chain answers is disabled, while one that was never bound keeps its
    // own enabled state.
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_TRUE(plain->isEnabled());
    emit menu.aboutToHide();
    EXPECT_EQ(ModalDepth::depth(), depth);

    // Fired by its shortcut while the menu is closed: validation still refuses.
    save->trigger();
    prefs->trigger();
    EXPECT_EQ(chain.log, QStringList{"app:showPreferences::"});
}

TEST(ActionRouter, ActionThatThrowsIsContained) {
    Chain chain;
    int calls = 0;
    chain.app.registerAction("boom:", [&](const ActionSender&) {
        ++calls;
        throw std::runtime_error("boom");
    });
    QAction item("Boom");
    chain.router.bindAction(&item, "boom:");
    item.trigger();
    // The count shows that the handler really ran, and reaching this line shows that its exception
    // did not leave trigger().
    EXPECT_EQ(calls, 1);
}

namespace {
// A window whose front responder is a view's responder inside it, as the register is in the main window.
class FrontWindow : public WindowController {
public:
    QLineEdit* search = nullptr;
    QWidget* rows = nullptr;
    QMenuBar* bar = nullptr;

protected:
    QWidget* makeWindow() override {
        auto* w = new QWidget(nullptr, Qt::Window);
        auto* layout = new QVBoxLayout(w);
        bar = new QMenuBar(w);
        search = new QLineEdit(w);
        // A line edit behind a plain widget pointer, so that the rows can take the keyboard focus.
        rows = new QLineEdit(w);
        layout->addWidget(bar);
        layout->addWidget(search);
        layout->addWidget(rows);
        return w;
    }
};
} // namespace

// Past the window the chain goes to the pane in front: the same chain with the focus in the pane's view or in
// another part of the window; with the menu bar holding the focus, it starts at the window's own record.
TEST(ActionRouter, ChainPastTheWindowIsTheSameWhateverHoldsTheFocus) {
    QStringList log;
    Recorder app{"app", &log}, document{"document", &log}, pane{"pane", &log}, view{"view", &log};
    FrontWindow window;
    ActionRouter router;
    router.setApplicationResponder(&app);
    window.window();
    view.setNextResponder(&pane);
    pane.setNextResponder(&document);
    window.setNextResponder(&view);
    ActionRouter::setResponderForWidget(window.rows, &view);

    // The window's next responder is the view, which already stands first when the walk starts in
    // the rows. It is listed once, and the walk carries on from it to the pane instead of going
    // round in a circle.
    const QList<Responder*> fromRows{&view, &window, &pane, &document, &app};
    const QList<Responder*> fromSearch{&window, &view, &pane, &document, &app};
    EXPECT_EQ(router.responderChain(window.rows), fromRows);
    EXPECT_EQ(router.responderChain(window.search), fromSearch);

    window.showWindow();
    window.search->setFocus();
    ASSERT_EQ(ActionRouter::currentResponderWidget(window.window()), window.search);
    EXPECT_EQ(router.responderChain(), fromSearch);
    window.rows->setFocus();
    EXPECT_EQ(router.responderChain(), fromRows);
    // A menu bar driven by keys takes the focus: the chain still starts where the user was in the window.
    window.bar->setFocus();
    // The rows had the focus before the menu bar took it, so the chain from the bar equals the one
    // from the rows.
    EXPECT_EQ(router.responderChain(window.bar), fromRows);
    EXPECT_EQ(ActionRouter::currentResponderWidget(window.window()), window.rows);

    view.answer("addTransaction:");
    window.search->setFocus();
    // The focus is in the search field, outside the view, but the view follows the window in the
    // chain and still answers.
    EXPECT_TRUE(router.sendAction("addTransaction:"));
    EXPECT_EQ(log, QStringList{"view:addTransaction::"});
}
