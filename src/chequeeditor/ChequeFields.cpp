#include "chequeeditor/ChequeFields.h"

#include "model/ChequeTemplate.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportOutlet.h"
#include "platform/core/Exception.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <cmath>

namespace wf::ChequeFields {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ChequeEditor", text); }
} // namespace

const QList<AttributeItem>& attributeItems() {
    static const QList<AttributeItem> items = {
        {AmountKeyPath, tr("   Amount...")},
        {QStringLiteral("chequeNumber"), tr("   Cheque Number")},
        {DateKeyPath, tr("   Date...")},
        {QStringLiteral("memo"), tr("   Memo")},
        {QStringLiteral("name"), tr("   Payee Name")},
        {QStringLiteral("chequeAddressLines"), tr("   Payee Address")},
    };
    return items;
}

const QList<AlignmentItem>& alignmentItems() {
    static const QList<AlignmentItem> items = {
        {tr("   Left"), 0}, {tr("   Center"), 2}, {tr("   Right"), 1}, {tr("   Monospaced"), FormMonospacedAlignment}};
    return items;
}

const QList<AmountStyle>& amountStyles() {
    static const QList<AmountStyle> styles = {{ReportCode::MoneyStyle, tr("Figures (1,234.56)")},
                                              {ReportCode::SpelledOutStyle, tr("Words (one thousand ... and 56/100)")}};
    return styles;
}

QString placeholderStringForTitle(const QString& title) {
    QString text = title;
    text.remove(QStringLiteral("   "));
    text.remove(QStringLiteral("..."));
    text.remove(QChar(0x2026));
    return text;
}

std::pair<QString, QString> newFieldAttribute(const QSet<QString>& usedIdentifiers) {
    for (const AttributeItem& item : attributeItems()) {
        if (!usedIdentifiers.contains(item.keyPath))
            return {item.keyPath, placeholderStringForTitle(item.title)};
    }
    const AttributeItem& first = attributeItems().first();
    return {first.keyPath, first.title.trimmed()};
}

QRectF newFieldFrame(double pageWidth, double pageHeight, int chequesPerPage, double chequeHeight) {
    const double h = chequesPerPage > 1 && chequeHeight > 0 ? chequeHeight : pageHeight;
    auto whole = [](double v) { return std::isfinite(v) ? std::trunc(v) : 0.0; };
    return QRectF(whole(pageWidth - 120) * 0.5, whole(h - 20) * 0.5, 120, 20);
}

QRectF popUpButtonFrame(const QRectF& field) {
    const double centred = (field.height() - 11) / 2;
    const double top = centred >= 4 ? field.y() + 4 : field.y() + centred;
    return QRectF(field.x() + field.width() - 9, top, 5, 11);
}

QRectF dividerRect(double pageWidth, double chequeHeight) { return QRectF(0, chequeHeight, pageWidth, 3); }

DateChoice dateChoiceForFormat(const QString& format) {
    DateChoice choice;
    if (format.isEmpty())
        return choice;
    choice.order = format.startsWith(QLatin1Char('y')) ? 3 : format.startsWith(QLatin1Char('M')) ? 2 : 1;
    choice.separator = format.contains(QLatin1Char('/'))   ? 1
                       : format.contains(QLatin1Char('.')) ? 3
                       : format.contains(QLatin1Char('-')) ? 2
                                                           : 0;
    return choice;
}

QString datePattern(const DateChoice& choice) {
    static const QStringList separators = {QString(), QStringLiteral("/"), QStringLiteral("-"), QStringLiteral(".")};
    const QString separator = choice.separator >= 0 && choice.separator < 4 ? separators[choice.separator] : QString();
    QStringList parts;
    switch (choice.order) {
    case 1:
        parts = {QStringLiteral("dd"), QStringLiteral("MM"), QStringLiteral("yyyy")};
        break;
    case 2:
        parts = {QStringLiteral("MM"), QStringLiteral("dd"), QStringLiteral("yyyy")};
        break;
    case 3:
        parts = {QStringLiteral("yyyy"), QStringLiteral("MM"), QStringLiteral("dd")};
        break;
    default:
        Exception::raise(ExceptionName::InternalInconsistency, QStringLiteral("Undefined date order selection."));
    }
    return parts.join(separator);
}

void updateFormatterForOutlet(ReportOutlet* outlet, const QString& pattern, FourCharCode amountStyle) {
    if (!outlet)
        return;
    const QString identifier = outlet->identifier();
    const bool date = identifier == DateKeyPath;
    if (!date && identifier != AmountKeyPath)
        return;
    ReportFormatter* formatter = outlet->formatter();
    if (!formatter) {
        formatter = outlet->managedObjectContext()->insert<ReportFormatter>(ReportFormatter::EntityName);
        outlet->setFormatter(formatter);
    }
    if (date) {
        formatter->setType(ReportCode::DateFormatter);
        formatter->setFormat(pattern);
    } else {
        formatter->setType(ReportCode::NumberFormatter);
        formatter->setReportFormatterStyle(amountStyle);
    }
}

double constrainedSplitPosition(double proposed, double width, double thickness) {
    const double low = width - 400 + thickness;
    if (!(proposed >= low))
        return low;
    return std::min(proposed, width - 220);
}

QString windowTitle(const QString& documentDisplayName, const ChequeTemplate* chequeTemplate) {
    const QString name = chequeTemplate && !chequeTemplate->name().isEmpty() ? chequeTemplate->name() : tr("untitled");
    // Arguments filled in one pass, so a name holding "%1" stays as typed.
    return tr("%1 %2 Cheque Editor: %3").arg(documentDisplayName, QString(QChar(0x2014)), name);
}

} // namespace wf::ChequeFields
