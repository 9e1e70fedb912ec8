#pragma once

#include "platform/core/FourCharCode.h"

#include <QList>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

namespace wf {

class ChequeTemplate;
class ReportOutlet;

// What a cheque field can print and how it is laid out: the field menu's items, the choice for a new field,
// where a new field and a field's pop-up mark go, and the date and amount options of a field's formatter.
namespace ChequeFields {

struct AttributeItem {
    QString keyPath;
    QString title; // as the menu shows it, indented
};
// In menu order: amount, cheque number, date, memo, payee name, payee address.
const QList<AttributeItem>& attributeItems();

struct AlignmentItem {
    QString title;
    unsigned tag;
};
// Left, Center, Right, Monospaced (all bits set).
const QList<AlignmentItem>& alignmentItems();

// The menu title without its runs of three blanks, "..." and ellipses: "   Amount..." gives "Amount".
QString placeholderStringForTitle(const QString& title);

// The identifier and placeholder of a new field: the first attribute no text field prints yet, else the
// amount with its title trimmed of blanks only.
std::pair<QString, QString> newFieldAttribute(const QSet<QString>& usedIdentifiers);

// 120 × 20, centred on the first cheque (on the page when it holds one cheque or the height is not above 0).
// A new field's size: room for its placeholder, and to be moved rather than resized.
inline constexpr QSizeF NewFieldSize{120, 20};
QRectF newFieldFrame(double pageWidth, double pageHeight, int chequesPerPage, double chequeHeight);
// The 5 × 11 pop-up mark 4 points inside the field's right edge.
QRectF popUpButtonFrame(const QRectF& field);
// The strip dragged to set the cheque height.
QRectF dividerRect(double pageWidth, double chequeHeight);

// Date options: order 1 day-month-year, 2 month-day-year, 3 year-month-day; separator 0 none, 1 "/", 2 "-",
// 3 ".".
struct DateChoice {
    int order = 1;
    int separator = 1;
    bool operator==(const DateChoice&) const = default;
};
DateChoice dateChoiceForFormat(const QString& format);
// Raises an internal inconsistency for an order other than 1 to 3.
QString datePattern(const DateChoice& choice);

// The amount styles offered, each a formatter style code with its title.
struct AmountStyle {
    FourCharCode style;
    QString title;
};
const QList<AmountStyle>& amountStyles();

inline const QString AmountKeyPath = QStringLiteral("amount");
inline const QString DateKeyPath = QStringLiteral("journalEntry.date");

// Gives an amount or date field a formatter of its own when it has none, and sets its type and format (date)
// or style (amount). Any other field is left alone.
void updateFormatterForOutlet(ReportOutlet* outlet, const QString& datePattern, FourCharCode amountStyle);

// The window's split position: between width − 400 + thickness and width − 220.
double constrainedSplitPosition(double proposed, double width, double thickness);

// "<document> — Cheque Editor: <template>", the template's name as a value.
QString windowTitle(const QString& documentDisplayName, const ChequeTemplate* chequeTemplate);

} // namespace ChequeFields

} // namespace wf
