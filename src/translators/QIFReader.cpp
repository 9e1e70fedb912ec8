#include "translators/QIFReader.h"

#include "document/AccountingDocument.h"
#include "foundation/CountText.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/InvestmentTransaction.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "model/TransactionType.h"
#include "platform/core/Exception.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "translators/ImportText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace wf {

namespace {

bool isLineEnd(QChar c) {
    const char16_t u = c.unicode();
    // Most characters read are printable ASCII, which no line end is.
    if (u > u'\r' && u < 0x0085)
        return false;
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// A token of one character: those of ASCII are made once and shared, since every field begins with one.
QString characterToken(QChar c) {
    static const std::array<QString, 128> ascii = [] {
        std::array<QString, 128> made;
        for (char16_t u = 0; u < 128; ++u)
            made[u] = QString(QChar(u));
        return made;
    }();
    return c.unicode() < 128 ? ascii[c.unicode()] : QString(c);
}

// The reader's current object as a class of the model. An object of exactly that class, as nearly every one
// is, needs no walk of the class hierarchy, which each field of each record would otherwise make.
template <class T> T* modelObjectAs(ManagedObject* object) {
    if (!object)
        return nullptr;
    if (typeid(*object) == typeid(T))
        return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}

// The handler part of a state's name: "parseTransactionEnd:investment" calls "parseTransactionEnd:".
QString handlerPart(const QString& name) {
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.left(colon + 1);
}

} // namespace

const QHash<QString, QIFReader::HandlerMethod>& QIFReader::handlers() {
    static const QHash<QString, HandlerMethod> table = {
        {QStringLiteral("parseNextAccount:"), &QIFReader::parseNextAccount},
        {QStringLiteral("parseAccountName:"), &QIFReader::parseAccountName},
        {QStringLiteral("parseAccountDescription:"), &QIFReader::parseAccountDescription},
        {QStringLiteral("parseAccountDate:"), &QIFReader::ignoreField},
        {QStringLiteral("parseAccountBalance:"), &QIFReader::parseAccountBalance},
        {QStringLiteral("parseAccountEnd:"), &QIFReader::parseAccountEnd},
        {QStringLiteral("parseAccountTypeBank:"), &QIFReader::parseAccountTypeBank},
        {QStringLiteral("parseAccountTypeCash:"), &QIFReader::parseAccountTypeCash},
        {QStringLiteral("parseAccountTypeCCard:"), &QIFReader::parseAccountTypeCCard},
        {QStringLiteral("parseAccountTypeCLine:"), &QIFReader::parseAccountTypeCLine},
        {QStringLiteral("parseAccountTypeInvst:"), &QIFReader::parseAccountTypeInvst},
        {QStringLiteral("parseAccountTypeMutual:"), &QIFReader::parseAccountTypeInvst},
        {QStringLiteral("parseAccountTypePort:"), &QIFReader::parseAccountTypeInvst},
        {QStringLiteral("parseAccountTypeOthA:"), &QIFReader::parseAccountTypeOthA},
        {QStringLiteral("parseAccountTypeOthL:"), &QIFReader::parseAccountTypeOthL},
        {QStringLiteral("parseNextCategory:"), &QIFReader::parseNextCategory},
        {QStringLiteral("parseCategoryName:"), &QIFReader::parseCategoryName},
        {QStringLiteral("parseCategoryDescription:"), &QIFReader::parseCategoryDescription},
        {QStringLiteral("parseCategoryTaxRelated:"), &QIFReader::ignoreField},
        {QStringLiteral("parseCategoryIncome:"), &QIFReader::parseCategoryIncome},
        {QStringLiteral("parseCategoryExpense:"), &QIFReader::parseCategoryExpense},
        {QStringLiteral("parseCategoryBudget:"), &QIFReader::ignoreField},
        {QStringLiteral("parseCategoryTaxSchedule:"), &QIFReader::parseCategoryTaxSchedule},
        {QStringLiteral("parseCategoryEnd:"), &QIFReader::parseCategoryEnd},
        {QStringLiteral("parseNextSecurity:"), &QIFReader::parseNextSecurity},
        {QStringLiteral("parseSecurityName:"), &QIFReader::parseSecurityName},
        {QStringLiteral("parseSecuritySymbol:"), &QIFReader::parseSecuritySymbol},
        {QStringLiteral("parseSecurityType:"), &QIFReader::parseSecurityType},
        {QStringLiteral("parseSecurityGoal:"), &QIFReader::ignoreField},
        {QStringLiteral("parseSecurityEnd:"), &QIFReader::parseSecurityEnd},
        {QStringLiteral("parsePriceEntry:"), &QIFReader::parsePriceEntry},
        {QStringLiteral("parseNextTransaction:"), &QIFReader::parseNextTransaction},
        {QStringLiteral("parseTransactionDate:"), &QIFReader::parseTransactionDate},
        {QStringLiteral("parseTransactionAmount:"), &QIFReader::parseTransactionAmount},
        {QStringLiteral("parseTransactionClearedOn:"), &QIFReader::parseTransactionClearedOn},
        {QStringLiteral("parseTransactionClearedOff:"), &QIFReader::parseTransactionClearedOff},
        {QStringLiteral("parseTransactionNumber:"), &QIFReader::parseTransactionNumber},
        {QStringLiteral("parseTransactionNumberATM:"), &QIFReader::parseTransactionNumberATM},
        {QStringLiteral("parseTransactionNumberDEP:"), &QIFReader::parseTransactionNumberDEP},
        {QStringLiteral("parseTransactionNumberEFT:"), &QIFReader::parseTransactionNumberEFT},
        {QStringLiteral("parseTransactionNumberPRINT:"), &QIFReader::parseTransactionNumberPRINT},
        {QStringLiteral("parseTransactionNumberTXFR:"), &QIFReader::parseTransactionNumberTXFR},
        {QStringLiteral("parseTransactionNumberWITHD:"), &QIFReader::parseTransactionNumberWITHD},
        {QStringLiteral("parseTransactionPayee:"), &QIFReader::parseTransactionPayee},
        {QStringLiteral("parseTransactionMemo:"), &QIFReader::parseTransactionMemo},
        {QStringLiteral("parseTransactionAddress:"), &QIFReader::ignoreField},
        {QStringLiteral("parseTransactionCategory:"), &QIFReader::parseTransactionCategory},
        {QStringLiteral("parseTransactionSplitCategory:"), &QIFReader::parseTransactionSplitCategory},
        {QStringLiteral("parseTransactionSplitMemo:"), &QIFReader::parseTransactionSplitMemo},
        {QStringLiteral("parseTransactionSplitAmount:"), &QIFReader::parseTransactionSplitAmount},
        {QStringLiteral("parseTransactionEnd:"), &QIFReader::parseTransactionEnd},
        {QStringLiteral("parseInvestmentTransactionAction:"), &QIFReader::parseInvestmentTransactionAction},
        {QStringLiteral("parseInvestmentTransactionSecurity:"), &QIFReader::parseInvestmentTransactionSecurity},
        {QStringLiteral("parseInvestmentTransactionPrice:"), &QIFReader::parseInvestmentTransactionPrice},
        {QStringLiteral("parseInvestmentTransactionQuantity:"), &QIFReader::parseInvestmentTransactionQuantity},
        {QStringLiteral("parseInvestmentTransactionCommission:"), &QIFReader::parseInvestmentTransactionCommission},
        {QStringLiteral("handleBadAccountTypeToken:"), &QIFReader::handleBadAccountTypeToken},
        {QStringLiteral("handleBadHeaderToken:"), &QIFReader::handleBadHeaderToken},
        {QStringLiteral("handleBadSecurityToken:"), &QIFReader::handleBadSecurityToken},
        {QStringLiteral("handleBadFieldToken:"), &QIFReader::handleBadFieldToken},
        {QStringLiteral("handleStrayLineToken:"), &QIFReader::handleStrayLineToken},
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
    using Method = QString (QIFReader::*)();
    static const QHash<QString, Method> table = {
        {QStringLiteral("nextCharacterToken"), &QIFReader::nextCharacterToken},
        {QStringLiteral("nextLineToken"), &QIFReader::nextLineToken},
        {QStringLiteral("nextHeaderCharacterToken"), &QIFReader::nextHeaderCharacterToken},
        {QStringLiteral("nextEnumeratedValueToken"), &QIFReader::nextEnumeratedValueToken},
        {QStringLiteral("nextPriceEntryToken"), &QIFReader::nextPriceEntryToken},
        {QStringLiteral("nextCategoryToken"), &QIFReader::nextCategoryToken},
        {QStringLiteral("reverseCharacterToken"), &QIFReader::reverseCharacterToken},
        {QStringLiteral("nextHeaderWordToken"), &QIFReader::nextHeaderWordToken},
    };
    const Method method = table.value(name);
    if (!method)
        return {};
    return [this, method] { return (this->*method)(); };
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
        return [this, method](const QString& token) { (this->*method)(token); };
    // A record's object is made by the first field that has something to keep: a field kept as it stands
    // opens it when it holds text (or, read by no tokenizer, is a word of the grammar's own); a value that must
    // be read first (an amount, a date) opens it once read; flags, ignored fields and words acting on a leg
    // made before open nothing. So a record of empty, rejected or flag fields makes no object at all.
    static const std::array opensWhenRead = {
        &QIFReader::parseTransactionDate,
        &QIFReader::parseTransactionAmount,
        &QIFReader::parseTransactionSplitCategory,
        &QIFReader::parseTransactionSplitAmount,
        &QIFReader::parseInvestmentTransactionPrice,
        &QIFReader::parseInvestmentTransactionCommission,
        &QIFReader::parseInvestmentTransactionQuantity,
        &QIFReader::parseAccountBalance,
        &QIFReader::parseTransactionClearedOn,
        &QIFReader::parseTransactionClearedOff,
        &QIFReader::ignoreField,
        &QIFReader::parseInvestmentTransactionAction,
    };
    const bool opensWithText = std::find(opensWhenRead.begin(), opensWhenRead.end(), method) == opensWhenRead.end();
    return [this, method, opensWithText](const QString& token) {
        m_recordHasFields = true;
        if (opensWithText && (token.isNull() || !isWhitespaceToken(token)))
            openPendingRecord();
        (this->*method)(token);
    };
}

QIFReader::QIFReader() : m_parser(grammar()) {
    m_parser.setDelegate(this);
    m_reassignSelfRefs = UserDefaults::standard().boolForKey(ReassignsSelfReferencingTransactionsKey);
    m_quantityFormatter.setPositiveFormat(QStringLiteral("###0.00############"));
}

QIFReader::~QIFReader() = default;

// ---- Input

void QIFReader::setImportFiles(const QStringList& paths) {
    if (m_hasInput)
        Exception::raise(ExceptionName::InternalInconsistency, QStringLiteral("Illegal attempt to reset QIFReader"));
    Translator::setImportFiles(paths);
    ImportText::Result input = ImportText::readFiles(paths);
    setInputString(input.text);
    if (!input.ok()) {
        // The read must fail, not succeed with nothing: one unit of work makes the read task ask for it.
        m_inputError = input.error;
        setProgressRange({0, 1});
    }
}

void QIFReader::setInputString(const QString& text) {
    m_hasInput = true;
    m_string = text;
    m_location = 0;
    m_line = 0;
    m_tokenLine = 0;
    setProgressRange({0, uint32_t(m_string.size())});
}

int QIFReader::lineEndLength(qsizetype at) const {
    if (at >= m_string.size() || !isLineEnd(m_string[at]))
        return 0;
    // "\r\n" is one line end, so line numbers stay right in files from Windows.
    if (m_string[at] == QLatin1Char('\r') && at + 1 < m_string.size() && m_string[at + 1] == QLatin1Char('\n'))
        return 2;
    return 1;
}

QString QIFReader::nextCharacterToken() {
    // Read through the constant data: the text is never changed here, and indexing it otherwise asks whether
    // it is shared at every character.
    const QChar* text = m_string.constData();
    const qsizetype size = m_string.size();
    qsizetype at = m_location;
    while (at < size) {
        const QChar c = text[at];
        if (const int n = lineEndLength(at)) {
            at += n;
            ++m_line;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++at;
        } else {
            break;
        }
    }
    m_tokenLine = m_line;
    if (at >= size) {
        m_location = uint32_t(size);
        return {};
    }
    m_location = uint32_t(at + 1);
    return characterToken(text[at]);
}

QString QIFReader::takeLine(bool) {
    m_tokenLine = m_line;
    if (atEnd())
        return {};
    const QChar* text = m_string.constData();
    const qsizetype size = m_string.size();
    qsizetype end = m_location;
    while (end < size && !isLineEnd(text[end]))
        ++end;
    QString token = m_string.mid(m_location, end - m_location);
    if (end < size) {
        end += lineEndLength(end);
        ++m_line;
    }
    m_location = uint32_t(end);
    return token;
}

QString QIFReader::nextLineToken() { return takeLine(false); }

QString QIFReader::nextHeaderCharacterToken() {
    if (atEnd() || m_string[m_location] != QLatin1Char('!'))
        return {};
    return nextCharacterToken();
}

QString QIFReader::nextEnumeratedValueToken() {
    QString line = takeLine(false);
    if (line.isNull())
        return line;
    return line.trimmed().toUpper();
}

QString QIFReader::nextHeaderWordToken() {
    m_listHeader = nextEnumeratedValueToken();
    return m_listHeader;
}

QString QIFReader::nextPriceEntryToken() {
    if (!atEnd() && (m_string[m_location] == QLatin1Char('!') || m_string[m_location] == QLatin1Char('^')))
        return nextCharacterToken();
    return nextLineToken();
}

QString QIFReader::reverseCharacterToken() {
    if (m_location == 0)
        return {};
    --m_location;
    const QChar c = m_string[m_location];
    if (isLineEnd(c)) {
        // Back over a whole "\r\n".
        if (c == QLatin1Char('\n') && m_location > 0 && m_string[m_location - 1] == QLatin1Char('\r'))
            --m_location;
        if (m_line > 0)
            --m_line;
    }
    m_tokenLine = m_line;
    return characterToken(c);
}

bool QIFReader::isLineEndingToken(const QString& token) {
    for (QChar c : token)
        if (isLineEnd(c))
            return true;
    return false;
}

bool QIFReader::isTransferAccountToken(const QString& token) {
    return token.size() >= 2 && token.front() == QLatin1Char('[') && token.back() == QLatin1Char(']');
}

bool QIFReader::isEndOfFileToken(const QString& token) { return token.size() == 1 && token[0] == QChar(0); }

bool QIFReader::isWhitespaceToken(const QString& token) {
    for (QChar c : token)
        if (!c.isSpace())
            return false;
    return true;
}

QString QIFReader::transferAccountForToken(const QString& token) const {
    const QString name = token.mid(1, token.size() - 2);
    if (!m_lastAccount || name != m_lastAccount->name())
        return name;
    return m_reassignSelfRefs ? localizedString(QStringLiteral("unassigned transactions")) : QString();
}

// ---- Driving

Object* QIFReader::internaliseNext() {
    if (!m_inputError.isEmpty())
        Exception::raise(ExceptionName::Generic, m_inputError);
    const uint32_t length = uint32_t(m_string.size());
    const uint32_t start = m_location;
    // The machine's advance, bounded: a grammar that goes round without reading must not hang the read.
    uint32_t lastLocation = m_location;
    int idle = 0;
    while (FiniteState* state = m_parser.currentState()) {
        const bool milestone = state->milestone;
        m_parser.advanceWithToken(m_parser.nextToken());
        if (m_location != lastLocation) {
            lastLocation = m_location;
            idle = 0;
        } else if (++idle > 64) {
            if (atEnd())
                break;
            failAtLine(QStringLiteral("The QIF reader made no progress"));
        }
        if (milestone)
            break;
    }
    if (m_parser.isTerminal() && !atEnd()) {
        // Whatever is left are line ends and blanks only: done.
        bool blank = true;
        for (qsizetype i = m_location; i < m_string.size() && blank; ++i)
            blank = m_string[i].isSpace() || isLineEnd(m_string[i]);
        if (!blank)
            failAtLine(QStringLiteral("The QIF file holds text that cannot be read"));
        m_location = length;
    }
    if (m_location == start && !atEnd())
        failAtLine(QStringLiteral("The QIF reader made no progress"));
    if (m_parser.isTerminal()) {
        m_location = length;
        // Garbage is no empty file: text of which no record could be read fails the read with the first reason.
        if (m_recordsRead == 0 && m_badRecordCount > 0)
            Exception::raise(
                ExceptionName::Generic,
                QStringLiteral("The file holds no QIF record that can be read. %1").arg(m_messages.value(0)));
    }
    setProgressRange({m_location, length});
    return dynamic_cast<Object*>(m_currentObject);
}

void QIFReader::failAtLine(const QString& what) const {
    Exception::raise(ExceptionName::Generic, QStringLiteral("%1 at line %2.").arg(what).arg(reportedLine()));
}

void QIFReader::readDidTerminate(KXTimerTask&) {
    // Records that began and never reached their end mark go.
    ObjectContext* context = document() ? document()->managedObjectContext() : nullptr;
    if (context)
        for (ManagedObject* object : std::as_const(m_uninsertedObjects))
            if (!object->isDeleted()) {
                if (auto* entry = dynamic_cast<JournalEntry*>(object))
                    for (LedgerTransaction* leg : entry->transactions())
                        context->deleteObject(leg);
                context->deleteObject(object);
            }
    m_uninsertedObjects.clear();
    m_currentObject = nullptr;
    m_currentEntry = nullptr;
    m_pendingRecord = PendingRecord::None;
    for (const QString& note : importNotes())
        log::warning(note);
    if (m_badRecordCount > KeptMessages)
        log::warning(
            QStringLiteral("%1 more fields of the QIF file could not be read.").arg(m_badRecordCount - KeptMessages));
}

QStringList QIFReader::importNotes() const {
    QStringList notes;
    if (m_skippedEmptyRecords > 0)
        notes << countText(m_skippedEmptyRecords,
                           localizedString(QStringLiteral("%1 record was skipped: none of its fields held anything "
                                                          "to import.")),
                           localizedString(QStringLiteral("%1 records were skipped: none of their fields held "
                                                          "anything to import.")));
    if (m_skippedMarkedRecords > 0)
        notes << countText(m_skippedMarkedRecords,
                           localizedString(QStringLiteral("%1 record was skipped: it held only a date or a cleared "
                                                          "mark, nothing to post.")),
                           localizedString(QStringLiteral("%1 records were skipped: they held only a date or a "
                                                          "cleared mark, nothing to post.")));
    return notes;
}

// ---- Bad tokens

void QIFReader::handleBadToken(const QString&, const QString& reason) {
    // A file of nothing but bad lines must not become as many log lines: past the first ones they are counted.
    if (m_messages.size() < KeptMessages) {
        log::warning(reason);
        m_messages << reason;
    }
    ++m_badRecordCount;
}

void QIFReader::handleBadAmountToken(const QString& token, const QString& error) {
    handleBadToken(
        token, localizedString(QStringLiteral("The token \"%1\" at line %2 of the input file resulted in the following "
                                              "error: \"%3.\" The parser will ignore the malformed number and attempt "
                                              "to read the rest of the input."))
                   .arg(token, QString::number(reportedLine()), error));
}

void QIFReader::handleBadDateToken(const QString& token, const QString& error) {
    handleBadToken(
        token,
        localizedString(QStringLiteral("The token \"%1\" at line %2 of the input file resulted in the following error: "
                                       "\"%3.\" Valid date strings should conform to the short date format defined in "
                                       "your system settings. The parser will ignore the malformed date and attempt to "
                                       "read the rest of the input."))
            .arg(token, QString::number(reportedLine()), error));
}

void QIFReader::handleBadAccountTypeToken(const QString& token) {
    m_recordHasFields = true;
    handleBadToken(token, localizedString(
                              QStringLiteral("An unexpected token appears at line %1 of the input file. The parser was "
                                             "expecting an account type such as \"Bank\" or \"CCard\". The parser will "
                                             "ignore the unexpected token and attempt to read the rest of the input."))
                              .arg(reportedLine()));
}

void QIFReader::handleBadHeaderToken(const QString& token) {
    handleBadToken(token, localizedString(
                              QStringLiteral("An unexpected token appears at line %1 of the input file. The parser was "
                                             "expecting either \"Account\" or a token beginning with \"Type:\". The "
                                             "parser will ignore the unexpected token and attempt to read the rest of "
                                             "the input."))
                              .arg(reportedLine()));
}

void QIFReader::handleStrayLineToken(const QString& token) {
    if (!isWhitespaceToken(token))
        handleBadHeaderToken(token);
}

void QIFReader::handleBadSecurityToken(const QString& token) {
    handleBadToken(token, localizedString(QStringLiteral("QIFReader: Ignoring unrecognized token \"%1\" at line %2."))
                              .arg(token)
                              .arg(reportedLine()));
}

void QIFReader::handleBadFieldToken(const QString& token) {
    m_recordHasFields = true;
    handleBadToken(token,
                   localizedString(QStringLiteral("The field \"%1\" at line %2 of the input file is not known. The "
                                                  "parser will ignore it and attempt to read the rest of the input."))
                       .arg(token)
                       .arg(reportedLine()));
}

// ---- Values

std::optional<Decimal> QIFReader::amountForToken(const QString& token, QString* errorDescription) {
    const Currency* currency = nullptr;
    // A leg asks most: it is tried first.
    if (LedgerTransaction* leg = currentLeg())
        currency = leg->currency();
    else if (auto* account = modelObjectAs<LedgerAccount>(m_currentObject))
        currency = account->currency();
    else if (m_pendingRecord != PendingRecord::None)
        // The record is made only once an amount is read: in the currency it will have.
        currency = currencyOfPendingRecord();
    else
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("The QIF reader's current object must have a currency object:\n%1")
                             .arg(m_currentObject ? m_currentObject->objectId().serial : 0));
    MoneyFormatter& formatter = currencyFormatter();
    if (currency != m_formatterCurrency) {
        m_formatterCurrency = currency;
        formatter.setCurrencyCode(currency ? currency->currencyCode() : QString());
        formatter.setCurrencySymbol(currency ? currency->currencySymbol() : QString());
        formatter.setDecimalPlaces(currency ? unsigned(std::max(0, currency->decimalPlaces())) : 2u);
        formatter.setCurrencyPrecedesAmount(!currency || !currency->symbolFollowsAmount());
    }
    QString text = token;
    const qsizetype dollar = text.indexOf(QLatin1Char('$'));
    if (dollar >= 0)
        text.remove(dollar, 1);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QVariant value;
    QString error;
    if (!formatter.getObjectValue(&value, text, &error) || !value.isValid()) {
        *errorDescription = error.isEmpty() ? QStringLiteral("Invalid number") : error;
        return std::nullopt;
    }
    const Decimal amount = value.value<Decimal>();
    if (amount.isNaN()) {
        *errorDescription = QStringLiteral("Invalid number");
        return std::nullopt;
    }
    return amount;
}

std::optional<QDateTime> QIFReader::dateForToken(const QString& token, QString* errorDescription) {
    if (!m_dateFormatter)
        m_dateFormatter = std::make_unique<CalendarDateFormatter>(dateFormatStringWithSampleDate(token), true);
    // Records in a row often share their day. Another day's text is read again, which costs less than keeping
    // every text read: a file of decades holds tens of thousands of days, and the noons are kept by day below.
    if (!m_lastDateToken.isNull() && token == m_lastDateToken)
        return m_lastDate;
    // The entry keeps noon of the day read, so the day is all that is needed. The time read is made a
    // date-time only near a change of offset, where only a day the zone skips whole makes none.
    const QString text = token.trimmed();
    const auto fields = text.isEmpty() ? std::nullopt : m_dateFormatter->fieldsFromString(text);
    if (!fields || (!LocalInstants::shared().isKnownSteady(fields->date, fields->time) &&
                    !LocalInstants::dateTimeOf(fields->date, fields->time).isValid())) {
        *errorDescription = QStringLiteral("Invalid date");
        return std::nullopt;
    }
    const QDateTime noon = JournalEntry::noonOfDay(fields->date, 0);
    // Seeds the cache of instants around the day, which the transfer matching reads anyway.
    LocalInstants::shared().instantOf(noon);
    m_lastDateToken = token;
    m_lastDate = noon;
    return noon;
}

// ---- Names

LedgerAccount* QIFReader::newAccount(const QString& name, FourCharCode type) {
    ObjectContext* context = document()->managedObjectContext();
    AccountingLibrary* library = document()->accountingLibrary();
    auto* account = context->insert<LedgerAccount>(LedgerAccount::EntityName);
    if (!name.isNull())
        account->setName(name);
    library->generalLedger()->addAccountsObject(account);
    if (Currency* home = library->homeCurrency())
        account->setCurrency(home);
    if (type)
        account->setType(type);
    return account;
}

LedgerAccount* QIFReader::cachedAccount(QHash<QString, LedgerAccount*>& cache, const QString& name, FourCharCode type) {
    if (name.isEmpty())
        return nullptr;
    if (LedgerAccount* cached = cache.value(name))
        return cached;
    LedgerAccount* account = newAccount(name, type);
    cache.insert(name, account);
    return account;
}

LedgerAccount* QIFReader::accountNamed(const QString& name) { return cachedAccount(m_accounts, name, 0); }

LedgerAccount* QIFReader::categoryNamed(const QString& name) {
    return cachedAccount(m_categories, name, AccountType::Expense);
}

Security* QIFReader::securityNamed(const QString& name) {
    if (name.isEmpty())
        return nullptr;
    if (Security* cached = m_securities.value(name))
        return cached;
    AccountingLibrary* library = document()->accountingLibrary();
    auto* security = document()->managedObjectContext()->insert<Security>(QStringLiteral("StockSecurity"));
    security->setName(name);
    if (Currency* home = library->homeCurrency())
        security->setCurrency(home);
    library->addSecuritiesObject(security);
    m_securities.insert(name, security);
    return security;
}

// ---- Accounts and categories

void QIFReader::parseNextAccount(const QString&) { beginPendingRecord(PendingRecord::Account); }

void QIFReader::beginPendingRecord(PendingRecord record) {
    m_pendingRecord = record;
    m_currentObject = nullptr;
    m_recordHasFields = false;
    m_recordHasMark = false;
}

void QIFReader::openPendingRecord() {
    const PendingRecord pending = std::exchange(m_pendingRecord, PendingRecord::None);
    if (pending == PendingRecord::Account || pending == PendingRecord::Category) {
        LedgerAccount* account =
            newAccount(QString(), pending == PendingRecord::Category ? AccountType::Expense : FourCharCode(0));
        m_currentObject = account;
        m_uninsertedObjects.insert(account);
    } else if (pending == PendingRecord::Transaction) {
        const QDateTime date = std::exchange(m_pendingDate, QDateTime());
        // Made with its date, rather than with now and then the date, while no one observes a change: no one can
        // have seen the entry yet.
        const bool observed = date.isValid() && Notifying::updatesObserved();
        openTransactionRecord(observed ? QDateTime() : date);
        if (observed)
            m_currentEntry->setDate(date);
        for (; m_pendingSplits > 0; --m_pendingSplits)
            addSplitLeg(QString());
    }
}

const Currency* QIFReader::currencyOfPendingRecord() {
    if (m_pendingRecord == PendingRecord::Transaction && m_lastAccount)
        return m_lastAccount->currency();
    return document()->accountingLibrary()->homeCurrency();
}

bool QIFReader::closeEmptyRecord() {
    if (std::exchange(m_pendingRecord, PendingRecord::None) == PendingRecord::None)
        return false;
    // Fields, none with anything to keep: the record is skipped, and counted so that the user hears of it.
    if (m_recordHasFields)
        ++(m_recordHasMark ? m_skippedMarkedRecords : m_skippedEmptyRecords);
    m_pendingDate = QDateTime();
    m_pendingSplits = 0;
    return true;
}

void QIFReader::parseAccountName(const QString& token) {
    if (auto* account = modelObjectAs<LedgerAccount>(m_currentObject))
        account->setName(token);
}

void QIFReader::parseAccountDescription(const QString& token) {
    if (auto* account = modelObjectAs<LedgerAccount>(m_currentObject))
        account->setAccountDescription(token);
}

void QIFReader::parseAccountBalance(const QString& token) {
    if (!modelObjectAs<LedgerAccount>(m_currentObject) && m_pendingRecord != PendingRecord::Account &&
        m_pendingRecord != PendingRecord::Category)
        return;
    QString ignored;
    std::optional<Decimal> amount = amountForToken(token, &ignored);
    if (!amount)
        return;
    openPendingRecord();
    auto* account = modelObjectAs<LedgerAccount>(m_currentObject);
    if (!account)
        return;
    if (account->defaultDoubleEntrySide() == AccountType::Credit)
        amount = amount->negated();
    setExpectedBalance(amount, account);
}

void QIFReader::setAccountType(FourCharCode type) {
    if (auto* account = modelObjectAs<LedgerAccount>(m_currentObject))
        account->setType(type);
}
void QIFReader::parseAccountTypeBank(const QString&) { setAccountType(AccountType::Bank); }
void QIFReader::parseAccountTypeCash(const QString&) { setAccountType(AccountType::Cash); }
void QIFReader::parseAccountTypeCCard(const QString&) { setAccountType(AccountType::CreditCard); }
void QIFReader::parseAccountTypeCLine(const QString&) { setAccountType(AccountType::CreditLine); }
void QIFReader::parseAccountTypeInvst(const QString&) { setAccountType(AccountType::Investment); }
void QIFReader::parseAccountTypeOthA(const QString&) { setAccountType(AccountType::OtherAsset); }
void QIFReader::parseAccountTypeOthL(const QString&) { setAccountType(AccountType::OtherLiability); }

void QIFReader::endAccountRecord(QHash<QString, LedgerAccount*>& cache, bool isAccount) {
    auto* account = modelObjectAs<LedgerAccount>(m_currentObject);
    if (!account)
        return;
    ++m_recordsRead;
    m_uninsertedObjects.remove(account);
    const QString name = account->name();
    LedgerAccount* kept = account;
    LedgerAccount* earlier = name.isEmpty() ? nullptr : cache.value(name);
    if (earlier && earlier != account) {
        // A later record of a known name: its fields win, the earlier account stays.
        if (const auto balance = expectedBalanceForAccount(account)) {
            setExpectedBalance(balance, earlier);
            removeExpectedBalanceForAccount(account);
        }
        earlier->setName(name);
        earlier->setType(account->type());
        if (!account->accountDescription().isEmpty())
            earlier->setAccountDescription(account->accountDescription());
        if (!account->accountNumber().isEmpty())
            earlier->setAccountNumber(account->accountNumber());
        if (account->currency())
            earlier->setCurrency(account->currency());
        document()->managedObjectContext()->deleteObject(account);
        kept = earlier;
    } else if (!name.isEmpty()) {
        cache.insert(name, account);
    } else {
        account->setName(nextUntitledNameForObject(account));
    }
    m_currentObject = kept;
    if (isAccount)
        m_lastAccount = kept;
}

void QIFReader::parseAccountEnd(const QString&) {
    if (!closeEmptyRecord())
        endAccountRecord(m_accounts, true);
}

void QIFReader::parseNextCategory(const QString&) { beginPendingRecord(PendingRecord::Category); }

void QIFReader::parseCategoryName(const QString& token) { parseAccountName(token); }
void QIFReader::parseCategoryDescription(const QString& token) { parseAccountDescription(token); }
void QIFReader::parseCategoryIncome(const QString&) { setAccountType(AccountType::Income); }
void QIFReader::parseCategoryExpense(const QString&) { setAccountType(AccountType::Expense); }
void QIFReader::parseCategoryTaxSchedule(const QString& token) {
    if (auto* account = modelObjectAs<LedgerAccount>(m_currentObject))
        account->setAccountNumber(token);
}
void QIFReader::parseCategoryEnd(const QString&) {
    if (!closeEmptyRecord())
        endAccountRecord(m_categories, false);
}

// ---- Securities

void QIFReader::parseNextSecurity(const QString&) { m_currentProperties.clear(); }
void QIFReader::parseSecurityName(const QString& token) { m_currentProperties.insert(QStringLiteral("name"), token); }
void QIFReader::parseSecuritySymbol(const QString& token) {
    m_currentProperties.insert(QStringLiteral("symbol"), token);
}

void QIFReader::parseSecurityType(const QString& token) {
    const QString type = token.trimmed();
    QString entity = QStringLiteral("StockSecurity");
    if (type == QStringLiteral("BOND") || type == QStringLiteral("CD"))
        entity = QStringLiteral("DebtSecurity");
    else if (type == QStringLiteral("MUTUAL FUND"))
        entity = QStringLiteral("MutualFundSecurity");
    m_currentProperties.insert(QStringLiteral("entityName"), entity);
}

void QIFReader::parseSecurityEnd(const QString&) {
    if (m_currentProperties.isEmpty())
        return; // an empty record makes no security
    ++m_recordsRead;
    const QString entity = m_currentProperties.take(QStringLiteral("entityName")).toString();
    AccountingLibrary* library = document()->accountingLibrary();
    auto* security = document()->managedObjectContext()->insert<Security>(
        entity.isEmpty() ? QStringLiteral("StockSecurity") : entity);
    if (Currency* home = library->homeCurrency())
        security->setCurrency(home);
    const QString name = m_currentProperties.value(QStringLiteral("name")).toString();
    const QString symbol = m_currentProperties.value(QStringLiteral("symbol")).toString();
    security->setName(name);
    if (!symbol.isEmpty())
        security->setSymbol(symbol);
    library->addSecuritiesObject(security);
    Security* earlier = name.isEmpty() ? nullptr : m_securities.value(name);
    if (earlier) {
        if (!symbol.isEmpty())
            earlier->setSymbol(symbol);
        document()->managedObjectContext()->deleteObject(security);
    } else if (!name.isEmpty()) {
        m_securities.insert(name, security);
    } else {
        security->setName(nextUntitledNameForObject(security));
    }
    m_currentProperties.clear();
}

// ---- Transactions

LedgerTransaction* QIFReader::currentLeg() const { return modelObjectAs<LedgerTransaction>(m_currentObject); }

void QIFReader::parseNextTransaction(const QString&) {
    beginPendingRecord(PendingRecord::Transaction);
    m_currentEntry = nullptr;
    m_currentCleared = false;
    m_pendingDate = QDateTime();
    m_pendingSplits = 0;
    m_splitEntries.clear();
    m_splitsAsRead = true;
}

void QIFReader::openTransactionRecord(const QDateTime& date) {
    ObjectContext* context = document()->managedObjectContext();
    if (!m_lastAccount) {
        // A list without an account header: its legs go to an untitled account of the list's type.
        static const QHash<QString, FourCharCode> types = {
            {QStringLiteral("TYPE:BANK"), AccountType::Bank},
            {QStringLiteral("TYPE:CASH"), AccountType::Cash},
            {QStringLiteral("TYPE:CCARD"), AccountType::CreditCard},
            {QStringLiteral("TYPE:OTH A"), AccountType::OtherAsset},
            {QStringLiteral("TYPE:OTH L"), AccountType::OtherLiability},
            {QStringLiteral("TYPE:LOAN"), AccountType::Loan},
            {QStringLiteral("TYPE:INVST"), AccountType::Investment},
        };
        LedgerAccount* account = accountNamed(QStringLiteral("???"));
        account->setType(types.value(m_listHeader, AccountType::Bank));
        account->setName(nextUntitledNameForObject(account));
        m_lastAccount = account;
    }
    auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    leg->setAccount(m_lastAccount);
    auto* entry = JournalEntry::insertDated(context, date);
    entry->addTransactionsObject(leg);
    m_splitEntries.clear();
    m_splitsAsRead = true;
    m_currentObject = leg;
    m_currentEntry = entry;
    m_uninsertedObjects.insert(entry);
}

bool QIFReader::inTransactionRecord() const { return currentLeg() || m_pendingRecord == PendingRecord::Transaction; }

void QIFReader::parseTransactionDate(const QString& token) {
    if (!inTransactionRecord())
        return;
    QString error;
    const auto date = dateForToken(token, &error);
    if (!date) {
        handleBadDateToken(token, error);
        return;
    }
    // A date alone posts nothing: it waits for the record's first field that does.
    m_recordHasMark = true;
    if (m_currentEntry)
        m_currentEntry->setDate(*date);
    else
        m_pendingDate = *date;
}

void QIFReader::parseTransactionAmount(const QString& token) {
    if (!inTransactionRecord())
        return;
    QString error;
    const auto amount = amountForToken(token, &error);
    if (!error.isEmpty()) {
        handleBadAmountToken(token, error);
        return;
    }
    if (!amount)
        return;
    openPendingRecord();
    LedgerTransaction* leg = currentLeg();
    if (!leg)
        return;
    leg->setAmount(amount->toDouble());
    if (m_currentEntry && m_currentEntry->transactionsCount() > 1) {
        m_splitsAsRead = false;
        leg->autobalance();
    }
}

// A flag, kept until the record's end: alone, it posts nothing.
void QIFReader::parseTransactionClearedOn(const QString&) {
    m_currentCleared = true;
    m_recordHasMark = true;
}
void QIFReader::parseTransactionClearedOff(const QString&) {
    m_currentCleared = false;
    m_recordHasMark = true;
}

void QIFReader::parseTransactionNumber(const QString& token) {
    if (LedgerTransaction* leg = currentLeg()) {
        leg->setChequeNumber(token);
        leg->setRefNum(token);
    }
}

void QIFReader::setLegType(FourCharCode type) {
    if (LedgerTransaction* leg = currentLeg())
        leg->setTransactionType(type);
}
void QIFReader::parseTransactionNumberATM(const QString&) { setLegType(TransactionType::CashMachine); }
void QIFReader::parseTransactionNumberDEP(const QString&) { setLegType(TransactionType::Deposit); }
void QIFReader::parseTransactionNumberEFT(const QString&) { setLegType(TransactionType::ElectronicPayment); }
void QIFReader::parseTransactionNumberPRINT(const QString&) {
    // A cheque still to be printed: the word is no number, and a cheque must not print it.
    if (LedgerTransaction* leg = currentLeg()) {
        leg->setChequeNumber(QString());
        leg->setRefNum(QString());
    }
    setLegType(TransactionType::Cheque);
}
void QIFReader::parseTransactionNumberTXFR(const QString&) { setLegType(TransactionType::Transfer); }
void QIFReader::parseTransactionNumberWITHD(const QString&) { setLegType(TransactionType::General); }

void QIFReader::parseTransactionPayee(const QString& token) {
    if (LedgerTransaction* leg = currentLeg())
        leg->setName(token);
}

void QIFReader::parseTransactionMemo(const QString& token) {
    // After a split line, "M" is that split's memo (our writer writes split memos so).
    if (!m_splitEntries.isEmpty())
        m_splitEntries.last()->setMemo(token);
    else if (LedgerTransaction* leg = currentLeg())
        leg->setMemo(token);
}

void QIFReader::parseTransactionCategory(const QString& token) {
    LedgerTransaction* leg = currentLeg();
    if (!leg || token.isEmpty())
        return;
    LedgerAccount* account =
        isTransferAccountToken(token) ? accountNamed(transferAccountForToken(token)) : categoryNamed(token);
    m_splitsAsRead = false;
    setTransferAccountOfLeg(leg, account);
}

void QIFReader::parseTransactionSplitCategory(const QString& token) {
    if (!currentLeg()) {
        if (m_pendingRecord != PendingRecord::Transaction)
            return;
        // A split line without an account waits for an amount: it posts nothing by itself.
        if (isWhitespaceToken(token)) {
            ++m_pendingSplits;
            return;
        }
        openPendingRecord();
    }
    addSplitLeg(token);
}

void QIFReader::addSplitLeg(const QString& token) {
    LedgerTransaction* leg = currentLeg();
    if (!leg || !m_currentEntry)
        return;
    const QList<LedgerTransaction*> legs = m_currentEntry->transactions();
    LedgerTransaction* split = nullptr;
    if (m_splitEntries.size() >= legs.size() - 1) {
        split = document()->managedObjectContext()->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        m_currentEntry->addTransactionsObject(split);
    } else {
        m_splitsAsRead = false;
        for (LedgerTransaction* other : legs)
            if (other != leg && !m_splitEntries.contains(other)) {
                split = other;
                break;
            }
    }
    m_splitEntries.append(split);
    if (token.isEmpty())
        return;
    split->setAccount(isTransferAccountToken(token) ? accountNamed(transferAccountForToken(token))
                                                    : categoryNamed(token));
}

void QIFReader::parseTransactionSplitMemo(const QString& token) {
    if (!m_splitEntries.isEmpty())
        m_splitEntries.last()->setMemo(token);
}

void QIFReader::parseTransactionSplitAmount(const QString& token) {
    if (!inTransactionRecord())
        return;
    QString error;
    const auto amount = amountForToken(token, &error);
    if (!error.isEmpty()) {
        handleBadAmountToken(token, error);
        return;
    }
    if ((m_splitEntries.isEmpty() && m_pendingSplits == 0) || !amount)
        return;
    openPendingRecord();
    if (m_splitEntries.isEmpty())
        return;
    m_splitEntries.last()->setAmount(amount->negated().toDouble());
}

void QIFReader::parseTransactionEnd(const QString&) {
    if (closeEmptyRecord())
        return;
    LedgerTransaction* leg = currentLeg();
    JournalEntry* provisional = m_currentEntry;
    if (!leg || !provisional)
        return;
    m_uninsertedObjects.remove(provisional);
    ++m_recordsRead;
    if (leg->transactionType() == TransactionType::StockSplit)
        if (InvestmentTransaction* investment = leg->investmentTransaction()) {
            const double ratio = investment->units() / 10.0;
            investment->setUnits(0);
            double held = 0;
            for (InvestmentTransaction* other : investment->security()
                                                    ? investment->security()->investmentTransactions()
                                                    : QList<InvestmentTransaction*>())
                if (other != investment && other->unitsPurchased() > 0)
                    held += other->availableUnits();
            investment->setOldUnits(held);
            investment->setNewUnits(ratio * held);
        }
    const QDateTime date = provisional->date();
    QList<LedgerTransaction*> others = provisional->transactions();
    others.removeAll(leg);
    if (m_currentCleared)
        leg->setClearedDate(date);
    // The record's own entry is filed where it can be, rather than made again.
    if (!addJournalEntryForTransaction(leg, date, QString(), others, provisional, m_splitsAsRead))
        document()->managedObjectContext()->deleteObject(provisional);
    m_currentEntry = nullptr;
    m_splitEntries.clear();
}

// ---- Investments

InvestmentTransaction* QIFReader::investmentForCurrentLeg() {
    LedgerTransaction* leg = currentLeg();
    if (!leg)
        return nullptr;
    if (InvestmentTransaction* investment = leg->investmentTransaction())
        return investment;
    auto* investment =
        document()->managedObjectContext()->insert<InvestmentTransaction>(InvestmentTransaction::EntityName);
    investment->setTransaction(leg);
    return investment;
}

void QIFReader::parseInvestmentTransactionAction(const QString&) {
    LedgerTransaction* leg = currentLeg();
    if (!leg)
        return;
    const QString action = leg->chequeNumber().toUpper();
    leg->setChequeNumber(QString());
    leg->setRefNum(QString());
    auto starts = [&](const char* prefix) { return action.startsWith(QLatin1String(prefix)); };
    auto is = [&](const char* word) { return action == QLatin1String(word); };
    bool negate = false;
    FourCharCode type = 0;
    if (starts("BUY") || starts("CVRSHRT")) {
        type = TransactionType::TradeShares;
    } else if (starts("SELL") || starts("SHRTSELL")) {
        type = TransactionType::TradeShares;
        negate = true;
    } else if (starts("SHRS") || starts("MS")) {
        type = TransactionType::TransferShares;
        negate = is("SHRSOUT");
    } else if (starts("STKSPLIT") || starts("SS")) {
        type = TransactionType::StockSplit;
    } else if (starts("CG")) {
    } else if (starts("DIV")) {
        type = TransactionType::Dividend;
    } else if (starts("INTINC") || starts("II")) {
        type = TransactionType::Interest;
    } else if (starts("REINV") || is("RL") || is("RM") || is("RS") || is("RI")) {
        type = TransactionType::Reinvestment;
    } else if (is("RC") || starts("RETCAP")) {
        type = TransactionType::ReturnOfCapital;
    }
    if (type)
        leg->setTransactionType(type);
    m_shouldNegateInvestmentQuantity = negate;
}

void QIFReader::parseInvestmentTransactionSecurity(const QString& token) {
    if (token.isEmpty())
        return;
    if (InvestmentTransaction* investment = investmentForCurrentLeg())
        investment->setSecurity(securityNamed(token));
}

void QIFReader::setAmountAndBalance(const QString& token, void (InvestmentTransaction::*setter)(double)) {
    if (!inTransactionRecord())
        return;
    QString error;
    const auto amount = amountForToken(token, &error);
    if (!error.isEmpty()) {
        handleBadAmountToken(token, error);
        return;
    }
    if (!amount)
        return;
    openPendingRecord();
    if (InvestmentTransaction* investment = investmentForCurrentLeg()) {
        (investment->*setter)(amount->toDouble());
        if (m_currentEntry && m_currentEntry->transactionsCount() > 1) {
            m_splitsAsRead = false;
            currentLeg()->autobalance();
        }
    }
}

void QIFReader::parseInvestmentTransactionPrice(const QString& token) {
    setAmountAndBalance(token, &InvestmentTransaction::setUnitPrice);
}

void QIFReader::parseInvestmentTransactionCommission(const QString& token) {
    setAmountAndBalance(token, &InvestmentTransaction::setCommission);
}

void QIFReader::parseInvestmentTransactionQuantity(const QString& token) {
    if (token.trimmed().isEmpty() || !inTransactionRecord())
        return;
    QVariant value;
    QString error;
    if (!m_quantityFormatter.getObjectValue(&value, token.trimmed(), &error) || !value.isValid()) {
        handleBadAmountToken(token, error.isEmpty() ? QStringLiteral("Invalid number") : error);
        return;
    }
    double units = value.value<Decimal>().toDouble();
    if (m_shouldNegateInvestmentQuantity)
        units = -units;
    openPendingRecord();
    if (InvestmentTransaction* investment = investmentForCurrentLeg()) {
        investment->setUnits(units);
        if (m_currentEntry && m_currentEntry->transactionsCount() > 1) {
            m_splitsAsRead = false;
            currentLeg()->autobalance();
        }
    }
}

} // namespace wf
