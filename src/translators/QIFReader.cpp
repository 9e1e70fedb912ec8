#include "translators/QIFReader.h"

#include "document/AccountingDocument.h"
#include "foundation/CountText.h"
#include "platform/core/Exception.h"
#include "platform/core/HeapGrowth.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/StringsTable.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "translators/ImportText.h"

#include <QFileInfo>
#include <algorithm>
#include <array>

namespace wf {

namespace {

// The handler part of a state's name: "parseTransactionEnd:investment" calls "parseTransactionEnd:".
QString handlerPart(const QString& name) {
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.left(colon + 1);
}

} // namespace

const QHash<QString, QIFReader::HandlerMethod>& QIFReader::handlers() {
    static const QHash<QString, HandlerMethod> table = {
        {QStringLiteral("parseNextAccount:"), &QIFRecordBuilder::parseNextAccount},
        {QStringLiteral("parseAccountName:"), &QIFRecordBuilder::parseAccountName},
        {QStringLiteral("parseAccountDescription:"), &QIFRecordBuilder::parseAccountDescription},
        {QStringLiteral("parseAccountDate:"), &QIFRecordBuilder::ignoreField},
        {QStringLiteral("parseAccountBalance:"), &QIFRecordBuilder::parseAccountBalance},
        {QStringLiteral("parseAccountEnd:"), &QIFRecordBuilder::parseAccountEnd},
        {QStringLiteral("parseAccountTypeBank:"), &QIFRecordBuilder::parseAccountTypeBank},
        {QStringLiteral("parseAccountTypeCash:"), &QIFRecordBuilder::parseAccountTypeCash},
        {QStringLiteral("parseAccountTypeCCard:"), &QIFRecordBuilder::parseAccountTypeCCard},
        {QStringLiteral("parseAccountTypeCLine:"), &QIFRecordBuilder::parseAccountTypeCLine},
        {QStringLiteral("parseAccountTypeInvst:"), &QIFRecordBuilder::parseAccountTypeInvst},
        {QStringLiteral("parseAccountTypeMutual:"), &QIFRecordBuilder::parseAccountTypeInvst},
        {QStringLiteral("parseAccountTypePort:"), &QIFRecordBuilder::parseAccountTypeInvst},
        {QStringLiteral("parseAccountTypeOthA:"), &QIFRecordBuilder::parseAccountTypeOthA},
        {QStringLiteral("parseAccountTypeOthL:"), &QIFRecordBuilder::parseAccountTypeOthL},
        {QStringLiteral("parseNextCategory:"), &QIFRecordBuilder::parseNextCategory},
        {QStringLiteral("parseCategoryName:"), &QIFRecordBuilder::parseCategoryName},
        {QStringLiteral("parseCategoryDescription:"), &QIFRecordBuilder::parseCategoryDescription},
        {QStringLiteral("parseCategoryTaxRelated:"), &QIFRecordBuilder::ignoreField},
        {QStringLiteral("parseCategoryIncome:"), &QIFRecordBuilder::parseCategoryIncome},
        {QStringLiteral("parseCategoryExpense:"), &QIFRecordBuilder::parseCategoryExpense},
        {QStringLiteral("parseCategoryBudget:"), &QIFRecordBuilder::ignoreField},
        {QStringLiteral("parseCategoryTaxSchedule:"), &QIFRecordBuilder::parseCategoryTaxSchedule},
        {QStringLiteral("parseCategoryEnd:"), &QIFRecordBuilder::parseCategoryEnd},
        {QStringLiteral("parseNextSecurity:"), &QIFRecordBuilder::parseNextSecurity},
        {QStringLiteral("parseSecurityName:"), &QIFRecordBuilder::parseSecurityName},
        {QStringLiteral("parseSecuritySymbol:"), &QIFRecordBuilder::parseSecuritySymbol},
        {QStringLiteral("parseSecurityType:"), &QIFRecordBuilder::parseSecurityType},
        {QStringLiteral("parseSecurityGoal:"), &QIFRecordBuilder::ignoreField},
        {QStringLiteral("parseSecurityEnd:"), &QIFRecordBuilder::parseSecurityEnd},
        {QStringLiteral("parsePriceEntry:"), &QIFRecordBuilder::parsePriceEntry},
        {QStringLiteral("parseNextTransaction:"), &QIFRecordBuilder::parseNextTransaction},
        {QStringLiteral("parseTransactionDate:"), &QIFRecordBuilder::parseTransactionDate},
        {QStringLiteral("parseTransactionAmount:"), &QIFRecordBuilder::parseTransactionAmount},
        {QStringLiteral("parseTransactionClearedOn:"), &QIFRecordBuilder::parseTransactionClearedOn},
        {QStringLiteral("parseTransactionClearedOff:"), &QIFRecordBuilder::parseTransactionClearedOff},
        {QStringLiteral("parseTransactionNumber:"), &QIFRecordBuilder::parseTransactionNumber},
        {QStringLiteral("parseTransactionNumberATM:"), &QIFRecordBuilder::parseTransactionNumberATM},
        {QStringLiteral("parseTransactionNumberDEP:"), &QIFRecordBuilder::parseTransactionNumberDEP},
        {QStringLiteral("parseTransactionNumberEFT:"), &QIFRecordBuilder::parseTransactionNumberEFT},
        {QStringLiteral("parseTransactionNumberPRINT:"), &QIFRecordBuilder::parseTransactionNumberPRINT},
        {QStringLiteral("parseTransactionNumberTXFR:"), &QIFRecordBuilder::parseTransactionNumberTXFR},
        {QStringLiteral("parseTransactionNumberWITHD:"), &QIFRecordBuilder::parseTransactionNumberWITHD},
        {QStringLiteral("parseTransactionPayee:"), &QIFRecordBuilder::parseTransactionPayee},
        {QStringLiteral("parseTransactionMemo:"), &QIFRecordBuilder::parseTransactionMemo},
        {QStringLiteral("parseTransactionAddress:"), &QIFRecordBuilder::ignoreField},
        {QStringLiteral("parseTransactionCategory:"), &QIFRecordBuilder::parseTransactionCategory},
        {QStringLiteral("parseTransactionSplitCategory:"), &QIFRecordBuilder::parseTransactionSplitCategory},
        {QStringLiteral("parseTransactionSplitMemo:"), &QIFRecordBuilder::parseTransactionSplitMemo},
        {QStringLiteral("parseTransactionSplitAmount:"), &QIFRecordBuilder::parseTransactionSplitAmount},
        {QStringLiteral("parseTransactionEnd:"), &QIFRecordBuilder::parseTransactionEnd},
        {QStringLiteral("parseInvestmentTransactionAction:"), &QIFRecordBuilder::parseInvestmentTransactionAction},
        {QStringLiteral("parseInvestmentTransactionSecurity:"), &QIFRecordBuilder::parseInvestmentTransactionSecurity},
        {QStringLiteral("parseInvestmentTransactionPrice:"), &QIFRecordBuilder::parseInvestmentTransactionPrice},
        {QStringLiteral("parseInvestmentTransactionQuantity:"), &QIFRecordBuilder::parseInvestmentTransactionQuantity},
        {QStringLiteral("parseInvestmentTransactionCommission:"),
         &QIFRecordBuilder::parseInvestmentTransactionCommission},
        {QStringLiteral("handleBadAccountTypeToken:"), &QIFRecordBuilder::handleBadAccountTypeToken},
        {QStringLiteral("handleBadHeaderToken:"), &QIFRecordBuilder::handleBadHeaderToken},
        {QStringLiteral("handleBadSecurityToken:"), &QIFRecordBuilder::handleBadSecurityToken},
        {QStringLiteral("handleBadFieldToken:"), &QIFRecordBuilder::handleBadFieldToken},
        {QStringLiteral("handleStrayLineToken:"), &QIFRecordBuilder::handleStrayLineToken},
    };
    return table;
}

bool QIFReader::hasHandlerNamed(const QString& name) { return handlers().contains(handlerPart(name)); }

bool QIFReader::hasTokenizerNamed(const QString& name) {
    static const QStringList names = {
        QStringLiteral("nextCharacterToken"),       QStringLiteral("nextLineToken"),
        QStringLiteral("nextHeaderCharacterToken"), QStringLiteral("nextEnumeratedValueToken"),
        QStringLiteral("nextPriceEntryToken"),      QStringLiteral("nextCategoryToken"),
        QStringLiteral("reverseCharacterToken"),    QStringLiteral("nextHeaderWordToken")};
    return names.contains(name);
}

QVariantMap QIFReader::grammar() {
    static const QVariantMap loaded = [] {
        Error error;
        const QVariant plist = PropertyList::readFile(GrammarPath, &error);
        if (!plist.isValid())
            log::error(QStringLiteral("The QIF grammar could not be read: %1").arg(error.localizedDescription()));
        return plist.toMap();
    }();
    return loaded;
}

KXFiniteStateMachineDelegate::Tokenizer QIFReader::tokenizerNamed(const QString& name) {
    using Method = QString (QIFScanner::*)();
    static const QHash<QString, Method> table = {
        {QStringLiteral("nextCharacterToken"), &QIFScanner::nextCharacterToken},
        {QStringLiteral("nextLineToken"), &QIFScanner::nextLineToken},
        {QStringLiteral("nextHeaderCharacterToken"), &QIFScanner::nextHeaderCharacterToken},
        {QStringLiteral("nextEnumeratedValueToken"), &QIFScanner::nextEnumeratedValueToken},
        {QStringLiteral("nextPriceEntryToken"), &QIFScanner::nextPriceEntryToken},
        {QStringLiteral("nextCategoryToken"), &QIFScanner::nextLineToken},
        {QStringLiteral("reverseCharacterToken"), &QIFScanner::reverseCharacterToken},
    };
    // A header's word is remembered: the list it opens gives the type of an account its records must make.
    if (name == QLatin1String("nextHeaderWordToken"))
        return [this] {
            QString word = m_scanner.nextEnumeratedValueToken();
            m_builder.setListHeader(word);
            return word;
        };
    const Method method = table.value(name);
    if (!method)
        return {};
    return [this, method] { return (m_scanner.*method)(); };
}

KXFiniteStateMachineDelegate::Handler QIFReader::handlerNamed(const QString& name) {
    const QString part = handlerPart(name);
    const HandlerMethod method = handlers().value(part);
    if (!method)
        return {};
    const bool isField =
        (part.startsWith(QLatin1String("parseAccount")) || part.startsWith(QLatin1String("parseCategory")) ||
         part.startsWith(QLatin1String("parseTransaction")) ||
         part.startsWith(QLatin1String("parseInvestmentTransaction"))) &&
        !part.endsWith(QLatin1String("End:"));
    if (!isField)
        return [this, method](const QString& token) { (m_builder.*method)(token); };
    // A record's object is made by the first field that has something to keep: a field kept as it stands
    // opens it when it holds text (or, read by no tokenizer, is a word of the grammar's own); a value that must
    // be read first (an amount, a date) opens it once read; flags, ignored fields and words acting on a leg
    // made before open nothing. So a record of empty, rejected or flag fields makes no object at all.
    static const std::array opensWhenRead = {
        &QIFRecordBuilder::parseTransactionDate,
        &QIFRecordBuilder::parseTransactionAmount,
        &QIFRecordBuilder::parseTransactionSplitCategory,
        &QIFRecordBuilder::parseTransactionSplitAmount,
        &QIFRecordBuilder::parseInvestmentTransactionPrice,
        &QIFRecordBuilder::parseInvestmentTransactionCommission,
        &QIFRecordBuilder::parseInvestmentTransactionQuantity,
        &QIFRecordBuilder::parseAccountBalance,
        &QIFRecordBuilder::parseTransactionClearedOn,
        &QIFRecordBuilder::parseTransactionClearedOff,
        &QIFRecordBuilder::ignoreField,
        &QIFRecordBuilder::parseInvestmentTransactionAction,
    };
    const bool opensWithText = std::find(opensWhenRead.begin(), opensWhenRead.end(), method) == opensWhenRead.end();
    return [this, method, opensWithText](const QString& token) {
        m_builder.beginField(token, opensWithText);
        (m_builder.*method)(token);
    };
}

QIFReader::QIFReader() : m_parser(grammar()) { m_parser.setDelegate(this); }

QIFReader::~QIFReader() = default;

// ---- Input

void QIFReader::setImportFiles(const QStringList& paths) {
    if (m_hasInput)
        Exception::raise(ExceptionName::InternalInconsistency, QStringLiteral("Illegal attempt to reset QIFReader"));
    Translator::setImportFiles(paths);
    ImportText::Result input;
    {
        // The file's bytes and their text, made ready on an idle core as they are read.
        HeapGrowth heap;
        qint64 bytes = 0;
        for (const QString& path : paths)
            bytes += std::max<qint64>(QFileInfo(path).size(), 0);
        heap.prepare(size_t(std::min<qint64>(bytes, ImportText::MaxBytesPerRead)) * 3);
        input = ImportText::readFiles(paths);
    }
    setInputString(input.text);
    if (!input.ok()) {
        // The read must fail, not succeed with nothing: one unit of work makes the read task ask for it.
        m_inputError = input.error;
        setProgressRange({0, 1});
    }
}
void QIFReader::setInputString(const QString& text) {
    m_hasInput = true;
    m_scanner.setText(text);
    setProgressRange({0, uint32_t(text.size())});
}

// ---- Driving

void QIFReader::reserveForRecords() {
    m_reserved = true;
    ObjectContext* context = document() ? document()->managedObjectContext() : nullptr;
    if (!context)
        return;
    // Each record ends with a line "^" and makes at most an entry and a few legs; a split of more lines only
    // grows the lists as before. The heap is readied first, so that the lists reserved here sit in memory made
    // ready too.
    // Counted over the characters themselves, which the compiler does many at a time.
    const QString& text = m_scanner.text();
    const char16_t* characters = reinterpret_cast<const char16_t*>(text.constData());
    const size_t records = size_t(std::count(characters, characters + text.size(), u'^'));
    // About what a record of an entry and its legs comes to in memory, strings and lists included.
    constexpr size_t BytesPerRecord = 1024;
    prepareHeapForRead(records * BytesPerRecord);
    constexpr size_t ObjectsPerRecord = 4;
    context->reserveInsertions(records * ObjectsPerRecord);
}

Object* QIFReader::internaliseNext() {
    if (!m_inputError.isEmpty())
        Exception::raise(ExceptionName::Generic, m_inputError);
    if (!m_reserved)
        reserveForRecords();
    const uint32_t length = uint32_t(m_scanner.text().size());
    const uint32_t start = m_scanner.location();
    // The machine's advance, bounded: a grammar that goes round without reading must not hang the read.
    uint32_t lastLocation = start;
    int idle = 0;
    const ObjectContext* context = document() ? document()->managedObjectContext() : nullptr;
    while (FiniteState* state = m_parser.currentState()) {
        const bool milestone = state->milestone;
        const QString token = m_parser.nextToken();
        if (context && m_scanner.location() != lastLocation)
            prefetchLineAhead(*context);
        m_parser.advanceWithToken(token);
        if (m_scanner.location() != lastLocation) {
            lastLocation = m_scanner.location();
            idle = 0;
        } else if (++idle > 64) {
            if (m_scanner.atEnd())
                break;
            failAtLine(QStringLiteral("The QIF reader made no progress"));
        }
        if (milestone)
            break;
    }
    if (m_parser.isTerminal() && !m_scanner.atEnd()) {
        // Whatever is left are line ends and blanks only: done.
        if (!m_scanner.restIsBlank())
            failAtLine(QStringLiteral("The QIF file holds text that cannot be read"));
        m_scanner.skipToEnd();
    }
    if (m_scanner.location() == start && !m_scanner.atEnd())
        failAtLine(QStringLiteral("The QIF reader made no progress"));
    if (m_parser.isTerminal()) {
        m_scanner.skipToEnd();
        // Garbage is no empty file: text of which no record could be read fails the read with the first reason. A
        // record left out for its amount was read, and is told.
        if (m_builder.recordsRead() == 0 && leftOutRecords().count() == 0 && m_problems.count() > 0)
            Exception::raise(ExceptionName::Generic, QStringLiteral("The file holds no QIF record that can be read. %1")
                                                         .arg(m_problems.messages().value(0)));
    }
    setProgressRange({m_scanner.location(), length});
    return dynamic_cast<Object*>(m_builder.currentObject());
}

// A line starts here after a line end: when it is a field whose text a record keeps as it stands, the text's
// place in the string values is asked for while this line's own handler runs.
void QIFReader::prefetchLineAhead(const ObjectContext& context) const {
    const QString& text = m_scanner.text();
    const qsizetype at = m_scanner.location();
    if (at == 0 || at + 1 >= text.size() || text[at - 1] != QLatin1Char('\n'))
        return;
    switch (text[at].unicode()) {
    case u'P':
    case u'M':
    case u'N':
    case u'E':
        break;
    default:
        return;
    }
    const QChar* begin = text.constData() + at + 1;
    const QChar* end = begin;
    const QChar* last = text.constData() + text.size();
    while (end != last && *end != QLatin1Char('\n') && *end != QLatin1Char('\r'))
        ++end;
    if (end != begin)
        context.prefetchText(QStringView(begin, end));
}

void QIFReader::failAtLine(const QString& what) const {
    Exception::raise(ExceptionName::Generic, QStringLiteral("%1 at line %2.").arg(what).arg(m_scanner.reportedLine()));
}

void QIFReader::readDidTerminate(KXTimerTask&) {
    m_builder.discardUnfinishedRecords();
    for (const QString& note : importNotes())
        log::warning(note);
    if (badRecordCount() > KeptMessages)
        log::warning(
            QStringLiteral("%1 more fields of the QIF file could not be read.").arg(badRecordCount() - KeptMessages));
}

QStringList QIFReader::importNotes() const {
    QStringList notes;
    if (skippedEmptyRecords() > 0)
        notes << countText(skippedEmptyRecords(),
                           localizedString(QStringLiteral("%1 record was skipped: none of its fields held anything "
                                                          "to import.")),
                           localizedString(QStringLiteral("%1 records were skipped: none of their fields held "
                                                          "anything to import.")));
    if (skippedMarkedRecords() > 0)
        notes << countText(skippedMarkedRecords(),
                           localizedString(QStringLiteral("%1 record was skipped: it held only a date or a cleared "
                                                          "mark, nothing to post.")),
                           localizedString(QStringLiteral("%1 records were skipped: they held only a date or a "
                                                          "cleared mark, nothing to post.")));
    return notes + Translator::importNotes();
}

} // namespace wf
