/*
 * Turns typed arithmetic into a Decimal in two passes. evaluate() leases a grammar built for the
 * current separators, makes itself the delegate and advances it; the name of the state reached
 * selects an action, which appends a number to m_tokens or orders an operator through
 * m_tokenStack. Operators still stacked at the end are drained, and compute() then runs the
 * finished postfix queue on a stack of operands. The actions never raise for bad input themselves:
 * they set m_malformed, and evaluate() raises once reading is over. Built grammars are kept per
 * thread and handed out to one evaluation at a time.
 */
#include "foundation/ArithmeticExpression.h"

#include "foundation/ContextFreeGrammar.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"

#include <QFile>
#include <QHash>

namespace wf {

namespace {

const QString GrammarPath = QStringLiteral(":/grammars/ArithmeticExpression.cfg");
const QString StartStateName = QStringLiteral("expression");
// The limit holds for each thread separately, since the list it bounds is thread_local.
constexpr size_t MaxCachedGrammars = 4;

using Action = void (ArithmeticExpression::*)(const QString&);

// The keys are state names of the grammar resource, so a state renamed there needs the same change
// here; otherwise its action silently stops running.
const QHash<QByteArray, Action>& actions() {
    static const QHash<QByteArray, Action> table{
        {"number", &ArithmeticExpression::number},
        {"subexpression_begin", &ArithmeticExpression::subexpression_begin},
        {"subexpression_end", &ArithmeticExpression::subexpression_end},
        {"addition_operator", &ArithmeticExpression::addition_operator},
        {"subtraction_operator", &ArithmeticExpression::subtraction_operator},
        {"unary_minus_operator", &ArithmeticExpression::unary_minus_operator},
        {"percentage_operator", &ArithmeticExpression::percentage_operator},
        {"multiplication_operator", &ArithmeticExpression::multiplication_operator},
        {"division_operator", &ArithmeticExpression::division_operator},
    };
    return table;
}

const QString& grammarText() {
    // Read once per process. A failed read is remembered as empty text too, so every later call
    // raises again without retrying the file.
    static const QString text = [] {
        QFile file(GrammarPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    if (text.isEmpty())
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Unable to read the grammar %1.").arg(GrammarPath));
    return text;
}

// Built grammars of this thread, by separators. An entry in use (an evaluation inside an
// evaluation) is never shared; the caller then builds a grammar of its own.
struct CachedGrammar {
    ArithmeticExpression::Separators separators;
    std::unique_ptr<ContextFreeGrammar> grammar;
    bool inUse = false;
};

// Thread-local, so leases need no lock. The entries are shared pointers because a lease may hold
// one that the list never took in.
thread_local std::vector<std::shared_ptr<CachedGrammar>> cachedGrammars;

// Borrows a grammar for one evaluation and gives it back on destruction, also when an exception
// leaves evaluate() half way.
class GrammarLease {
public:
    explicit GrammarLease(const ArithmeticExpression::Separators& separators) {
        for (const auto& entry : cachedGrammars) {
            // A grammar has one delegate, text and position, so a busy entry is passed over even
            // when its separators match.
            if (entry->separators == separators && !entry->inUse) {
                m_entry = entry;
                break;
            }
        }
        if (!m_entry) {
            m_entry = std::make_shared<CachedGrammar>();
            m_entry->separators = separators;
            m_entry->grammar = ArithmeticExpression::contextFreeGrammar(separators);
            // At the limit the first idle entry in insertion order makes room. When all four are
            // busy nothing is erased, the new entry stays out of the list, and it dies with this
            // lease.
            if (cachedGrammars.size() >= MaxCachedGrammars) {
                const auto idle =
                    std::find_if(cachedGrammars.begin(), cachedGrammars.end(), [](const auto& e) { return !e->inUse; });
                if (idle != cachedGrammars.end())
                    cachedGrammars.erase(idle);
            }
            if (cachedGrammars.size() < MaxCachedGrammars)
                cachedGrammars.push_back(m_entry);
        }
        // Marked last: if building the grammar raises, no destructor runs, and an entry marked
        // earlier would stay busy for good.
        m_entry->inUse = true;
    }
    ~GrammarLease() {
        // The delegate is an evaluator that may be gone before the next lease, so the cached
        // grammar must not keep pointing to it.
        m_entry->grammar->setDelegate(nullptr);
        m_entry->grammar->setGrammar(QString());
        m_entry->inUse = false;
    }
    GrammarLease(const GrammarLease&) = delete;
    GrammarLease& operator=(const GrammarLease&) = delete;
    ContextFreeGrammar* operator->() const { return m_entry->grammar.get(); }

private:
    std::shared_ptr<CachedGrammar> m_entry;
};

// The separator is pasted into a character class of the NUMBER pattern, hence exactly one UTF-16
// unit that has no meaning there. Tabs and line breaks are refused because they structure the
// grammar text itself.
bool isUsableSeparator(const QString& separator) {
    if (separator.size() != 1)
        return false;
    const QChar c = separator.at(0);
    // Pattern and grammar characters, digits, signs and operators would change what a number is.
    static const QString refused = QStringLiteral("+-*/%()[]^\\{}|$?");
    return !c.isDigit() && !c.isLetter() && c != QChar(0x2028) && c != QChar(0x2029) && c != QLatin1Char('\n') &&
           c != QLatin1Char('\r') && c != QLatin1Char('\t') && !refused.contains(c);
}

QString abbreviated(const QString& text) {
    constexpr int limit = 40;
    return text.size() <= limit ? text : text.left(limit) + QStringLiteral("...");
}

} // namespace

// The decimal separator is settled first, because the thousands separator is compared with the
// result. With "." for thousands and an unusable decimal separator, the decimal one becomes "."
// and grouping is dropped.
ArithmeticExpression::Separators ArithmeticExpression::usableSeparators(const QString& thousands,
                                                                        const QString& decimal) {
    Separators result{thousands, decimal};
    if (!isUsableSeparator(result.decimal))
        result.decimal = QStringLiteral(".");
    if (!isUsableSeparator(result.thousands) || result.thousands == result.decimal)
        result.thousands.clear();
    return result;
}

ArithmeticExpression::Separators ArithmeticExpression::userSeparators() {
    UserDefaults& defaults = UserDefaults::standard();
    return usableSeparators(defaults.stringForKey(GlobalDefaultKey::ThousandsSeparator),
                            defaults.stringForKey(GlobalDefaultKey::DecimalSeparator));
}

// Drops the old queue as well, so tokens() doesn't show the tokens of another text. The remaining
// state is reset by evaluate().
void ArithmeticExpression::setExpression(const QString& expression) {
    m_expression = expression;
    m_tokens.clear();
    m_tokenStack.clear();
}

std::optional<Decimal> ArithmeticExpression::evaluateExpression(const QString& expression) {
    ArithmeticExpression evaluator(expression);
    return evaluator.evaluate();
}

std::unique_ptr<ContextFreeGrammar> ArithmeticExpression::contextFreeGrammar() {
    return contextFreeGrammar(userSeparators());
}

std::unique_ptr<ContextFreeGrammar> ArithmeticExpression::contextFreeGrammar(const Separators& separators) {
    // The NUMBER rule depends on the separators, so it is generated and put before the fixed text.
    // With "," and "." the second alternative is [+-]?[0-9,]*[.][0-9][0-9]*. The pattern is looser
    // than numberFromString(): "1,5" passes as a token here and is turned down there.
    const QString numberLine = QStringLiteral("NUMBER\t[+-]?[0-9][0-9%1]*|[+-]?[0-9%1]*[%2][0-9][0-9]*\n")
                                   .arg(separators.thousands, separators.decimal);
    auto grammar = std::make_unique<ContextFreeGrammar>();
    grammar->internaliseGrammar(numberLine + grammarText());
    return grammar;
}

// Rewrites the text into plain form for Decimal::fromString(): "-1,234.50" is cut into the sign
// "-", the groups "1" and "234" and the fraction "50", and goes on as "-1234.50".
std::optional<Decimal> ArithmeticExpression::numberFromString(const QString& text, const Separators& separators) {
    QString number = text.trimmed();
    QString sign;
    if (number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1Char('-'))) {
        if (number.at(0) == QLatin1Char('-'))
            sign = QStringLiteral("-");
        // Only one sign is taken off; a second one, as in "--5", stays in the integer part and
        // fails the digit test.
        number.remove(0, 1);
    }
    const qsizetype point = number.indexOf(separators.decimal);
    // The cut is at the first decimal separator. Another one, or a thousands separator after it,
    // ends up in the fraction, where the digit test refuses it.
    QString integerPart = point < 0 ? number : number.left(point);
    const QString fraction = point < 0 ? QString() : number.mid(point + separators.decimal.size());
    if (!separators.thousands.isEmpty() && integerPart.contains(separators.thousands)) {
        const QStringList groups = integerPart.split(separators.thousands);
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const qsizetype size = groups.at(i).size();
            // The first group holds one to three digits and each later one exactly three, so
            // "12,345" passes while "1,5", ",234" and "1234,567" fail.
            if (i == 0 ? (size < 1 || size > 3) : size != 3)
                return std::nullopt;
        }
        integerPart = groups.join(QString());
    }
    // Only ASCII digits count, not those of other scripts. Empty text passes this test, which is
    // why emptiness is checked separately below.
    const auto isDigits = [](const QString& s) {
        return std::all_of(s.cbegin(), s.cend(),
                           [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    // ".5" is accepted and gets a leading zero below; "5." and "." are refused because a decimal
    // separator needs digits after it.
    if (!isDigits(integerPart) || !isDigits(fraction) || (integerPart.isEmpty() && fraction.isEmpty()) ||
        (point >= 0 && fraction.isEmpty()))
        return std::nullopt;
    return Decimal::fromString(sign + (integerPart.isEmpty() ? QStringLiteral("0") : integerPart) +
                               (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction));
}

std::optional<Decimal> ArithmeticExpression::evaluate() {
    // Everything is reset here, so an evaluator can be used again even after an earlier evaluation
    // raised.
    m_tokens.clear();
    m_tokenStack.clear();
    m_openParentheses = 0;
    m_malformed = false;
    if (m_expression.isEmpty())
        return std::nullopt;
    if (m_expression.size() > MaxExpressionLength)
        Exception::raise(ExceptionName::Generic,
                         QStringLiteral("Arithmetic expression longer than %1 characters.").arg(MaxExpressionLength));

    // Kept in a member because number() is called back during advance() and must read tokens with
    // the same separators the grammar was built with.
    m_separators = userSeparators();
    bool complete = false;
    {
        // The inner block ends the lease before the computation, so the grammar is idle again as
        // soon as reading is done.
        GrammarLease grammar(m_separators);
        FiniteState* start = grammar->stateNamed(StartStateName);
        if (!start)
            Exception::raise(ExceptionName::InternalInconsistency,
                             QStringLiteral("The arithmetic grammar has no state \"%1\".").arg(StartStateName));
        // The grammar may come from an earlier evaluation, so state, delegate, text and position
        // all have to be set before advance() starts the callbacks.
        grammar->setCurrentState(start);
        grammar->setDelegate(this);
        grammar->setGrammar(m_expression);
        grammar->setNextCharacterIndex(0);
        grammar->setCurrentLine(0);
        grammar->advance();
        // Must be asked inside the block, before the lease clears the grammar. Reading has to stop
        // in a terminal state for the text to count as complete.
        complete = grammar->currentState() && grammar->currentState()->terminal;
    }

    // The last operator stacked goes out first: "2+3*4" has the queue 2 3 4 and the stack + *,
    // which gives 2 3 4 * +. An unclosed parenthesis is moved too, but then m_openParentheses
    // isn't zero and compute() is not reached.
    while (!m_tokenStack.empty()) {
        m_tokens.emplace_back(m_tokenStack.back());
        m_tokenStack.pop_back();
    }
    if (!complete || m_malformed || m_openParentheses != 0)
        raiseInvalid();
    return compute();
}

// Numbers are pushed and operators replace their operands with the result. Missing operands only
// clear the flag, and the error is raised after the loop.
std::optional<Decimal> ArithmeticExpression::compute() {
    static const Decimal minusOne(-1);
    static const Decimal oneHundredth(1, -2, false);
    std::vector<Decimal> operands;
    bool complete = true;
    for (const Token& token : m_tokens) {
        if (const Decimal* value = std::get_if<Decimal>(&token)) {
            operands.push_back(*value);
            continue;
        }
        switch (std::get<ArithmeticOperator>(token).type()) {
        case ArithmeticOperator::Addition:
            complete &= simplifyBinaryOperands(operands, DecimalOperation::Add);
            break;
        case ArithmeticOperator::Subtraction:
            complete &= simplifyBinaryOperands(operands, DecimalOperation::Subtract);
            break;
        case ArithmeticOperator::Multiplication:
            complete &= simplifyBinaryOperands(operands, DecimalOperation::Multiply);
            break;
        case ArithmeticOperator::Division:
            complete &= simplifyBinaryOperands(operands, DecimalOperation::Divide);
            break;
        // Negation is a multiplication by -1, so it goes through the same binary step as the
        // others.
        case ArithmeticOperator::UnaryMinus:
            operands.push_back(minusOne);
            complete &= simplifyBinaryOperands(operands, DecimalOperation::Multiply);
            break;
        case ArithmeticOperator::Percentage:
            operands.push_back(oneHundredth);
            complete &= simplifyBinaryOperands(operands, DecimalOperation::Multiply);
            break;
        // "200+10%" arrives as 200 10 % +. The 10 becomes 0.1, the 200 below it is copied and
        // multiplied in to give 20, and the addition that follows finds 200 and 20 and yields 220.
        case ArithmeticOperator::PercentageOfLeftOperand:
            operands.push_back(oneHundredth);
            complete &= simplifyBinaryOperands(operands, DecimalOperation::Multiply);
            if (operands.size() < 2) {
                complete = false;
                break;
            }
            // A copy is pushed, since the left operand must stay in place for the addition or
            // subtraction still to come.
            operands.push_back(operands[operands.size() - 2]);
            complete &= simplifyBinaryOperands(operands, DecimalOperation::Multiply);
            break;
        default:
            break;
        }
    }
    // Exactly one value may remain; more means that some numbers had no operator to join them.
    if (!complete || operands.size() != 1)
        raiseInvalid();
    return operands.back();
}

void ArithmeticExpression::raiseInvalid() const {
    Exception::raise(ExceptionName::Generic,
                     QStringLiteral("Invalid arithmetic expression \"%1\".").arg(abbreviated(m_expression)));
}

// Operators of equal priority are moved out first, which makes them group from the left: in
// "8-3-2" the second minus sends the first to the queue, giving (8-3)-2 = 3. An opening
// parenthesis stops the loop, so operators outside it wait until it is closed.
void ArithmeticExpression::pushOperatorToken(const ArithmeticOperator& op) {
    while (!m_tokenStack.empty() && m_tokenStack.back().type() != ArithmeticOperator::OpeningParenthesis &&
           m_tokenStack.back().comparePriority(op) >= 0) {
        m_tokens.emplace_back(m_tokenStack.back());
        m_tokenStack.pop_back();
    }
    m_tokenStack.push_back(op);
}

bool ArithmeticExpression::simplifyBinaryOperands(std::vector<Decimal>& operands, DecimalOperation operation) {
    // The zero keeps a value on the stack so that compute() can go on to the end of the queue; the
    // false answer makes it raise there.
    if (operands.size() < 2) {
        operands.push_back(Decimal::zero());
        return false;
    }
    // The right operand was pushed last, so it comes off first; swapping the two would turn 7-2
    // into 2-7.
    const Decimal right = operands.back();
    operands.pop_back();
    const Decimal left = operands.back();
    operands.pop_back();
    switch (operation) {
    case DecimalOperation::Add:
        operands.push_back(left.adding(right));
        break;
    case DecimalOperation::Subtract:
        operands.push_back(left.subtracting(right));
        break;
    case DecimalOperation::Multiply:
        operands.push_back(left.multiplying(right));
        break;
    case DecimalOperation::Divide:
        operands.push_back(left.dividing(right));
        break;
    default:
        WF_ASSERT(!"binary operation");
    }
    return true;
}

void ArithmeticExpression::number(const QString& token) {
    if (token.isEmpty())
        return;
    if (const std::optional<Decimal> value = numberFromString(token, m_separators)) {
        m_tokens.emplace_back(*value);
    } else {
        log::warning(QStringLiteral("Unable to parse arithmetic expression \"%1\"").arg(abbreviated(token)));
        // Only noted here, because this runs inside advance(); evaluate() raises afterwards with
        // the whole expression in the message.
        m_malformed = true;
    }
}

void ArithmeticExpression::subexpression_begin(const QString&) {
    ++m_openParentheses;
    // Pushed directly: its priority is the lowest, so pushOperatorToken() would first move out
    // waiting operators, such as the * in "2*(3+4)", before their right operand is read.
    m_tokenStack.emplace_back(ArithmeticOperator::OpeningParenthesis);
}

void ArithmeticExpression::subexpression_end(const QString&) {
    // A closing parenthesis without a partner would take the count below zero, and a later "("
    // could then balance it; the flag keeps ")1(" invalid.
    if (m_openParentheses == 0)
        m_malformed = true;
    else
        --m_openParentheses;
    // Moves the operators of the group to the queue and drops the parenthesis itself. In "2*(3+4)"
    // the + goes out and the * stays, which ends as 2 3 4 + *.
    while (!m_tokenStack.empty()) {
        const ArithmeticOperator top = m_tokenStack.back();
        m_tokenStack.pop_back();
        if (top.type() == ArithmeticOperator::OpeningParenthesis)
            break;
        m_tokens.emplace_back(top);
    }
}

void ArithmeticExpression::addition_operator(const QString&) {
    pushOperatorToken(ArithmeticOperator(ArithmeticOperator::Addition));
}

void ArithmeticExpression::subtraction_operator(const QString&) {
    pushOperatorToken(ArithmeticOperator(ArithmeticOperator::Subtraction));
}

void ArithmeticExpression::unary_minus_operator(const QString&) {
    pushOperatorToken(ArithmeticOperator(ArithmeticOperator::UnaryMinus));
}

void ArithmeticExpression::percentage_operator(const QString&) {
    // The top must be examined before pushOperatorToken() changes the stack. Only a percentage
    // directly after + or - refers to the left side: "200+10%" is 220, but in "200+3*10%" the top
    // is *, so 10% is 0.1 and the result 200.3.
    const bool afterSum = !m_tokenStack.empty() && (m_tokenStack.back().type() == ArithmeticOperator::Addition ||
                                                    m_tokenStack.back().type() == ArithmeticOperator::Subtraction);
    pushOperatorToken(
        ArithmeticOperator(afterSum ? ArithmeticOperator::PercentageOfLeftOperand : ArithmeticOperator::Percentage));
}

void ArithmeticExpression::multiplication_operator(const QString&) {
    pushOperatorToken(ArithmeticOperator(ArithmeticOperator::Multiplication));
}

void ArithmeticExpression::division_operator(const QString&) {
    pushOperatorToken(ArithmeticOperator(ArithmeticOperator::Division));
}

// Only the state reached matters, not the one left. States without an entry in the table pass
// without any effect.
void ArithmeticExpression::didTransition(FiniteStateMachine*, FiniteState*, FiniteState* to, const QString& token) {
    const auto action = actions().constFind(to->name);
    if (action != actions().cend())
        (this->**action)(token);
}

void ArithmeticExpression::transitionNotFound(FiniteStateMachine*, FiniteState* state, const QString& token) {
    log::error(QStringLiteral("Unable to find transition from state \"%1\" for token \"%2\".")
                   .arg(state ? state->nameString() : QString(), abbreviated(token)));
    // The flag makes evaluate() raise even if the grammar comes to rest in a terminal state.
    m_malformed = true;
}

} // namespace wf
