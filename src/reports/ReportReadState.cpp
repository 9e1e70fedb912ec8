/*
 * Holds what the reading of one report template shares: it creates objects in the template's
 * context, remembers them, and turns the text of XML nodes into numbers, lengths and colours. The
 * numeric readers take text that has already been put together by text(), which also fills in
 * report parameters. A value that cannot be accepted goes through fail(), which throws a Failure;
 * whoever catches it can call rollBack() to delete what was made up to then.
 */
#include "reports/ReportReadState.h"

#include "foundation/ColourFormatter.h"
#include "model/ReportParameter.h"
#include "model/ReportTemplate.h"
#include "platform/core/Log.h"
#include "platform/store/ObjectContext.h"
#include "reports/ReportTemplateError.h"

#include <QColor>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace wf {

ReportReadState::ReportReadState(ReportTemplate* reportTemplate, QString sourceName)
    : m_template(reportTemplate), m_context(reportTemplate->managedObjectContext()),
      m_sourceName(std::move(sourceName)) {}

ManagedObject* ReportReadState::insert(const QString& entityName) {
    ManagedObject* object = m_context->insert(entityName);
    m_made.append(object);
    return object;
}

// The object stays listed in m_made. The isDeleted() check is what lets rollBack() pass over it
// later without deleting it twice.
void ReportReadState::discard(ManagedObject* object) {
    if (object && !object->isDeleted())
        m_context->deleteObject(object);
}

void ReportReadState::rollBack() {
    // Newest first, so that owners go after what cascades from them has been seen to.
    for (qsizetype i = m_made.size() - 1; i >= 0; --i)
        discard(m_made.at(i));
    m_made.clear();
}

void ReportReadState::fail(const ReportXmlNode* node, const QString& reason) const {
    throw Failure{ReportTemplateError::make(m_sourceName, node ? node->line : 0, node ? node->column : 0, reason)};
}

QString ReportReadState::text(const ReportXmlNode* node) const {
    QStringList pieces;
    for (const auto& child : node->children) {
        if (!child->isElement()) {
            pieces.append(child->text);
            continue;
        }
        if (child->name != QLatin1String("macro"))
            continue;
        // The macro's name is read by this same rule, so a macro inside the name is filled in
        // first. A name without a parameter adds no piece, and elements other than macros are
        // ignored with their contents.
        const QString name = text(child.get());
        const ReportParameter* parameter = name.isNull() ? nullptr : m_template->parameterForKey(name);
        if (!parameter)
            continue;
        const QVariant value = parameter->objectValue();
        if (value.metaType() == QMetaType::fromType<QDateTime>())
            pieces.append(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        else if (value.isValid())
            pieces.append(value.toString());
    }
    if (pieces.isEmpty())
        return {};
    return pieces.join(QLatin1Char(' '));
}

int ReportReadState::integer(const ReportXmlNode* node, const QString& text) const {
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = leading.match(text);
    if (!m.hasMatch())
        return 0;
    // Digits beyond 64 bits clear ok, and 3000000000 converts but exceeds 32 bits; both are
    // refused. Text after the digits is ignored, so "12abc" gives 12, while "abc" gave 0 above.
    bool ok = false;
    const qlonglong value = m.captured(1).toLongLong(&ok);
    if (!ok || value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        fail(node, QStringLiteral("the integer \"%1\" does not fit 32 bits").arg(text.trimmed()));
    return int(value);
}

float ReportReadState::floatValue(const ReportXmlNode* node, const QString& text) const {
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = leading.match(text);
    if (!m.hasMatch()) {
        const QString lower = text.trimmed().toLower();
        if (lower.contains(QLatin1String("nan")) || lower.contains(QLatin1String("inf")))
            fail(node, QStringLiteral("\"%1\" is not a finite number").arg(text.trimmed()));
        return 0.0f;
    }
    const double value = m.captured(1).toDouble();
    // The range is checked as a double, before narrowing: "1e39" is a fine double but too large
    // for a float.
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        fail(node, QStringLiteral("the number \"%1\" is out of range").arg(text.trimmed()));
    return float(value);
}

float ReportReadState::length(const ReportXmlNode* node) const {
    const double value = floatValue(node, text(node));
    const QString units = node->attribute(QStringLiteral("units"));
    double points = value;
    if (units == QLatin1String("in"))
        points = value * 72.0;
    else if (units == QLatin1String("cm"))
        points = value * 72.0 * 0.3937;
    // The limits apply to the converted points, not the written number: 2 cm gives about 56.7
    // points and passes, 150 in gives 10,800 and is refused.
    if (!std::isfinite(points) || points < 0 || points > 10000)
        fail(node, QStringLiteral("the length %1 points is outside 0 to 10,000").arg(points));
    return float(points);
}

QColor ReportReadState::colour(const ReportXmlNode* node) const {
    const QString t = text(node);
    QVariant value;
    QString description;
    // Unlike the numbers, a colour that does not read does not stop the reading.
    if (!ColourFormatter().getObjectValue(&value, t.trimmed(), &description)) {
        log::warning(
            QStringLiteral("The colour \"%1\" of report template %2 (line %3) does not read; it is left empty.")
                .arg(t, m_sourceName)
                .arg(node->line));
        return {};
    }
    return value.value<QColor>();
}

} // namespace wf
