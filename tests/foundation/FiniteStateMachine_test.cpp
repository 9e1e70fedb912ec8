/*
 * Tests a state machine that is handed finished tokens and follows the first transition of its
 * current state whose matcher accepts the token. Machines are built from a nested description of
 * states, transitions and a token map, or by hand, adding one state or transition at a time.
 * Macros such as {NUMBER} are replaced by their patterns when a description is read, and that
 * expansion is also tested by itself. Recorder is the delegate that shows which steps were
 * reported.
 */
#include "foundation/FiniteStateMachine.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// An entry reads "from>to:token", or "none@state:token" when no transition accepts the token.
// Ignored tokens leave no entry.
struct Recorder : FiniteStateMachineDelegate {
    QStringList calls;
    void didTransition(FiniteStateMachine*, FiniteState* from, FiniteState* to, const QString& token) override {
        calls << QStringLiteral("%1>%2:%3").arg(from->nameString(), to->nameString(), token);
    }
    void transitionNotFound(FiniteStateMachine*, FiniteState* state, const QString& token) override {
        calls << QStringLiteral("none@%1:%2").arg(state->nameString(), token);
    }
};

// The "ignored" key is put in just when it is true, so descriptions that lack the key are covered
// too.
QVariantMap transition(const QString& to, const QString& expression, bool ignored = false) {
    QVariantMap t{{QStringLiteral("toState"), to}, {QStringLiteral("expression"), expression}};
    if (ignored)
        t.insert(QStringLiteral("ignored"), true);
    return t;
}

// a: start; digits go to "number", blanks are skipped; "number" goes on to "sign" (only a target).
QVariantMap description() {
    // A QVariantMap is ordered by key, so "a" comes before "number" however the entries are
    // written. NUMBER itself uses a macro: {digit}+ has to become [0-9]+ before it can match.
    return {
        {QStringLiteral("States"),
         QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("start"), true}}},
                     {QStringLiteral("number"),
                      QVariantMap{{QStringLiteral("terminal"), true}, {QStringLiteral("milestone"), true}}}}},
        {QStringLiteral("Transitions"),
         QVariantMap{
             {QStringLiteral("a"), QVariantList{transition(QStringLiteral("number"), QStringLiteral("{NUMBER}")),
                                                transition(QStringLiteral("a"), QStringLiteral("{BLANK}"), true)}},
             {QStringLiteral("number"), QVariantList{transition(QStringLiteral("sign"), QStringLiteral("[+-]"))}}}},
        {QStringLiteral("TokenMap"), QVariantMap{{QStringLiteral("digit"), QStringLiteral("[0-9]")},
                                                 {QStringLiteral("NUMBER"), QStringLiteral("{digit}+")},
                                                 {QStringLiteral("BLANK"), QStringLiteral("[ \\t]+")}}},
    };
}

TEST(FiniteStateMachine, BuildsFromDescription) {
    FiniteStateMachine fsm(description());
    // Two states are declared; the third, sign, comes into being as the target of a transition,
    // with no flags and no transitions of its own.
    ASSERT_EQ(fsm.stateCount(), 3);
    FiniteState* a = fsm.stateNamed(QStringLiteral("a"));
    FiniteState* number = fsm.stateNamed(QStringLiteral("number"));
    FiniteState* sign = fsm.stateNamed(QStringLiteral("sign"));
    ASSERT_TRUE(a && number && sign);
    EXPECT_EQ(fsm.currentState(), a);
    EXPECT_TRUE(a->start && !a->terminal && !a->milestone);
    EXPECT_TRUE(number->terminal && number->milestone && !number->start);
    EXPECT_FALSE(sign->start || sign->terminal || sign->milestone);
    EXPECT_TRUE(sign->transitions.empty());
    // With three states the indexes run from 0 to 2, so 3 gives null.
    EXPECT_EQ(fsm.stateAtIndex(unsigned(fsm.stateCount())), nullptr);
    EXPECT_EQ(fsm.stateNamed(QStringLiteral("missing")), nullptr);
    // The token map's macros reach the transitions; the expressions match case-insensitively.
    const FiniteStateTransition* t = fsm.transitionFromState(a, QStringLiteral("42"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->target, number->index);
    EXPECT_EQ(t->matcher.expression()->stringValue(), QStringLiteral("[0-9]+"));
    // A matcher must accept the whole token: "4 2" is neither digits alone nor blanks alone.
    EXPECT_EQ(fsm.transitionFromState(a, QStringLiteral("4 2")), nullptr);
}

TEST(FiniteStateMachine, StartStateIsLastFlaggedOrFirstAdded) {
    // The transitions are emptied along with the states, since they start from names the new
    // States map does not declare, which would raise. With no flag, p is first by key order; with
    // p and q both flagged, the later one, q, is the start.
    QVariantMap d = description();
    d[QStringLiteral("States")] =
        QVariantMap{{QStringLiteral("p"), QVariantMap{}}, {QStringLiteral("q"), QVariantMap{}}};
    d[QStringLiteral("Transitions")] = QVariantMap{};
    EXPECT_EQ(FiniteStateMachine(d).currentState()->nameString(), QStringLiteral("p"));
    d[QStringLiteral("States")] = QVariantMap{{QStringLiteral("p"), QVariantMap{{QStringLiteral("start"), true}}},
                                              {QStringLiteral("q"), QVariantMap{{QStringLiteral("start"), true}}},
                                              {QStringLiteral("r"), QVariantMap{}}};
    EXPECT_EQ(FiniteStateMachine(d).currentState()->nameString(), QStringLiteral("q"));
}

TEST(FiniteStateMachine, MalformedDescriptionsRaise) {
    // An undeclared target is created, as sign is above, but a transition that starts from an
    // undeclared state raises.
    QVariantMap unknownFrom = description();
    unknownFrom[QStringLiteral("Transitions")] =
        QVariantMap{{QStringLiteral("nowhere"), QVariantList{transition(QStringLiteral("a"), QStringLiteral("x"))}}};
    EXPECT_THROW(FiniteStateMachine{unknownFrom}, Exception);
    QVariantMap badPattern = description();
    badPattern[QStringLiteral("TokenMap")] = QVariantMap{{QStringLiteral("NUMBER"), QStringLiteral("[0-9")}};
    EXPECT_THROW(FiniteStateMachine{badPattern}, Exception);
}

TEST(FiniteStateMachine, StepsTellTheDelegate) {
    FiniteStateMachine fsm(description());
    Recorder recorder;
    fsm.setDelegate(&recorder);
    fsm.advanceWithToken(QStringLiteral("  ")); // ignored: no call, same state
    fsm.advanceWithToken(QStringLiteral("x"));  // no transition: state stays, one call
    EXPECT_EQ(fsm.currentState()->nameString(), QStringLiteral("a"));
    // The two tokens before left the machine in a, so "12" still finds the transition to number.
    fsm.advanceWithToken(QStringLiteral("12"));
    fsm.advanceWithToken(QStringLiteral("+"));
    EXPECT_EQ(fsm.currentState()->nameString(), QStringLiteral("sign"));
    EXPECT_EQ(recorder.calls, QStringList({QStringLiteral("none@a:x"), QStringLiteral("a>number:12"),
                                           QStringLiteral("number>sign:+")}));
}

// Both transitions accept "<=", and the literal wins because it was added first. "<" is not equal
// to the literal, so it falls through to the pattern.
TEST(FiniteStateMachine, LiteralMatchersAreExactAndFirstMatchWins) {
    FiniteStateMachine fsm;
    FiniteState* from = fsm.addStateWithName(QStringLiteral("from"));
    FiniteState* literal = fsm.addStateWithName(QStringLiteral("literal"));
    FiniteState* any = fsm.addStateWithName(QStringLiteral("any"));
    FiniteStateTransition* t = fsm.newTransitionFromState(from);
    t->matcher = QStringLiteral("<=");
    t->target = literal->index;
    t = fsm.newTransitionFromState(from);
    t->matcher = RegularExpression::make(QStringLiteral(".+"));
    t->target = any->index;
    EXPECT_EQ(fsm.transitionFromState(from, QStringLiteral("<="))->target, literal->index);
    EXPECT_EQ(fsm.transitionFromState(from, QStringLiteral("<"))->target, any->index);
    // Literals compare case-sensitively even though expressions ignore case.
    t = fsm.newTransitionFromState(any);
    t->matcher = QStringLiteral("ab");
    EXPECT_EQ(fsm.transitionFromState(any, QStringLiteral("AB")), nullptr);
}

TEST(FiniteStateMachine, StatesAreFoundByNameAndStayPut) {
    // "abc" and "adb" share a name hash of the byte-position sum kind; a one-bucket machine too.
    FiniteStateMachine fsm(0, 0);
    FiniteState* first = fsm.addStateWithName(QStringLiteral("abc"));
    fsm.setCurrentState(first);
    fsm.addStateWithName(QStringLiteral("adb"));
    // Passing true creates a state for an unknown name. The pointer in first must stay valid while
    // 2001 more states are added, as must the current state.
    for (int i = 0; i < 2000; ++i)
        fsm.stateNamed(QStringLiteral("s%1").arg(i), true);
    EXPECT_EQ(fsm.stateNamed(QStringLiteral("abc")), first);
    EXPECT_EQ(fsm.stateNamed(QStringLiteral("adb"))->index, 1);
    // Indexes follow the order of adding: abc is 0, adb 1 and s0 2, so s1999 is 2 + 1999 = 2001.
    EXPECT_EQ(fsm.stateNamed(QStringLiteral("s1999"))->index, 2001);
    EXPECT_EQ(fsm.currentState()->nameString(), QStringLiteral("abc"));
    FiniteState* accented = fsm.stateNamed(QStringLiteral("é"), true);
    EXPECT_EQ(fsm.stateNamed(QStringLiteral("é")), accented);
}

struct ExpansionCase {
    const char* text;
    const char* expected;
};

class TokenMacroExpansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(TokenMacroExpansion, Expands) {
    // SIGNED holds another macro, so expansion has to go on over text it has just put in.
    const QMap<QString, QString> map{{QStringLiteral("DIGIT"), QStringLiteral("[0-9]")},
                                     {QStringLiteral("BIT"), QStringLiteral("0|1")},
                                     {QStringLiteral("SIGNED"), QStringLiteral("-?{DIGIT}+")}};
    EXPECT_EQ(FiniteStateMachine::expandTokenMacro(QString::fromUtf8(GetParam().text), map),
              QString::fromUtf8(GetParam().expected));
}

// BIT goes in with parentheses because it holds a bar: without them, 0|1+ would repeat just the 1.
// DIGIT has no bar and goes in bare. An unknown name, the repetition {2,3} and a brace after a
// backslash stay as written, while a written \t or \n becomes the character itself. A backslash at
// the very end is dropped, and so is an unclosed brace with the text after it.
INSTANTIATE_TEST_SUITE_P(Cases, TokenMacroExpansion,
                         ::testing::Values(ExpansionCase{"{DIGIT}+", "[0-9]+"}, ExpansionCase{"{BIT}+", "(0|1)+"},
                                           ExpansionCase{"{X}", "{X}"}, ExpansionCase{"a{2,3}", "a{2,3}"},
                                           ExpansionCase{"{SIGNED}", "-?[0-9]+"}, ExpansionCase{"a\\tb\\nc", "a\tb\nc"},
                                           ExpansionCase{"\\+\\{DIGIT}", "\\+\\{DIGIT}"}, ExpansionCase{"ab\\", "ab"},
                                           ExpansionCase{"ab{DIG", "ab"}, ExpansionCase{"}x", "}x"}));

TEST(FiniteStateMachine, MacroThatNeverEndsRaises) {
    // The maps fail to end in different ways: the first gains one x each time A is replaced, the
    // second keeps its length while A and B take turns, and the third goes from one macro to 2, 4,
    // 8. A limit on length alone would miss the second.
    const QList<QMap<QString, QString>> maps{
        {{QStringLiteral("A"), QStringLiteral("x{A}")}},
        {{QStringLiteral("A"), QStringLiteral("{B}")}, {QStringLiteral("B"), QStringLiteral("{A}")}},
        {{QStringLiteral("A"), QStringLiteral("{A}{A}")}}, // doubles on every pass
    };
    for (const auto& map : maps) {
        EXPECT_THROW(FiniteStateMachine::expandTokenMacro(QStringLiteral("{A}"), map), Exception);
        EXPECT_THROW(FiniteStateMachine::expandExpressionsInTokenMap(map), Exception);
    }
}

TEST(FiniteStateMachine, ExpandedTokenMapEntriesUseEachOther) {
    // B goes into A in parentheses because of its bar. The finished map can serve for expansion in
    // turn: the text of A still holds a bar, so it is wrapped once more and the plus sign repeats
    // all of it, not just the x.
    const auto map = FiniteStateMachine::expandExpressionsInTokenMap(
        {{QStringLiteral("A"), QStringLiteral("{B}x")}, {QStringLiteral("B"), QStringLiteral("y|z")}});
    EXPECT_EQ(map.value(QStringLiteral("A"))->stringValue(), QStringLiteral("(y|z)x"));
    EXPECT_TRUE(map.value(QStringLiteral("A"))->matchesToken(QStringLiteral("ZX")));
    EXPECT_EQ(FiniteStateMachine::expandTokenMacro(QStringLiteral("{A}+"), map), QStringLiteral("((y|z)x)+"));
}

} // namespace

// A literal matches a token exactly and case-sensitively: one of the same size differing anywhere, not only in
// its first character, is refused; null and empty are the same empty text.
TEST(FiniteStateMachine, LiteralsMatchTokensExactly) {
    struct Case {
        QString literal;
        QString token;
        bool accepted;
    };
    // Tests the matcher by itself, with no machine around it. "DD" begins with the whole literal
    // and is refused for its length, "!Typf" for its last character. A string of one zero
    // character is not empty, so it must match itself by length and content, not as a C string
    // that ends at the zero.
    const QList<Case> cases = {
        {QStringLiteral("D"), QStringLiteral("D"), true},
        {QStringLiteral("D"), QStringLiteral("d"), false},
        {QStringLiteral("D"), QStringLiteral("DD"), false},
        {QStringLiteral("!Type"), QStringLiteral("!Type"), true},
        {QStringLiteral("!Type"), QStringLiteral("!Typf"), false},
        {QStringLiteral("!Type"), QStringLiteral("!TYPE"), false},
        {QStringLiteral("ab"), QStringLiteral("ac"), false},
        {QString(), QStringLiteral(""), true},
        {QStringLiteral(""), QString(), true},
        {QString(), QStringLiteral("x"), false},
        {QString(QChar(0)), QString(QChar(0)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransitionMatcher(c.literal).acceptsToken(c.token), c.accepted)
            << c.literal.toStdString() << " / " << c.token.toStdString();
}
