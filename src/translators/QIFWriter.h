#pragma once

#include "translators/Translator.h"

#include <QHash>
#include <QString>
#include <memory>

namespace wf {

class CalendarDateFormatterEngine;
class LedgerAccount;
class LedgerTransaction;

// Writes QIF: accounts, categories and the legs of one account per transactions segment. A segment is
// {"name": one of the three segment names, "objects": the objects}. Every line ends with "\n"; line ends
// inside a value are written as blanks, so no value can begin a line of its own.
class QIFWriter : public Translator {
public:
    static inline const QString AccountsSegment = QStringLiteral("QIFAccountsSegment");
    static inline const QString CategoriesSegment = QStringLiteral("QIFCategoriesSegment");
    static inline const QString TransactionsSegment = QStringLiteral("QIFTransactionsSegment");
    static inline const QString SegmentNameKey = QStringLiteral("name");
    static inline const QString SegmentObjectsKey = QStringLiteral("objects");
    static inline const QString CompatibilityModeKey = QStringLiteral("QIFWriterCompatibilityMode");

    QIFWriter();
    ~QIFWriter() override;

    QString className() const override { return QStringLiteral("QIFWriter"); }

    static QVariantMap segment(const QString& name, const QList<Object*>& objects);

    uint32_t numberOfObjectsForSegment(const QVariant& segment) override;
    // Sorted once per segment and write.
    QVariantList objectsForSegment(const QVariant& segment) override;
    void willExternaliseObjects(const QVariantList& objects, const QVariant& segment) override;
    void externaliseObject(const QVariant& object, const QVariant& segment) override;

    QString representationForObject(Object* object, const QString& segmentName);
    static QString qifTypeForAccount(const LedgerAccount* account);
    static QString strictAccountNameForName(const QString& name);
    // Type rank, then name, case-sensitively.
    static bool accountPrecedes(const LedgerAccount* a, const LedgerAccount* b);
    bool strictMode() const;

private:
    QString accountRecord(const LedgerAccount* account, bool strict) const;
    QString categoryRecord(const LedgerAccount* account) const;
    QString transactionRecord(LedgerTransaction* leg, bool strict);
    QString accountText(const LedgerAccount* account, bool strict) const;
    QString amountText(const Decimal& amount, int decimalPlaces);

    struct Sorted {
        QVariantList source; // keeps the list's data, and so the key, alive
        QVariantList sorted;
    };
    QHash<const void*, Sorted> m_sorted;
    std::unique_ptr<CalendarDateFormatterEngine> m_dateFormatter;
    int m_formatterPlaces = -1;
};

} // namespace wf
