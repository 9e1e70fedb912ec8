/*
 * Holds what readers and writers have in common: a table of makers by format and direction,
 * settings stored per class and direction, captions, placeholder names and the frame around a
 * read. make() finds a maker, builds the translator and configures it before handing it out. A
 * read runs between beginRead() and endRead(), which pause undo, hold the user's number separators
 * and keep the read heap for that time.
 */
#include "translators/Translator.h"

#include "document/AccountingDocument.h"
#include "legacy/KXTimerTask.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "translators/TranslatorFormat.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

namespace wf {

namespace {

// The low bit is the direction and the format sits above it: format 5 gives 10 for reading and 11
// for any other operation. Widening to 64 bits comes before the shift, or the top bit of a
// four-character code would be lost.
quint64 rowKey(FourCharCode format, int operation) {
    return (quint64(format) << 1) | (operation == Translator::Read ? 0 : 1);
}

// A static inside the function is built on first use, so a registration made during static
// initialization finds the table ready.
QHash<quint64, Translator::Maker>& makers() {
    static QHash<quint64, Translator::Maker> table;
    return table;
}

QString homeDirectory() { return QDir::homePath(); }

} // namespace

// A second registration for the same format and direction replaces the first.
void Translator::registerClass(FourCharCode format, int operation, Maker maker) {
    makers().insert(rowKey(format, operation), std::move(maker));
}

// An unknown format raises an exception, but a known one without a maker for this direction only
// logs a warning and returns null, so callers must test the result.
std::shared_ptr<Translator> Translator::make(FourCharCode format, int operation) {
    registerTranslators();
    const TranslatorFormat* known = TranslatorFormat::withCode(format);
    if (!known)
        Exception::raise(ExceptionName::InvalidArgument, QStringLiteral("Invalid format %1").arg(qint32(format)));
    const Maker maker = makers().value(rowKey(format, operation));
    if (!maker) {
        log::warning(QStringLiteral("%1 not supported").arg(operation == Read ? known->readerName : known->writerName));
        return nullptr;
    }
    std::shared_ptr<Translator> translator = maker();
    translator->configure(format, operation);
    return translator;
}

// Empty when the format code is unknown, as it may be before configure().
QStringList Translator::fileTypes() const {
    const TranslatorFormat* format = TranslatorFormat::withCode(m_fileFormat);
    return format ? format->extensions : QStringList();
}

Translator::Translator() {
    // Whole numbers without grouping or leading zeros.
    m_chequeNumberFormatter.setPositiveFormat(QStringLiteral("#"));
    m_chequeNumberFormatter.setThousandSeparator(QString());
}

Translator::~Translator() {
    // A running task holds its translator, so only a task that never started or already ended can be here.
    if (m_timerTask && m_timerTask->isRunning())
        m_timerTask->terminate();
    // A read that never reached endRead() may still hold its undo pause. If the document is gone,
    // so is the undo manager, and the pause must be let go before its own destruction could turn
    // to that manager.
    if (m_readPause && !m_document)
        m_readPause->release();
}

// Kept out of the constructor because currencyFormat() builds its settings key from className(),
// which is virtual and would not yet reach the derived class there.
void Translator::configure(FourCharCode format, int operation) {
    m_fileFormat = format;
    m_operation = operation;
    m_currencyFormatter.setUsesAccountingFormat(false);
    m_currencyFormatter.setUsesNilForZero(false);
    m_currencyFormatter.setEvaluatesExpressions(false);
    // "_" marks where the currency sign goes; the money formatter places the sign itself.
    m_currencyFormatter.setDefaultPositiveFormat(currencyFormat().remove(QLatin1Char('_')));
}

// The class name in front keeps the settings of different translators apart, as in "QIFWriter
// ExportDateFormat".
QString Translator::userDefaultsNameForKey(const QString& key) const {
    return QStringLiteral("%1 %2").arg(className(), key);
}

QString Translator::settingKey(const QString& importKey, const QString& exportKey) const {
    return userDefaultsNameForKey(isReading() ? importKey : exportKey);
}

QString Translator::dateFormat() const {
    const QString stored = UserDefaults::standard().stringForKey(
        settingKey(QStringLiteral("ImportDateFormat"), QStringLiteral("ExportDateFormat")));
    // Only a null string counts as unset and falls back to the general short date format; a stored
    // empty string is returned as it is.
    return stored.isNull() ? UserDefaults::standard().stringForKey(GlobalDefaultKey::ShortDateFormatString) : stored;
}

// Null is passed on as a null variant and not as an empty string, which dateFormat() would take
// for a chosen format.
void Translator::setDateFormat(const QString& format) {
    UserDefaults::standard().setObject(
        format.isNull() ? QVariant() : QVariant(format),
        settingKey(QStringLiteral("ImportDateFormat"), QStringLiteral("ExportDateFormat")));
}

bool Translator::localizesCurrencyFormat() const {
    return UserDefaults::standard().boolForKey(
        settingKey(QStringLiteral("LocalizesImportCurrencyFormat"), QStringLiteral("LocalizesExportCurrencyFormat")));
}

void Translator::setLocalizesCurrencyFormat(bool localizes) {
    const QString key =
        settingKey(QStringLiteral("LocalizesImportCurrencyFormat"), QStringLiteral("LocalizesExportCurrencyFormat"));
    // Off is recorded by removing the key, not by storing false.
    if (localizes)
        UserDefaults::standard().setBool(true, key);
    else
        UserDefaults::standard().removeObject(key);
}

QString Translator::currencyFormat() const {
    QString format;
    if (localizesCurrencyFormat()) {
        format = UserDefaults::standard().stringForKey(GlobalDefaultKey::PositiveCurrencyFormatString);
        if (!format.isNull()) {
            // The last 9 before the decimal point becomes a digit that is always shown, the other
            // nines optional ones: "9,999.99" turns into "9,990.99" and then "#,##0.##". The order
            // matters, since after the second step there would be no "9." left to find.
            format.replace(QStringLiteral("9."), QStringLiteral("0."));
            format.replace(QLatin1Char('9'), QLatin1Char('#'));
        }
    } else {
        format = UserDefaults::standard().stringForKey(
            settingKey(QStringLiteral("ImportCurrencyFormat"), QStringLiteral("ExportCurrencyFormat")));
    }
    // This also catches a localized format that is missing; the class's own format is not tried in
    // that case.
    return format.isNull() ? DefaultCurrencyFormat : format;
}

// The stored path is not checked for existence; only an empty or unset one gives way to the home
// directory.
QString Translator::lastImportDirectory() const {
    const QString path =
        UserDefaults::standard().stringForKey(userDefaultsNameForKey(QStringLiteral("LastImportDirectory")));
    return path.isEmpty() ? homeDirectory() : path;
}

void Translator::setLastImportDirectory(const QString& path) {
    UserDefaults::standard().setObject(path.isEmpty() ? QVariant() : QVariant(path),
                                       userDefaultsNameForKey(QStringLiteral("LastImportDirectory")));
}

QString Translator::lastExportDirectory() const {
    const QString path =
        UserDefaults::standard().stringForKey(userDefaultsNameForKey(QStringLiteral("LastExportDirectory")));
    return path.isEmpty() ? homeDirectory() : path;
}

void Translator::setLastExportDirectory(const QString& path) {
    UserDefaults::standard().setObject(path.isEmpty() ? QVariant() : QVariant(path),
                                       userDefaultsNameForKey(QStringLiteral("LastExportDirectory")));
}

// Looks for four ASCII digits in a row: "12/31/1999" has them, while "12/31/99" never gets past
// two because the slash resets the count.
bool Translator::dateStringIncludesCentury(const QString& text) {
    int run = 0;
    for (QChar c : text) {
        run = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? run + 1 : 0;
        if (run == 4)
            return true;
    }
    return false;
}

// With "%m/%d/%y" and the sample "12/31/1999" the result is "%m/%d/%Y". Only the first "%y" is
// changed, a format already using "%Y" stays as it is, and the stored setting is not touched.
QString Translator::dateFormatStringWithSampleDate(const QString& sample) const {
    QString format = dateFormat();
    if (!sample.isNull() && dateStringIncludesCentury(sample)) {
        const qsizetype at = format.indexOf(QStringLiteral("%y"));
        if (at >= 0)
            format.replace(at, 2, QStringLiteral("%Y"));
    }
    return format;
}

// Accounts and currencies count separately, and asking uses up the number. Any other object gets 0
// and advances neither counter.
QString Translator::nextUntitledNameForObject(const Object* object) {
    uint32_t number = 0;
    if (dynamic_cast<const LedgerAccount*>(object))
        number = m_nextAccountIndex++;
    else if (dynamic_cast<const Currency*>(object))
        number = m_nextCurrencyIndex++;
    return localizedString(QStringLiteral("untitled%i")).replace(QStringLiteral("%i"), QString::number(number));
}

// Recognizes the names nextUntitledNameForObject() makes, in the current language, and two fixed
// ones without a number. The text around "%i" must match and what lies between must be digits:
// with the pattern "untitled%i", "untitled7" passes and "untitled7b" does not.
bool Translator::isUntitledName(const QString& name) {
    if (name.isEmpty())
        return false;
    if (name == localizedString(QStringLiteral("untitled")) ||
        name == localizedString(QStringLiteral("untitled account")))
        return true;
    const QString pattern = localizedString(QStringLiteral("untitled%i"));
    const qsizetype at = pattern.indexOf(QStringLiteral("%i"));
    if (at < 0)
        return false;
    const QStringView head = QStringView(pattern).left(at);
    const QStringView tail = QStringView(pattern).mid(at + 2);
    // The length test demands at least one character for the number, and keeps head and tail from
    // matching overlapping parts of a short name.
    if (name.size() <= head.size() + tail.size() || !name.startsWith(head) || !name.endsWith(tail))
        return false;
    for (QChar c : QStringView(name).mid(head.size(), name.size() - head.size() - tail.size()))
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// A null object fails the casts and gets the general caption. A leg without an account leaves the
// quotes empty.
QString Translator::captionForObject(const Object* object) const {
    const bool reading = isReading();
    if (dynamic_cast<const LedgerAccount*>(object))
        return localizedString(reading ? QStringLiteral("Reading accounts...") : QStringLiteral("Writing accounts..."));
    if (dynamic_cast<const Currency*>(object))
        return localizedString(reading ? QStringLiteral("Reading currencies...")
                                       : QStringLiteral("Writing currencies..."));
    if (const auto* leg = dynamic_cast<const LedgerTransaction*>(object)) {
        const QString format = localizedString(reading ? QStringLiteral("Reading transactions for \"%@\"")
                                                       : QStringLiteral("Writing transactions for \"%@\""));
        const LedgerAccount* account = leg->account();
        return QString(format).replace(QStringLiteral("%@"), account ? account->name() : QString());
    }
    return localizedString(reading ? QStringLiteral("Reading...") : QStringLiteral("Writing..."));
}

QString Translator::captionForValue(const QVariant& object) const { return captionForObject(toObject(object)); }

QString Translator::subcaptionForValue(const QVariant& object) const { return subcaptionForObject(toObject(object)); }

void Translator::setTimerTask(std::shared_ptr<KXTimerTask> task) {
    // Setting the same task again must not stop it; a different one, or null, first ends the task
    // still running.
    if (m_timerTask == task)
        return;
    abort();
    m_timerTask = std::move(task);
}

// The task stays attached after it is told to terminate.
void Translator::abort() {
    if (m_timerTask && m_timerTask->isRunning())
        m_timerTask->terminate();
}

void Translator::beginRead() {
    UndoManager* undo =
        m_document && m_document->managedObjectContext() ? m_document->managedObjectContext()->undoManager() : nullptr;
    // Undo is paused at most once per read, so a repeated call does not nest. No pause is taken
    // without an undo manager or while m_undoStep is set.
    if (undo && !m_readPause && !m_undoStep)
        m_readPause.emplace(undo);
    // The user's separators are read once for the whole read, not for every amount.
    m_currencyFormatter.holdSeparators(ArithmeticExpression::userSeparators());
    if (!m_readHeap)
        m_readHeap.emplace();
}

void Translator::endRead() {
    // Sums are settled first, while undo is still paused and the read heap still exists.
    if (m_document && m_document->managedObjectContext())
        m_document->managedObjectContext()->settleSums();
    // The manager went away with its document: there is nothing left to enable.
    if (m_readPause && !m_document)
        m_readPause->release();
    m_readPause.reset();
    // From here on the formatter no longer holds the separators taken at the start of the read.
    m_currencyFormatter.holdSeparators(std::nullopt);
    m_readHeap.reset();
}

// The reason is added only when there is one, so observers must expect its key to be absent.
void Translator::postFinish(KXTimerTask& task) {
    QVariantMap info{{StatusKey, int(task.terminationStatus())}};
    if (!task.terminationReason().isEmpty())
        info.insert(ReasonKey, task.terminationReason());
    NotificationCenter::defaultCenter().post(DidFinishNotification, this, info);
}

} // namespace wf
