/*
 * Writes numbers as plain text with the decimal separator in force and reads text back into a
 * Decimal, either through the expression evaluator or as one single number. Exceptions from the
 * evaluator end here and become an error description and a false result.
 */
#include "foundation/ArithmeticFormatter.h"

#include "platform/core/Exception.h"
#include "platform/core/Log.h"

namespace wf {

namespace {

// The log gets the reason, not a megabyte of pasted text.
QString forLog(const QString& reason) {
    constexpr int limit = 200;
    return reason.size() <= limit ? reason : reason.left(limit) + QStringLiteral("...");
}

} // namespace

QString ArithmeticFormatter::stringForObjectValue(const QVariant& value) const {
    const QString decimal = separators().decimal;
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString(decimal.at(0));
    bool ok = false;
    const double number = value.toDouble(&ok);
    // QVariant also converts strings and booleans to double, so they have to be excluded by type
    // to count as no number.
    if (!ok || value.metaType() == QMetaType::fromType<QString>() || value.metaType().id() == QMetaType::Bool)
        return QString();
    return Decimal::fromDouble(number).toString(decimal.at(0));
}

bool ArithmeticFormatter::readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    if (!m_evaluatesExpressions)
        return readNumber(value, text, errorDescription);
    try {
        m_expressionEvaluator.setExpression(text);
        const std::optional<Decimal> result = m_expressionEvaluator.evaluate();
        // Empty text is no error: the answer is false, but neither the value nor the description
        // is touched.
        if (!result)
            return false;
        *value = QVariant::fromValue(*result);
        return true;
    } catch (const Exception& e) {
        // Only the log line is shortened; the caller gets the full reason.
        log::write(log::Level::Error, forLog(e.reason()));
        *errorDescription = e.reason();
        return false;
    }
}

bool ArithmeticFormatter::readNumber(QVariant* value, const QString& text, QString* errorDescription) const {
    const std::optional<Decimal> number = ArithmeticExpression::numberFromString(text, separators());
    if (!number) {
        *errorDescription = QStringLiteral("Invalid number");
        return false;
    }
    *value = QVariant::fromValue(*number);
    return true;
}

} // namespace wf
