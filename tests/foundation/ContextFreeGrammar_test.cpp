/*
 * Covers two jobs: cutting a text into tokens by the candidates of the current state, and turning
 * a written grammar (token definitions, "%%", rules) into states and transitions. Lexer sets up
 * one state by hand, so that cutting is tested with no rules, while Recorder is the delegate that
 * notes the steps taken when an internalised grammar reads a text. A grammar keeps its text,
 * position and current state between calls, so reading a second text means setting them again.
 */
#include "foundation/ContextFreeGrammar.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// Notes the target and the token but not the source state: "b:1" means that token "1" led to state
// b.
struct Recorder : FiniteStateMachineDelegate {
    QStringList calls;
    void didTransition(FiniteStateMachine*, FiniteState*, FiniteState* to, const QString& token) override {
        calls << to->nameString() + QLatin1Char(':') + token;
    }
    void transitionNotFound(FiniteStateMachine*, FiniteState* state, const QString& token) override {
        calls << QStringLiteral("none@") + state->nameString() + QLatin1Char(':') + token;
    }
};

// Gives "name: reason" for a raised Exception and a null string when f returns normally, so
// comparing with an expected message also fails if nothing was raised.
QString exceptionReason(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.name() + QStringLiteral(": ") + e.reason();
    }
    return QString();
}

// A lexer whose current state offers the given candidates: patterns, or literals written "=text".
class Lexer {
public:
    // The transitions get a matcher but no target, since tokens() cuts text and does not follow
    // them. A leading "=" is taken off, so "=<=" stands for the literal "<=".
    explicit Lexer(const QStringList& candidates) {
        FiniteState* state = m_grammar.addStateWithName(QStringLiteral("s"));
        for (const QString& c : candidates) {
            FiniteStateTransition* t = m_grammar.newTransitionFromState(state);
            if (c.startsWith(QLatin1Char('=')))
                t->matcher = c.mid(1);
            else
                t->matcher = RegularExpression::make(c);
        }
        m_grammar.setCurrentState(state);
    }
    ContextFreeGrammar& grammar() { return m_grammar; }
    QStringList tokens(const QString& text) {
        m_grammar.setGrammar(text);
        m_grammar.setNextCharacterIndex(0);
        QStringList result;
        // Ends when no token is given, at the end of the text; text that no candidate accepts
        // still comes back as a token.
        while (const auto token = m_grammar.getNextToken())
            result << *token;
        return result;
    }

private:
    ContextFreeGrammar m_grammar;
};

struct LexCase {
    QStringList candidates;
    QString text;
    QStringList tokens;
};

class ContextFreeGrammarLexing : public ::testing::TestWithParam<LexCase> {};

TEST_P(ContextFreeGrammarLexing, CutsTheLongestAcceptedBuffer) {
    Lexer lexer(GetParam().candidates);
    EXPECT_EQ(lexer.tokens(GetParam().text), GetParam().tokens) << qPrintable(GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContextFreeGrammarLexing,
    ::testing::Values(LexCase{{"[0-9]+"}, "123abc", {"123", "abc"}}, LexCase{{"[0-9]+"}, "123abcd", {"123", "abcd"}},
                      LexCase{{"[0-9]+"}, "1a2", {"1", "a2"}},
                      // A literal is followed while it is read.
                      LexCase{{"=<=", "=<"}, "<=<", {"<=", "<"}}, LexCase{{"[0-9]+", "=+"}, "12+3", {"12", "+", "3"}},
                      // A gap of more than three characters ends the search for a longer token.
                      LexCase{{"[a-z]+( [a-z]+)?"}, "ab cd", {"ab cd"}},
                      LexCase{{"a(bcde)?"}, "abcdex", {"abcde", "x"}}, LexCase{{"a(bcdef)?"}, "abcdef", {"a", "bcdef"}},
                      // Nothing accepted: the whole rest, up to a line break within the first three characters.
                      LexCase{{"[0-9]+"}, "abcdef", {"abcdef"}}, LexCase{{"[0-9]+"}, "ab\ncdef", {"ab\ncdef"}},
                      LexCase{{"[0-9]+"}, "/* c\nx", {"/* c\nx"}}, LexCase{{"[0-9]+"}, "'abc\nx'", {"'abc\nx'"}},
                      LexCase{{"[0-9]+"}, "\"abc\r\nx", {"\"abc\r\nx"}}, LexCase{{}, "xyz", {"xyz"}}));

TEST(ContextFreeGrammar, PositionStaysAtTheFirstUnreadCharacter) {
    Lexer lexer({QStringLiteral("[0-9]+")});
    lexer.grammar().setGrammar(QStringLiteral("123abc"));
    // The search must read past "3" to learn that the token ends there, so the index has to be
    // that of the cut, not of the furthest character tried.
    EXPECT_EQ(lexer.grammar().getNextToken(), QStringLiteral("123"));
    EXPECT_EQ(lexer.grammar().nextCharacterIndex(), 3);
}

TEST(ContextFreeGrammar, SyntaxErrorNamesTheLine) {
    Lexer lexer({QStringLiteral("[0-9]+"), QStringLiteral("[[:space:]]+")});
    lexer.grammar().setGrammar(QStringLiteral("1\r\n2\n3\nabcd\nef"));
    EXPECT_EQ(exceptionReason([&] {
                  while (lexer.grammar().getNextToken()) {
                  }
              }),
              QStringLiteral("NSGenericException: CFG syntax error at line 3 (abcd\n)."));
}

TEST(ContextFreeGrammar, CandidateWithoutMatcherIsAnAssertion) {
    ContextFreeGrammar grammar;
    FiniteState* state = grammar.addStateWithName(QStringLiteral("s"));
    // The matcher is left unset; trying such a candidate must raise rather than count as no match.
    grammar.newTransitionFromState(state);
    grammar.setCurrentState(state);
    grammar.setGrammar(QStringLiteral("x"));
    EXPECT_EQ(exceptionReason([&] { grammar.getNextToken(); }),
              QStringLiteral("NSInternalInconsistencyException: Error: Finite State Transition expressions cannot be "
                             "nil."));
}

// A "\r\n" pair is one break, while "\n\r" is two. The Unicode line and paragraph separators count
// as well.
TEST(ContextFreeGrammar, CountsLineBreaks) {
    const QList<std::pair<QString, int>> cases{{QString(), 0},
                                               {QStringLiteral("a\nb\rc"), 2},
                                               {QStringLiteral("\r\n\r\n"), 2},
                                               {QStringLiteral("\n\r"), 2},
                                               {QString(QChar(0x2028)) + QChar(0x2029), 2}};
    for (const auto& [text, count] : cases)
        EXPECT_EQ(ContextFreeGrammar::numberOfLineBreaksInString(text), count) << qPrintable(text);
}

// "digit" is expanded inside NUMBER but is not in the result itself. Lines with no pattern, with
// leading blanks or with just a name give no entry. A pattern keeps its inner blanks, as in WORDS,
// but not the "\r" before the break. Of two definitions of one name the later holds.
TEST(ContextFreeGrammar, TokenDefinitionsLinesAndMacros) {
    ContextFreeGrammar grammar;
    const auto tokens = grammar.parseTokenDefinitions(QStringLiteral("digit\t[0-9]\n"
                                                                     "NUMBER  {digit}+\n"
                                                                     "WORDS\t[a-z]+ [a-z]+\r\n"
                                                                     "NOPATTERN   \n"
                                                                     "  INDENTED x\n"
                                                                     "LONELY\n"
                                                                     "TWICE a\n"
                                                                     "TWICE b\n"));
    EXPECT_EQ(tokens.keys(), QStringList({"NUMBER", "TWICE", "WORDS"}));
    EXPECT_EQ(tokens.value(QStringLiteral("NUMBER"))->stringValue(), QStringLiteral("[0-9]+"));
    EXPECT_TRUE(tokens.value(QStringLiteral("WORDS"))->matchesToken(QStringLiteral("ab cd")));
    EXPECT_EQ(tokens.value(QStringLiteral("TWICE"))->stringValue(), QStringLiteral("b"));
}

// Blanks and comments come back as tokens, so skipping them is left to the caller. The string
// keeps its outer quotes but loses the backslash before the inner one.
TEST(ContextFreeGrammar, RuleTokens) {
    ContextFreeGrammar grammar;
    grammar.setGrammar(QStringLiteral("%IGNORE a_1=>b|&\"x\\\"y\" 'q'/* c\n */{;%"));
    QStringList tokens;
    while (const auto token = grammar.getNextGrammarRuleToken())
        tokens << *token;
    EXPECT_EQ(tokens, QStringList({"%IGNORE", " ", "a_1", "=>", "b", "|&", "\"x\"y\"", " ", "'q'", "/* c\n */", "{",
                                   ";", "%"}));
    // The one line break lies inside the comment; it still counts, from 0.
    EXPECT_EQ(grammar.currentLine(), 1u);
}

// Tokens, then rules: "a" reads numbers and plus signs, blanks skipped; "|&" lets the
// targets of two groups follow each other.
const QString SmallGrammar = QStringLiteral("NUMBER [0-9]+\n"
                                            "BLANK [ ]+\n"
                                            "WORD [a-z]+\n"
                                            "%%\n"
                                            "/* states */\n"
                                            "a: start, b: terminal milestone {\n"
                                            "    NUMBER => b;\n"
                                            "    \"+\" => a;\n"
                                            "    %IGNORE BLANK;\n"
                                            "}\n"
                                            "c {\n"
                                            "    { NUMBER => n; } |& { WORD => w; };\n"
                                            "    %IGNORE BLANK, NUMBER;\n"
                                            "}\n");

TEST(ContextFreeGrammar, InternalisesRules) {
    ContextFreeGrammar grammar;
    grammar.internaliseGrammar(SmallGrammar);
    EXPECT_EQ(grammar.tokenMap().keys(), QStringList({"BLANK", "NUMBER", "WORD"}));
    FiniteState* a = grammar.stateNamed(QStringLiteral("a"));
    FiniteState* b = grammar.stateNamed(QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->start && !a->terminal);
    EXPECT_TRUE(b->terminal && b->milestone && !b->start);
    EXPECT_TRUE(grammar.fromStates().empty());
    EXPECT_TRUE(grammar.transitionStack().empty());

    Recorder recorder;
    grammar.setDelegate(&recorder);
    // a and b are declared with one body, so both carry the same transitions: "+" leads from b
    // back to a, and "4" from b to b.
    grammar.setCurrentState(a);
    grammar.setGrammar(QStringLiteral("1 +  23 4"));
    EXPECT_TRUE(grammar.advance()); // stops at the milestone
    EXPECT_EQ(recorder.calls, QStringList({"b:1"}));
    // advance() returns true at the milestone b, so it takes repeated calls to reach the end: the
    // next one passes through a and stops at "23", the one after reads "4".
    while (grammar.advance()) {
    }
    EXPECT_EQ(recorder.calls, QStringList({"b:1", "a:+", "b:23", "b:4"}));
}

// "|&" gives n a WORD transition and w a NUMBER transition, so the groups alternate in either
// order: "12ab3" goes c, n, w, n. Neither target is a milestone, so a single advance() reads the
// whole text.
TEST(ContextFreeGrammar, JoinedGroupsFollowEachOther) {
    ContextFreeGrammar grammar;
    grammar.internaliseGrammar(SmallGrammar);
    Recorder recorder;
    grammar.setDelegate(&recorder);
    for (const auto& [text, path] : {std::pair{"12ab3", "n:12 w:ab n:3"}, std::pair{"ab12cd", "w:ab n:12 w:cd"}}) {
        recorder.calls.clear();
        // The first text leaves the machine in n and the position at its end, so state, text and
        // position are set anew.
        grammar.setCurrentState(grammar.stateNamed(QStringLiteral("c")));
        grammar.setGrammar(QString::fromUtf8(text));
        grammar.setNextCharacterIndex(0);
        grammar.advance();
        EXPECT_EQ(recorder.calls.join(QLatin1Char(' ')), QString::fromUtf8(path)) << text;
    }
    // The ignore directive named two tokens; the ignored NUMBER comes after the group's NUMBER.
    const FiniteState* c = grammar.stateNamed(QStringLiteral("c"));
    // Two group transitions and two ignored ones. Their order matters because the first match
    // wins: "12" takes the transition to n and not the ignored one in place 3, which points back
    // to c.
    ASSERT_EQ(c->transitions.size(), 4u);
    EXPECT_TRUE(c->transitions[3].ignored);
    EXPECT_EQ(c->transitions[3].target, c->index);
}

struct GrammarErrorCase {
    const char* grammar;
    const char* error;
};

class ContextFreeGrammarErrors : public ::testing::TestWithParam<GrammarErrorCase> {};

TEST_P(ContextFreeGrammarErrors, Raise) {
    log::Capture capture;
    ContextFreeGrammar grammar;
    // As a std::string the message is compared by its characters; two C strings would be compared
    // as pointers.
    EXPECT_EQ(exceptionReason([&] { grammar.internaliseGrammar(QString::fromUtf8(GetParam().grammar)); }).toStdString(),
              GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContextFreeGrammarErrors,
    ::testing::Values(
        GrammarErrorCase{"A a\n", "NSInternalInconsistencyException: Error: Missing %% in CFG grammar."},
        GrammarErrorCase{"A a\n%%\ns { { A => t; } u { A => v; } }",
                         "NSGenericException: Error: CFG: Unbalanced production rules."},
        GrammarErrorCase{"A a\n%%\ns { %IGNORE B; }",
                         "NSInternalInconsistencyException: Error: Undefined token in %IGNORE directive: B."},
        GrammarErrorCase{"A a\n%%\ns { B => t; }", "NSInternalInconsistencyException: Error: Undefined token: B"},
        GrammarErrorCase{"A a\n%%\ns {\n  A => t;\n  A t;\n}", "NSGenericException: CFG syntax error at line 4 (t)."},
        GrammarErrorCase{"A a\n%%\n\ns { A => t }", "NSGenericException: CFG syntax error at line 3 (})."},
        GrammarErrorCase{"A [a\n%%\n", "NSMallocException: Unmatched [, [^, [:, [., or [="}));

TEST(ContextFreeGrammar, UnreadableRuleIsLogged) {
    log::Capture capture;
    ContextFreeGrammar grammar;
    // The macro catches the exception, so the log can be checked afterwards. The "state_name" it
    // mentions belongs to the reading of rules; the grammar text names only s.
    EXPECT_THROW(grammar.internaliseGrammar(QStringLiteral("A a\n%%\ns ; {}")), Exception);
    EXPECT_TRUE(capture.contains(QStringLiteral("Error: Unable to find transition from state \"state_name\" for "
                                                "token \";\".")));
}

} // namespace
