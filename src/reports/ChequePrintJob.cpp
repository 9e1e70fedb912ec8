/*
 * Prepares ticked cheques for printing: it sorts them by entry date, asks the sheet plan which
 * ones fall on a sheet, and builds a positioned text for each text outlet of the template. Control
 * runs from sheetFields through field to fieldText, which takes amounts through a padded formatter
 * and reads other identifiers as key paths. Formatters are cached per outlet, and the amount
 * formatter is adjusted for each cheque before use. Stamping is a separate step that the caller
 * runs on the cheques it passes.
 */
#include "reports/ChequePrintJob.h"

#include "foundation/MoneyFormatter.h"
#include "foundation/PatternNumberFormatter.h"
#include "model/AccountingLibrary.h"
#include "model/ChequeTemplate.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/KeyPathReader.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportOutlet.h"
#include "model/TransactionType.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "reports/ChequeAmountNumberFormatter.h"

#include <QFontMetricsF>
#include <QLocale>
#include <algorithm>

namespace wf {

namespace {
const QString AmountKey = QStringLiteral("amount");
const QString DateKey = QStringLiteral("journalEntry.date");

// A leg without an entry gets an invalid date, which sorts before valid ones, so such legs come
// first in the run.
QDateTime entryDate(const LedgerTransaction* leg) {
    const JournalEntry* entry = leg->journalEntry();
    return entry ? entry->date() : QDateTime();
}

// Fallback text where no formatter applies: dates lose their time of day and take the locale's
// short form, Decimals print their own digits, and an invalid or null value gives a null string.
QString plainText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return QLocale().toString(value.toDateTime().date(), QLocale::ShortFormat);
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    return value.toString();
}
} // namespace

double ChequePrintJob::measuredWidth(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

// The walk from leg to account to ledger to library may stop at any link; null is carried on to
// the end, so a single check covers the whole chain.
AccountingLibrary* ChequePrintJob::libraryOf(const QList<LedgerTransaction*>& cheques) {
    const LedgerTransaction* last = cheques.isEmpty() ? nullptr : cheques.last();
    const LedgerAccount* account = last ? last->account() : nullptr;
    const Ledger* ledger = account ? account->ledger() : nullptr;
    AccountingLibrary* library = ledger ? ledger->library() : nullptr;
    if (!library)
        log::warning(QStringLiteral("One or more cheque transactions is missing a reference to the accounting "
                                    "library."));
    return library;
}

bool ChequePrintJob::isUnprintedCheque(const LedgerTransaction* leg) {
    return leg->transactionType() == TransactionType::Cheque && !leg->chequePrintDate().isValid();
}

// The template is read at once and must not be null; it and its outlets are kept as pointers and
// must outlive the job. Members initialise in declaration order, so m_cheques and m_options have
// to stay declared before m_plan, which reads them after the parameters were moved away.
ChequePrintJob::ChequePrintJob(const ChequeTemplate* chequeTemplate, QList<LedgerTransaction*> ticked, Options options,
                               TextWidth width)
    : m_template(chequeTemplate), m_cheques(std::move(ticked)), m_options(std::move(options)),
      m_width(std::move(width)),
      m_plan(chequeTemplate->chequesPerPage(), int(m_cheques.size()), m_options.partialFirstSheet,
             m_options.firstSheetCount, chequeTemplate->chequeHeight(), chequeTemplate->pageHeight()) {
    // Dates are read once, not at every comparison.
    QList<std::pair<QDateTime, LedgerTransaction*>> dated;
    dated.reserve(m_cheques.size());
    for (LedgerTransaction* c : m_cheques)
        dated.append({entryDate(c), c});
    // Stability is what keeps equal dates in the order they were ticked in the table.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < dated.size(); ++i)
        m_cheques[i] = dated[i].second;
    // Only text fields are printed; other outlet kinds on the template are dropped here once, not
    // at each sheet.
    for (const ReportOutlet* o : chequeTemplate->outlets())
        if (o->formElementType() == ReportCode::TextFieldElement)
            m_outlets.append(o);
}

QList<ChequePrintJob::Field> ChequePrintJob::sheetFields(int sheet) const {
    QList<Field> fields;
    // The plan's indices refer to the sorted m_cheques. A sheet out of range gives an empty span
    // and so no fields.
    const auto [first, last] = m_plan.chequesOnSheet(sheet);
    for (int i = first; i < last; ++i) {
        const double offset = m_plan.placement(i).yOffset;
        for (const ReportOutlet* o : m_outlets) {
            Field f = field(o, m_cheques[i]);
            // Each field is built at the first cheque's place and then shifted: in the third slot,
            // with cheques 200 high, it moves down by 400.
            f.frame.translate(0, offset);
            fields.append(std::move(f));
        }
    }
    return fields;
}

ChequePrintJob::Field ChequePrintJob::field(const ReportOutlet* outlet, const LedgerTransaction* cheque) const {
    Field f;
    f.frame = outlet->frame();
    f.identifier = outlet->identifier();
    f.font = outlet->font().value_or(QFont());
    f.text = fieldText(outlet, cheque, f.font, f.frame.width());
    return f;
}

// The reference points into the hash, so it holds only until a later call adds another outlet.
const ChequePrintJob::Formatting& ChequePrintJob::formattingFor(const ReportOutlet* outlet) const {
    auto found = m_formatting.constFind(outlet);
    if (found != m_formatting.constEnd())
        return *found;
    Formatting f;
    const ReportFormatter* description = outlet->formatter();
    f.formatter = description ? std::shared_ptr<Formatter>(description->platformFormatter()) : nullptr;
    // The amount field gets a formatter of its own that can pad and spell out, and takes over the
    // formats of the template's formatter. One that is neither of the two kinds tested leaves the
    // default formats in place.
    if (f.formatter && outlet->identifier() == AmountKey) {
        f.amount = std::make_shared<ChequeAmountNumberFormatter>();
        ChequeAmountNumberFormatter& a = *f.amount;
        if (auto* money = dynamic_cast<const MoneyFormatter*>(f.formatter.get())) {
            a.setDefaultPositiveFormat(money->defaultPositiveFormat());
            a.setDefaultNegativeFormat(money->defaultNegativeFormat());
            a.setDefaultZeroSymbol(money->defaultZeroSymbol());
        } else if (auto* number = dynamic_cast<const PatternNumberFormatter*>(f.formatter.get())) {
            a.setDefaultPositiveFormat(number->positiveFormat());
            a.setDefaultNegativeFormat(number->negativeFormat());
            a.setDefaultZeroSymbol(number->zeroSymbol());
        }
        // description is not null here, since f.formatter is set only when it exists.
        a.setSpellsOut(description->reportFormatterStyle() == ReportCode::SpelledOutStyle);
    }
    return *m_formatting.insert(outlet, std::move(f));
}

QString ChequePrintJob::fieldText(const ReportOutlet* outlet, const LedgerTransaction* cheque, const QFont& font,
                                  double fieldWidth) const {
    const QString identifier = outlet->identifier();
    const Formatting& formatting = formattingFor(outlet);

    if (identifier == AmountKey) {
        // A cheque credits its account: negated, it prints positive. Exact, never through a double sum.
        const Decimal amount = -cheque->amountValue();
        // Without a template formatter the amount prints as bare digits, unpadded.
        if (!formatting.amount)
            return amount.toString();
        // This object is shared by the cheques of the outlet and by copies of the job, although
        // the method is const. Places and width are therefore set anew for each cheque, and calls
        // that share it must not overlap.
        ChequeAmountNumberFormatter& a = *formatting.amount;
        const Currency* currency = cheque->currency();
        // No currency means two places; a negative count is raised to 0 before the unsigned cast,
        // which would otherwise make it huge.
        const unsigned places = currency ? unsigned(std::max(currency->decimalPlaces(), 0)) : 2u;
        if (a.decimalPlaces() != places)
            a.setDecimalPlaces(places);
        // Clears the width left by the previous cheque; otherwise the text measured below would
        // already contain padding.
        a.setFormatWidth(0);
        const QVariant value = QVariant::fromValue(amount);
        if (!m_options.padding.isEmpty()) {
            // Formatted twice: first bare, to measure it, then with the width found. A text of 6
            // characters 36 wide in a field of 100, with padding 5 wide, has room for 12 more and
            // is padded to 18.
            const QString text = a.stringForObjectValue(value);
            a.padToFill(m_options.padding, int(text.size()), m_width(text, font), fieldWidth,
                        m_width(m_options.padding.left(1), font));
        }
        return a.stringForObjectValue(value);
    }

    QVariant value;
    // Today's date replaces only the printed text; the order of the cheques still follows the
    // entry dates.
    if (identifier == DateKey && m_options.useTodaysDate)
        value = m_options.now;
    else
        value = KeyPathReader::valueForKeyPath(objectValue(const_cast<LedgerTransaction*>(cheque)), identifier);
    if (formatting.formatter && value.isValid() && !value.isNull()) {
        const QString text = formatting.formatter->stringForObjectValue(value);
        // Null means the formatter could not handle the value, so plain text is used; an empty but
        // non-null text is kept as the answer.
        if (!text.isNull())
            return text;
    }
    return plainText(value);
}

void ChequePrintJob::stampPrinted(const QList<LedgerTransaction*>& cheques) {
    if (cheques.isEmpty())
        return;
    // The step lives until the function returns, so the changes in the loop fall inside it. It
    // opens on the first cheque's undo manager, which is why an empty list leaves earlier.
    UndoManager::Step step(cheques.first()->undoManager(), UndoName, UndoManager::Step::Separate);
    for (LedgerTransaction* c : cheques)
        c->setChequePrinted(true);
}

} // namespace wf
