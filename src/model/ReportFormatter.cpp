/*
 * Turns a stored description of type, style and format text into a formatter object. The type is
 * decided first, then the style for numbers, and the format text is split into patterns for money
 * and plain numbers. Each call builds a new formatter that the caller owns, so later changes to
 * the description do not reach one already made.
 */
#include "model/ReportFormatter.h"

#include "foundation/DatePatternFormatter.h"
#include "foundation/MoneyValueFormatter.h"
#include "foundation/PatternNumberFormatter.h"
#include "foundation/SpelledNumberFormatter.h"
#include "model/ReportCodes.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void ReportFormatter::setType(FourCharCode type) {
    SetterOrder::set(this, QStringLiteral("type"), qint32(type), Posting::None);
}
void ReportFormatter::setReportFormatterStyle(FourCharCode style) {
    SetterOrder::set(this, QStringLiteral("reportFormatterStyle"), qint32(style), Posting::None);
}
void ReportFormatter::setFormat(const QString& format) {
    SetterOrder::set(this, QStringLiteral("format"), format, Posting::None);
}

std::optional<ReportFormatter::NumberPatterns> ReportFormatter::numberPatterns() const {
    const QString text = format();
    // A null format means no patterns. An empty but non-null one still splits into one empty part,
    // so parts.at(0) exists either way.
    if (text.isNull())
        return std::nullopt;
    const QStringList parts = text.split(QLatin1Char(';'));
    NumberPatterns p;
    p.positive = parts.at(0);
    // With three parts the zero text is in the middle: "0.0;-;(0.0)" shows zero as "-" and
    // negatives by "(0.0)". With two, "0.0;(0.0)", the second is the negative pattern and zero
    // becomes "0.00". Parts after the third are ignored.
    if (parts.size() >= 3) {
        p.zero = parts.at(1);
        p.negative = parts.at(2);
    } else {
        p.zero = QStringLiteral("0.00");
        // One pattern: negatives keep their sign in front of it rather than showing as positives.
        p.negative = parts.size() == 2 ? parts.at(1) : QString();
    }
    return p;
}

std::unique_ptr<Formatter> ReportFormatter::platformFormatter() const {
    const std::optional<NumberPatterns> patterns = numberPatterns();
    // A date takes the whole format text, semicolons included; the split patterns are not used for
    // it.
    if (type() == ReportCode::DateFormatter)
        return std::make_unique<DatePatternFormatter>(format());
    if (type() != ReportCode::NumberFormatter)
        return nullptr;
    if (reportFormatterStyle() == ReportCode::MoneyStyle) {
        auto money = std::make_unique<MoneyValueFormatter>();
        money->setDecimalPlaces(2);
        if (patterns) {
            money->setDefaultPositiveFormat(patterns->positive);
            // An empty negative pattern is passed on as a null string, whether it was left out or
            // written empty as in "0.0;-;".
            money->setDefaultNegativeFormat(patterns->negative.isEmpty() ? QString() : patterns->negative);
            money->setDefaultZeroSymbol(patterns->zero);
        }
        return money;
    }
    // Spelled-out numbers ignore the format text.
    if (reportFormatterStyle() == ReportCode::SpelledOutStyle)
        return std::make_unique<SpelledNumberFormatter>();
    auto number = std::make_unique<PatternNumberFormatter>();
    if (patterns) {
        number->setPositiveFormat(patterns->positive);
        // Without a negative pattern the setter is skipped, so the formatter keeps its own
        // handling of negatives.
        if (!patterns->negative.isEmpty())
            number->setNegativeFormat(patterns->negative);
        number->setZeroSymbol(patterns->zero);
    }
    return number;
}

const KeyValueTable& ReportFormatter::staticKeyTable() {
    using F = ReportFormatter;
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<F> table =
        KeyTable<F>(&ManagedObject::staticKeyTable())
            .property(QStringLiteral("type"), &F::type, &F::setType, M)
            .property(QStringLiteral("reportFormatterStyle"), &F::reportFormatterStyle, &F::setReportFormatterStyle, M);
    return table;
}

const EntityConventions& ReportFormatter::conventions() const {
    // With both defaults in force, platformFormatter() passes the money and spelled-out tests and
    // makes a plain number formatter.
    static const EntityConventions c =
        EntityConventions()
            .cached({QStringLiteral("type"), QStringLiteral("reportFormatterStyle")})
            .nilDefault(QStringLiteral("type"), qint64(ReportCode::NumberFormatter))
            .nilDefault(QStringLiteral("reportFormatterStyle"), qint64(ReportCode::None));
    return c;
}

} // namespace wf
