#pragma once

#include "reports/ChequeSheetPlan.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

namespace wf {

class AccountingLibrary;
class ChequeAmountNumberFormatter;
class Formatter;
class ChequeTemplate;
class LedgerTransaction;
class ReportOutlet;

// What the print-cheques sheet prints, without the sheet: which cheques, in what order, where each field of
// each lands on which sheet, its text, and the stamping of a printed run. Field texts are made only for the
// sheets asked for, so paging through 10,000 cheques builds one sheet at a time.
class ChequePrintJob {
public:
    // The user default holding the text that pads printed amounts.
    static inline const QString PaddingDefaultKey = QStringLiteral("ChequeAmountPaddingCharacter");
    static inline const QString DefaultPadding = QStringLiteral("*");
    static inline const QString UndoName = QStringLiteral("Print Cheques");

    struct Options {
        bool partialFirstSheet = false;
        int firstSheetCount = 0;
        bool useTodaysDate = false;
        QDateTime now;
        // Empty: amounts are not padded.
        QString padding = DefaultPadding;
    };

    struct Field {
        QRectF frame; // on its sheet, from the top-left corner of the paper
        QString text;
        QString identifier;
        QFont font;
    };

    // Width of a text in a font; the default measures with QFontMetricsF.
    using TextWidth = std::function<double(const QString&, const QFont&)>;
    static double measuredWidth(const QString& text, const QFont& font);

    // The library of the last cheque's account; null, with a warning, when it has none (no sheet is shown).
    static AccountingLibrary* libraryOf(const QList<LedgerTransaction*>& cheques);
    // Cheque legs not printed yet, as the register collects them.
    static bool isUnprintedCheque(const LedgerTransaction* leg);

    ChequePrintJob(const ChequeTemplate* chequeTemplate, QList<LedgerTransaction*> ticked, Options options,
                   TextWidth width = &measuredWidth);

    // Oldest entry first; equal dates keep the table's order.
    const QList<LedgerTransaction*>& cheques() const { return m_cheques; }
    const ChequeSheetPlan& plan() const { return m_plan; }
    const Options& options() const { return m_options; }
    // The fields of one sheet (from 0), every cheque on it moved down to its place.
    QList<Field> sheetFields(int sheet) const;
    // One field of one cheque, at its place on the first cheque.
    Field field(const ReportOutlet* outlet, const LedgerTransaction* cheque) const;
    QString fieldText(const ReportOutlet* outlet, const LedgerTransaction* cheque, const QFont& font,
                      double fieldWidth) const;

    // Stamps every cheque with now as its print date, as one undo step "Print Cheques".
    static void stampPrinted(const QList<LedgerTransaction*>& cheques);

private:
    // Made once an outlet, not for every cheque: formatters are costly to build. Shared by copies of the job.
    struct Formatting {
        std::shared_ptr<Formatter> formatter;
        std::shared_ptr<ChequeAmountNumberFormatter> amount;
    };
    const Formatting& formattingFor(const ReportOutlet* outlet) const;

    const ChequeTemplate* m_template;
    mutable QHash<const ReportOutlet*, Formatting> m_formatting;
    QList<LedgerTransaction*> m_cheques;
    QList<const ReportOutlet*> m_outlets;
    Options m_options;
    TextWidth m_width;
    ChequeSheetPlan m_plan;
};

} // namespace wf
