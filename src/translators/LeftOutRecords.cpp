#include "translators/LeftOutRecords.h"

#include "foundation/CountText.h"
#include "platform/core/StringsTable.h"

namespace wf {

namespace {

// Every decimal of at most 15 significant digits comes back from a double as it was.
constexpr uint64_t ExactDigitsBound = 1000000000000000;

} // namespace

QString LeftOutRecords::amountProblem(const Decimal& amount) {
    if (amount.isNaN())
        return notANumberProblem();
    // Most amounts read have few digits and no power of ten beyond them: nothing more to ask.
    if (amount.mantissa() < ExactDigitsBound && amount.exponent() <= 0)
        return {};
    static const Decimal wholeBound(ExactDigitsBound, 0, false);
    if (amount.abs() >= wholeBound || Decimal::fromDouble(amount.toDouble()) != amount)
        return tooManyDigitsProblem();
    return {};
}

QString LeftOutRecords::notANumberProblem() { return localizedString(QStringLiteral("is not a number")); }

QString LeftOutRecords::tooManyDigitsProblem() {
    return localizedString(QStringLiteral("has more digits than the books can keep"));
}

QString LeftOutRecords::note(const QString& where, const QString& field, const QString& value, const QString& problem) {
    return localizedString(QStringLiteral("%1 was left out: its %2 \"%3\" %4.")).arg(where, field, value, problem);
}

void LeftOutRecords::add(const QString& note) {
    if (m_count++ < KeptNotes)
        m_notes << note;
}

void LeftOutRecords::clear() {
    m_notes.clear();
    m_count = 0;
}

QStringList LeftOutRecords::notes() const {
    QStringList notes = m_notes;
    if (m_count > KeptNotes)
        notes << countText(m_count - KeptNotes,
                           localizedString(QStringLiteral("%1 more record was left out for its amount or date.")),
                           localizedString(QStringLiteral("%1 more records were left out for their amounts or "
                                                          "dates.")));
    return notes;
}

} // namespace wf
