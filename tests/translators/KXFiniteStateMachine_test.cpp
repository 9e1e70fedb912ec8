/*
 * Drives the state machine with small grammars built as variant maps and checks where it ends up
 * and which handlers it calls. The grammar goes to the constructor and a Recorder is then set as
 * delegate, supplying both tokens and handlers. Tests feed the machine by hand with
 * advanceWithToken, or let it pull tokens itself with advance. Two results matter throughout: the
 * current state, which is null once the machine is terminal, and the recorded list of calls.
 */
#include "translators/KXFiniteStateMachine.h"

#include "platform/core/Exception.h"
#include "platform/core/Log.h"

#include <QHash>
#include <QStringList>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// Feeds tokens from a list and records every handler call as "name(token)".
class Recorder : public KXFiniteStateMachineDelegate {
public:
    // Taken from the front as the machine asks, so the list has to be filled before advance() is
    // called.
    QStringList tokens;
    QStringList calls;
    QStringList handlerNames; // states with a handler; empty means every state

    Tokenizer tokenizerNamed(const QString& name) override {
        if (name != QStringLiteral("next"))
            return {};
        // A used-up list gives a null string, which the handlers record as "nil", unlike an empty
        // token. The function holds a pointer to this recorder, so the recorder must outlive its
        // use.
        return [this]() -> QString { return tokens.isEmpty() ? QString() : tokens.takeFirst(); };
    }
    Handler handlerNamed(const QString& name) override {
        if (!handlerNames.isEmpty() && !handlerNames.contains(name))
            return {};
        return [this, name](const QString& token) {
            // Both arguments are filled in at once, so a "%1" inside a token would not be
            // replaced.
            calls << QStringLiteral("%1(%2)").arg(name, token.isNull() ? QStringLiteral("nil") : token);
        };
    }
};

// The name and transitions go in after the extra keys and so win over the same keys there.
QVariantMap state(const QString& name, const QVariantMap& transitions, const QVariantMap& extra = {}) {
    QVariantMap d = extra;
    d.insert(QStringLiteral("name"), name);
    d.insert(QStringLiteral("transitions"), transitions);
    return d;
}

QVariantMap grammar(const QString& start, const QVariantList& states) {
    return {{QStringLiteral("startState"), start}, {QStringLiteral("states"), states}};
}

// Extra keys for states that advance() has to feed; states stepped by hand do without a tokenizer.
const QVariantMap Tokenized{{QStringLiteral("tokenizer"), QStringLiteral("next")}};

} // namespace

TEST(KXFiniteStateMachineTransitions, TokenChoosesTheWayOutByExactThenSpecialKeys) {
    struct Case {
        const char* name;
        QVariantMap transitions;
        QString token;
        QString expected; // "" = terminal
    };
    const QVariantMap anyAndA{{"A", "X"}, {"__ANYTOKEN", "Y"}};
    const QVariantMap emptyAndBad{{"__EMPTYTOKEN", "E"}, {"__BADTOKEN", "B"}};
    const Case cases[] = {
        {"exact token", anyAndA, "A", "X"},
        {"other token takes any", anyAndA, "B", "Y"},
        {"no token takes any", anyAndA, QString(), "Y"},
        {"empty token takes empty", emptyAndBad, "", "E"},
        {"NUL token takes empty", emptyAndBad, QString(QChar(0)), "E"},
        {"no token takes empty", emptyAndBad, QString(), "E"},
        {"other token takes bad", emptyAndBad, "Q", "B"},
        {"tab escape", QVariantMap{{"__TAB", "X"}}, "\t", "X"},
        {"newline escape", QVariantMap{{"__NEWLINE", "X"}}, "\n", "X"},
        {"blank escape", QVariantMap{{"__SPACE", "X"}}, " ", "X"},
        {"no way out", QVariantMap{{"A", "X"}}, "B", ""},
        {"any beats empty for an empty token", QVariantMap{{"__ANYTOKEN", "Y"}, {"__EMPTYTOKEN", "E"}}, "", "Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every target is defined, so a null current state means that no key matched, not that the
        // target was unknown.
        KXFiniteStateMachine fsm(
            grammar("S", {state("S", c.transitions), state("X", {}), state("Y", {}), state("E", {}), state("B", {})}));
        Recorder r;
        fsm.setDelegate(&r);
        fsm.advanceWithToken(c.token);
        EXPECT_EQ(fsm.currentState() ? fsm.currentState()->nameString() : QString(), c.expected);
        // The handler runs even when the token has no way out, and the state entered does not run
        // its own on arrival.
        EXPECT_EQ(r.calls.size(), 1); // S's handler ran with the token
    }
}

TEST(KXFiniteStateMachinePushdown, PopReturnsToTheStateThatPushedWithoutRunningItsHandler) {
    KXFiniteStateMachine fsm(
        grammar("C", {state("C", {{"go", "P"}}), state("P", {{"back", "R"}}, {{"pushdownAction", "push"}}),
                      state("R", {}, {{"pushdownAction", "pop"}})}));
    Recorder r;
    fsm.setDelegate(&r);
    fsm.advanceWithToken("go");
    // Entering P pushed C, the state it was reached from, so the depth is already 1 here.
    EXPECT_EQ(fsm.currentState()->nameString(), "P");
    EXPECT_EQ(fsm.stackDepth(), 1);
    fsm.advanceWithToken("back");
    // "back" leads to R, whose pop goes straight on to C. R never stays current, which is why no R
    // call is recorded below.
    EXPECT_EQ(fsm.currentState()->nameString(), "C");
    EXPECT_EQ(fsm.stackDepth(), 0);
    EXPECT_EQ(r.calls, QStringList({"C(go)", "P(back)"}));

    // A pop with nothing pushed is a grammar error.
    KXFiniteStateMachine broken(grammar("C", {state("C", {{"x", "R"}}), state("R", {}, {{"pushdownAction", "pop"}})}));
    // FAIL() returns from the test without throwing, so a missing exception is not mistaken for
    // the expected one.
    try {
        broken.advanceWithToken("x");
        FAIL() << "pop from an empty stack";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.reason().startsWith("Illegal attempt to pop from an empty stack."));
    }
}

TEST(KXFiniteStateMachineAdvance, RunsUpToAndIncludingTheNextMilestone) {
    KXFiniteStateMachine fsm(
        grammar("C", {state("C", {{"__ANYTOKEN", "M"}}, Tokenized),
                      state("M", {{"__ANYTOKEN", "N"}}, {{"tokenizer", "next"}, {"isMilestone", true}}),
                      state("N", {{"__ANYTOKEN", "C"}}, Tokenized)}));
    Recorder r;
    r.tokens = {"a", "b", "c", "d"};
    fsm.setDelegate(&r);
    fsm.advance();
    EXPECT_EQ(r.calls, QStringList({"C(a)", "M(b)"}));
    // The milestone's own token is handled and its transition taken before the loop stops, so the
    // machine rests in N, not in M.
    EXPECT_EQ(fsm.currentState()->nameString(), "N");
    // Out of tokens: the null token still finds __ANYTOKEN; the milestone stops the loop again.
    fsm.advance();
    EXPECT_EQ(r.calls, QStringList({"C(a)", "M(b)", "N(c)", "C(d)", "M(nil)"}));
}

TEST(KXFiniteStateMachineAdvance, StopsWhenTheMachineBecomesTerminal) {
    // Missing start state: terminal at once, nothing is called.
    KXFiniteStateMachine none(grammar("Nowhere", {state("C", {{"__ANYTOKEN", "C"}}, Tokenized)}));
    Recorder r;
    none.setDelegate(&r);
    none.advance();
    // The start state is looked up by name; "Nowhere" matches none, so there is no state to ask
    // for a token.
    EXPECT_TRUE(none.isTerminal());
    EXPECT_TRUE(r.calls.isEmpty());

    // A state without a handler still moves; a token with no way out ends the machine.
    KXFiniteStateMachine fsm(grammar("C", {state("C", {{"a", "D"}}, Tokenized), state("D", {{"b", "C"}}, Tokenized)}));
    Recorder partial;
    partial.handlerNames = {"D"};
    // "a" moves C to D unrecorded, "b" is recorded and moves back, the second "a" goes to D again,
    // and "z" is recorded there before it ends the machine.
    partial.tokens = {"a", "b", "a", "z"};
    fsm.setDelegate(&partial);
    fsm.advance();
    EXPECT_TRUE(fsm.isTerminal());
    EXPECT_EQ(partial.calls, QStringList({"D(b)", "D(z)"}));
}

TEST(KXFiniteStateMachineBuild, UnknownTargetsAreLoggedAndEndTheMachineWhenTaken) {
    // Must be made before the machine, since the unknown target is logged while the grammar is
    // built.
    log::Capture capture;
    KXFiniteStateMachine fsm(grammar("C", {state("C", {{"a", "Missing"}})}));
    EXPECT_TRUE(capture.contains("Unknown transition: d(C,a) -> Missing."));
    EXPECT_EQ(fsm.unknownTargets(), QStringList({"Missing"}));
    fsm.advanceWithToken("a");
    EXPECT_TRUE(fsm.isTerminal());
}

TEST(KXFiniteStateMachineBuild, StatesMayComeAsADictionary) {
    // The outer keys "one" and "two" play no part in the lookup: the start state and the
    // transitions go by each state's own name.
    QVariantMap states{{"one", state("C", {{"a", "D"}})}, {"two", state("D", {})}};
    KXFiniteStateMachine fsm({{"startState", "C"}, {"states", states}});
    EXPECT_EQ(fsm.stateCount(), 2);
    fsm.advanceWithToken("a");
    EXPECT_EQ(fsm.currentState()->nameString(), "D");
}
