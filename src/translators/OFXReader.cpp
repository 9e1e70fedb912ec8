/*
 * Reads an OFX statement file and files its accounts, transactions, balances and currencies in the
 * document. setImportFiles only records the path; the first internaliseNext starts a thread that
 * reads the file, converts SGML to XML where needed and parses it into a tree, and later calls
 * walk that tree on the caller's thread. The grammar's machine drives the walk: tokenizers move
 * m_cursor through the tree, and handlers create objects at an aggregate's start, fill them from
 * its leaf elements and finish them at its end. Objects under construction lie on the scoped
 * stack, so begin and end handlers have to pair up.
 */
#include "translators/OFXReader.h"

#include "document/AccountingDocument.h"
#include "foundation/CalendarDateFormatter.h"
#include "legacy/KXTimerTask.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerAccountBalance.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "translators/ImportText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace wf {

namespace {

// Parsed once for the process and shared; each reader builds its own machine from it.
const QVariantMap& grammar() {
    static const QVariantMap g = [] {
        Error error;
        return PropertyList::readFile(QStringLiteral(":/grammars/OFXReader.plist"), &error).toMap();
    }();
    return g;
}

// The text of the document type and the names of the elements it declares, which
// sgmlDocumentForBody needs to tell which elements it has to declare itself.
struct DocumentType {
    QString text;
    QSet<QString> declared;
};

const DocumentType& documentType() {
    static const DocumentType d = [] {
        DocumentType type;
        QFile file(QStringLiteral(":/grammars/ofx160.dtd"));
        if (file.open(QIODevice::ReadOnly))
            type.text = QString::fromUtf8(file.readAll());
        const QString marker = QStringLiteral("<!ELEMENT ");
        // Takes the name between the marker and the next space: "<!ELEMENT ABC - - ANY>" gives
        // "ABC".
        for (qsizetype at = type.text.indexOf(marker); at >= 0; at = type.text.indexOf(marker, at + 1)) {
            const qsizetype start = at + marker.size();
            const qsizetype end = type.text.indexOf(u' ', start);
            type.declared.insert(type.text.mid(start, end - start));
        }
        return type;
    }();
    return d;
}

// Limited to ASCII letters on purpose of matching markup names: QChar::isLetter would also accept
// accented letters.
bool isNameStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isNameChar(QChar c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'; }

// Removes spaces and tabs only; line breaks stay and make an amount or a date invalid.
QString trimBlanks(const QString& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t'))
        ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t'))
        --e;
    return text.mid(b, e - b);
}

// The comparison is case-sensitive. An unknown word gives 0, which the TRNTYPE leaf takes as a
// sign to leave the leg's type alone.
FourCharCode transactionTypeFor(const QString& text) {
    static const QHash<QString, FourCharCode> types = {
        {QStringLiteral("CREDIT"), fourCC("Gnrc")},      {QStringLiteral("DEBIT"), fourCC("Gnrc")},
        {QStringLiteral("INT"), fourCC("Intr")},         {QStringLiteral("DIV"), fourCC("Dvdn")},
        {QStringLiteral("FEE"), fourCC("Fee ")},         {QStringLiteral("SRVCHG"), fourCC("SrCh")},
        {QStringLiteral("DEP"), fourCC("Dpst")},         {QStringLiteral("ATM"), fourCC("ATM ")},
        {QStringLiteral("POS"), fourCC("POS ")},         {QStringLiteral("XFER"), fourCC("Trns")},
        {QStringLiteral("CHECK"), fourCC("Cheq")},       {QStringLiteral("PAYMENT"), fourCC("EPym")},
        {QStringLiteral("CASH"), fourCC("Cash")},        {QStringLiteral("DIRECTDEP"), fourCC("DrDp")},
        {QStringLiteral("DIRECTDEBIT"), fourCC("DrDb")}, {QStringLiteral("REPEATPMT"), fourCC("RpPy")},
        {QStringLiteral("OTHER"), fourCC("Othr")},
    };
    return types.value(text, 0);
}

// Digits lose their leading zeros ("0101" is cheque 101); anything else stays as sent, blanks trimmed.
QString chequeNumberOf(const QString& text) {
    const QString number = trimBlanks(text);
    bool digits = !number.isEmpty();
    for (QChar c : number)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits)
        return number;
    qsizetype zeros = 0;
    // The last digit is never counted as a leading zero, so "000" becomes "0" and not an empty
    // number.
    while (zeros + 1 < number.size() && number[zeros] == u'0')
        ++zeros;
    return number.mid(zeros);
}

// The exception leaves through the machine's step and reaches internaliseNext, which adds the
// converter's complaint to its reason.
[[noreturn]] void misplaced(const QString& element) {
    Exception::raise(ExceptionName::InvalidArgument,
                     QStringLiteral("The OFX element %1 stands where it cannot be read.").arg(element));
}

} // namespace

// The date format is read once here, so a changed preference takes effect with the next reader.
// setDelegate calls tokenizerNamed and handlerNamed before it returns.
OFXReader::OFXReader() : m_dateFormat(dateFormat()) {
    m_parser = std::make_unique<KXFiniteStateMachine>(grammar());
    m_parser->setDelegate(this);
}

OFXReader::~OFXReader() = default;

QString OFXReader::dateFormat() const {
    const QString stored = UserDefaults::standard().stringForKey(userDefaultsNameForKey(QStringLiteral("dateFormat")));
    return stored.isEmpty() ? DefaultDateFormat : stored;
}

// Indexes the library's currencies by code so that CURSYM values find them without a search.
// Currencies without a code are left out, and of two with the same code the later one stays.
void OFXReader::setDocument(AccountingDocument* document) {
    Translator::setDocument(document);
    m_existingCurrencies.clear();
    if (!document)
        return;
    for (Currency* currency : document->accountingLibrary()->currencies())
        if (!currency->currencyCode().isEmpty())
            m_existingCurrencies.insert(currency->currencyCode(), currency);
}

// Puts the walk back to before its first element. The machine is built anew rather than reset,
// which gives it the start state and an empty stack together.
void OFXReader::resetWalk() {
    m_tree.nodes.clear();
    m_cursor = OFXTree::None;
    m_descend = true;
    m_numberOfElements = 0;
    m_processed = 0;
    m_stepsAfterWalk = 0;
    m_badLegs.clear();
    m_badBalance = false;
    m_parser = std::make_unique<KXFiniteStateMachine>(grammar());
    m_parser->setDelegate(this);
}

// The file's thread and what it hands over. The thread keeps its own share, so a reader that goes away
// before the file is read leaves it to finish on its own.
struct OFXReader::Loading {
    // Set before the thread starts and not changed afterwards, so the thread reads it without the
    // lock.
    QString path;
    bool started = false; // read on the main thread only
    // Guards done and loaded, which the thread writes and takeLoaded reads.
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    Loaded loaded;
};

void OFXReader::setImportFiles(const QStringList& paths) {
    // New files are accepted before a walk has begun (no cursor) or after it has ended (the cursor
    // back at the root with nothing left to enter). In between, or with a file still to be loaded,
    // replacing the tree would pull it from under the machine.
    if (m_loading || (m_cursor != OFXTree::None && !(m_cursor == m_tree.root() && !m_descend)))
        Exception::raise(ExceptionName::InternalInconsistency, QStringLiteral("Illegal attempt to reset OFXReader"));
    Translator::setImportFiles(paths);
    resetWalk();
    m_readError.clear();
    m_converterComplaint.clear();
    m_conversionSeconds = 0;
    if (paths.isEmpty()) {
        m_readError = QStringLiteral("No OFX file was given.");
        log::warning(m_readError);
        // One step, which fails the read with the reason.
        setProgressRange({0, 1});
        return;
    }
    // The file is read once the read begins: an assistant that names its files up front reads them with a
    // fresh reader later.
    m_loading = std::make_shared<Loading>();
    // One statement is read per reader: of several paths the last one counts.
    m_loading->path = paths.last();
    // One step until the tree is there; the walk's length is known then.
    setProgressRange({0, 1});
}

void OFXReader::startLoading() {
    // The document type is read from the resources here, before the thread needs it.
    documentType();
    m_loading->started = true;
    // The lambda holds the shared Loading and a copy of the converter, and captures no this, so it
    // touches no member of the reader from the other thread.
    std::thread([loading = m_loading, converter = m_converter] {
        Loaded loaded;
        // An exception leaving a thread's function would end the program, so each one is turned
        // into an error text. The result is replaced as a whole, so no half-filled tree goes with
        // the error.
        try {
            loaded = load(loading->path, converter);
        } catch (const std::exception& e) {
            loaded = Loaded{};
            loaded.error = QString::fromUtf8(e.what());
        } catch (...) {
            loaded = Loaded{};
            loaded.error = QStringLiteral("The OFX file could not be read.");
        }
        // The lock is taken only for handing over the finished result; the long work above runs
        // without it, so the waiting side is not held up.
        const std::lock_guard<std::mutex> lock(loading->mutex);
        loading->loaded = std::move(loaded);
        loading->done = true;
        loading->ready.notify_all();
    }).detach();
}

// Runs on the loading thread and works on its arguments alone. A failed parse clears the nodes, so
// an error never comes with part of a tree, and the converter's complaint is added as the likely
// cause.
OFXReader::Loaded OFXReader::load(const QString& path, const OFXConverter& converter) {
    Loaded loaded;
    const QString xml = ofxData(path, converter, &loaded);
    if (loaded.error.isEmpty() && !loaded.tree.parse(xml, &loaded.error)) {
        loaded.tree.nodes.clear();
        loaded.error = withComplaint(loaded.error, loaded.converterComplaint);
    }
    return loaded;
}

// Returns false while the thread is still busy and true once its result has been taken. True does
// not mean success: a failed load leaves its reason in m_readError, which internaliseNext raises.
bool OFXReader::takeLoaded() {
    if (!m_loading->started)
        startLoading();
    Loaded loaded;
    {
        std::unique_lock<std::mutex> lock(m_loading->mutex);
        // A short wait, then the event loop has its turn until the next slice looks again.
        if (!m_loading->ready.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_loading->done; })) {
            if (timerTask())
                timerTask()->endSlice();
            return false;
        }
        loaded = std::move(m_loading->loaded);
    }
    // Done after the block above has released the lock. Dropping what may be the last share inside
    // it would destroy the mutex while it is still locked.
    m_loading.reset();
    m_tree = std::move(loaded.tree);
    m_converterComplaint = loaded.converterComplaint;
    m_conversionSeconds = loaded.conversionSeconds;
    m_readError = loaded.error;
    if (!m_readError.isEmpty()) {
        log::warning(m_readError);
        return true;
    }
    // The walk starts at the root with its children still to be entered, and the progress range
    // changes from the single loading step to the number of elements.
    m_cursor = m_tree.root();
    m_descend = true;
    m_numberOfElements = m_tree.numberOfElements();
    setProgressRange({0, m_numberOfElements});
    return true;
}

// Gives the XML to parse, or an empty string with loaded->error set. Text that is already XML is
// returned whole; SGML goes through the converter first.
QString OFXReader::ofxData(const QString& path, const OFXConverter& converter, Loaded* loaded) {
    const QFileInfo info(path);
    // Refuses by the size on disk, before any bytes are read. The same bound goes to readFile as
    // its budget, which catches a file that grows in the meantime.
    if (info.exists() && info.size() > MaxFileBytes) {
        loaded->error =
            QStringLiteral("The file \"%1\" is larger than 64 MB and is not read as a statement.").arg(info.fileName());
        return {};
    }
    const ImportText::Result read = ImportText::readFile(path, MaxFileBytes);
    if (!read.ok()) {
        loaded->error = read.error;
        return {};
    }
    const QString& text = read.text;
    // The body starts at the OFX element in any letter case, or else at the first tag. What comes
    // before is the header.
    qsizetype body = text.indexOf(QStringLiteral("<OFX>"), 0, Qt::CaseInsensitive);
    if (body < 0)
        body = text.indexOf(u'<');
    if (body < 0) {
        loaded->error = QStringLiteral("The file \"%1\" holds no OFX data.").arg(info.fileName());
        return {};
    }
    // Only the part before the body is searched, so the word turning up in a memo does not send an
    // XML file to the converter. A header line such as "DATA:OFXSGML" does.
    const QString header = text.left(body);
    if (header.contains(QStringLiteral("OFXSGML"), Qt::CaseInsensitive))
        return xmlData(text.mid(body), converter, loaded);
    return text;
}

// Wraps the body as a full SGML document and converts it, noting how long that took. The text goes
// out and comes back as UTF-8, which matches the encoding the converter is started with.
QString OFXReader::xmlData(const QString& body, const OFXConverter& converter, Loaded* loaded) {
    QElapsedTimer timer;
    timer.start();
    const OFXConverter::Result result = converter.convert(sgmlDocumentForBody(body).toUtf8());
    loaded->conversionSeconds = double(timer.nsecsElapsed()) / 1e9;
    // What the converter found wrong is the likeliest reason a read fails later on: the user sees it then.
    if (result.exitCode != 0 || !result.ok())
        loaded->converterComplaint = result.firstError;
    if (!result.ok()) {
        loaded->error = result.error;
        return {};
    }
    return QString::fromUtf8(result.xml);
}

// Banks write names such as "AT&T" with a bare ampersand, which SGML would take as the start of an
// entity. "A&B &lt; C&#38;D" becomes "A&amp;B &lt; C&#38;D": the first ampersand is escaped, the
// other two already begin references and stay.
QString OFXReader::escapeRawAmpersands(const QString& body) {
    static const QStringList entities = {QStringLiteral("amp;"), QStringLiteral("lt;"), QStringLiteral("gt;"),
                                         QStringLiteral("quot;"), QStringLiteral("apos;")};
    QString out;
    out.reserve(body.size() + 64);
    const qsizetype n = body.size();
    // Marks where the text not yet written to out begins. Stretches without a bare ampersand are
    // copied in one piece, the last of them after the loop.
    qsizetype copied = 0;
    for (qsizetype i = body.indexOf(u'&'); i >= 0; i = body.indexOf(u'&', i + 1)) {
        bool reference = false;
        if (i + 1 < n && body[i + 1] == u'#') {
            qsizetype j = i + 2;
            const bool hex = j < n && (body[j] == u'x' || body[j] == u'X');
            if (hex)
                ++j;
            const qsizetype digits = j;
            auto isDigit = [hex](QChar c) {
                return (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
            };
            while (j < n && isDigit(body[j]))
                ++j;
            // A character reference needs at least one digit and the closing semicolon, so "&#;"
            // and "&#12 " count as bare ampersands.
            reference = j > digits && j < n && body[j] == u';';
        } else {
            for (const QString& e : entities)
                if (QStringView(body).mid(i + 1, e.size()) == e) {
                    reference = true;
                    break;
                }
        }
        if (!reference) {
            // The ampersand itself goes out with the stretch before it, and "amp;" follows.
            out += QStringView(body).mid(copied, i + 1 - copied);
            out += QStringView(u"amp;");
            copied = i + 1;
        }
    }
    out += QStringView(body).mid(copied);
    return out;
}

// Puts the document type in front of the body and declares the elements it does not know, such as
// a bank's own extensions, so the converter can tell how each of them ends.
QString OFXReader::sgmlDocumentForBody(const QString& body) {
    const DocumentType& type = documentType();
    QSet<QString> opened, closed;
    const qsizetype n = body.size();
    for (qsizetype i = body.indexOf(u'<'); i >= 0 && i + 1 < n; i = body.indexOf(u'<', i + 1)) {
        qsizetype j = i + 1;
        const bool end = body[j] == u'/';
        if (end)
            ++j;
        // A "<" not followed by a letter, as in "< 5" or "<?", is no element tag and is passed
        // over.
        if (j >= n || !isNameStart(body[j]))
            continue;
        const qsizetype start = j;
        while (j < n && isNameChar(body[j]))
            ++j;
        // Names are compared in upper case, so "<x.id>" and "<X.ID>" need a single declaration.
        const QString name = body.mid(start, j - start).toUpper();
        if (type.declared.contains(name))
            continue;
        (end ? closed : opened).insert(name);
    }
    // Whether an end tag appears anywhere in the body decides the declaration. An element that is
    // closed gets "- - ANY": both tags are required and it may hold other elements. One that is
    // never closed, as X.ID in "<X.ID>3000", gets "- O (#PCDATA)": plain text with an end tag that
    // may be missing.
    QString declarations;
    for (const QString& name : std::as_const(opened))
        declarations += closed.contains(name) ? QStringLiteral("<!ELEMENT %1 - - ANY>\n").arg(name)
                                              : QStringLiteral("<!ELEMENT %1 - O (#PCDATA)>\n").arg(name);
    // An end tag whose element was never opened is declared too; names in both sets already have
    // their declaration, and a second one would be an error in SGML.
    for (const QString& name : std::as_const(closed))
        if (!opened.contains(name))
            declarations += QStringLiteral("<!ELEMENT %1 - - ANY>\n").arg(name);
    return QStringLiteral("<!DOCTYPE OFX [\n") + type.text + declarations + QStringLiteral("]>\n") +
           escapeRawAmpersands(body);
}

// Does one slice of the read: it looks for the loaded tree, or runs the machine to its next
// milestone. It returns null while the file is still loading, otherwise the object on top of the
// scoped stack. Failures leave as exceptions.
Object* OFXReader::internaliseNext() {
    if (m_loading && !takeLoaded())
        return nullptr;
    if (!m_readError.isEmpty())
        Exception::raise(ExceptionName::Generic, m_readError);
    try {
        m_parser->advance();
    } catch (const Exception& e) {
        // Raised again under the same name and user info, with only the reason extended.
        Exception::raise(e.name(), withConverterComplaint(e.reason()), e.userInfo());
    }
    // The same end-of-walk test as in setImportFiles: no tree, or the cursor back at the root
    // after its children.
    const bool walked = m_cursor == OFXTree::None || (m_cursor == m_tree.root() && !m_descend);
    if (m_parser->isTerminal()) {
        // A machine that stops with elements left found no transition for one of them. Raising
        // here keeps a partly read statement from passing as a complete one.
        if (!walked)
            Exception::raise(
                ExceptionName::Generic,
                withConverterComplaint(QStringLiteral("The OFX file could not be read past its element %1.")
                                           .arg(m_tree.node(m_cursor).value)));
        setProgressRange({m_numberOfElements, m_numberOfElements});
        return top();
    }
    // The last elements are entered before the handlers that end their aggregates run (a statement's balance
    // among them): the read is done only when the walk is, so until then the count stays short of the total.
    if (walked && ++m_stepsAfterWalk > OFXTree::MaxDepth + 2)
        Exception::raise(ExceptionName::Generic,
                         withConverterComplaint(QStringLiteral("The OFX file could not be read to its end.")));
    // With 200 elements the count reported is at most 199 until the machine has ended. The test
    // for 0 keeps the unsigned subtraction from wrapping around.
    const uint32_t last = m_numberOfElements > 0 ? m_numberOfElements - 1 : 0;
    setProgressRange({std::min(m_processed, last), m_numberOfElements});
    return top();
}

QString OFXReader::withConverterComplaint(const QString& reason) const {
    return withComplaint(reason, m_converterComplaint);
}

QString OFXReader::withComplaint(const QString& reason, const QString& complaint) {
    if (complaint.isEmpty())
        return reason;
    return QStringLiteral("%1 The OFX converter reported: %2").arg(reason, complaint);
}

// Every bad value is logged and counted, but only the first KeptMessages sentences are kept, so a
// badly broken file cannot fill the memory with them.
void OFXReader::noteBadValue(const QString& element, const QString& text, const QString& error) {
    const QString message =
        QStringLiteral("The token \"%1\" of the element %2 in the input file resulted in the following error: \"%3.\" "
                       "The reader will skip the transaction and attempt to read the rest of the input.")
            .arg(text, element, error);
    log::warning(message);
    if (m_messages.size() < KeptMessages)
        m_messages << message;
    ++m_badRecordCount;
}

// The walk ------------------------------------------------------------------------------------------------

QString OFXReader::tokenForNode(int32_t index) const {
    // Gives a null string for no node and for the document node, which nextChildToken then steps
    // over.
    if (index == OFXTree::None)
        return {};
    const OFXTree::Node& node = m_tree.node(index);
    return node.kind == OFXTree::Kind::Document ? QString() : node.value;
}

// Moves the cursor one step and returns the name of the node entered, or null when an aggregate
// has no more children, which tells the machine to end it. For A holding B and C, whose texts are
// read by elementTextToken, the calls give "B", "C" and then null with the cursor back on A. The
// call after that goes on with A's next sibling, since m_descend is now false.
QString OFXReader::nextChildToken() {
    while (m_cursor != OFXTree::None) {
        const OFXTree::Node& at = m_tree.node(m_cursor);
        int32_t next = m_descend && at.firstChild != OFXTree::None ? at.firstChild : at.nextSibling;
        // The root is never left for a sibling, so once the walk has ended further calls keep
        // giving null without moving.
        if (m_cursor == m_tree.root() && !m_descend)
            next = OFXTree::None;
        if (next == OFXTree::None) {
            if (at.parent != OFXTree::None)
                m_cursor = at.parent;
            m_descend = false;
            return {};
        }
        // Each node counts once, as it is entered; climbing back to a parent is no progress.
        ++m_processed;
        m_cursor = next;
        m_descend = true;
        const QString token = tokenForNode(next);
        // In upper case, because the grammar's literals are matched exactly. A node without a name
        // is not returned: the loop goes on from it into its children or to its sibling.
        if (!token.isEmpty())
            return token.toUpper();
    }
    return {};
}

// Joins the values of the element's direct children with spaces. The cursor stays on the element,
// and clearing m_descend makes the next step pass its children by.
QString OFXReader::elementTextToken() {
    if (m_cursor == OFXTree::None)
        return {};
    QStringList parts;
    for (int32_t child = m_tree.node(m_cursor).firstChild; child != OFXTree::None;
         child = m_tree.node(child).nextSibling) {
        const QString token = tokenForNode(child);
        if (!token.isEmpty())
            parts << token;
    }
    // The children are not entered one by one, so they are added to the progress count here in one
    // go.
    m_processed += m_tree.numberOfElementsBelow(m_cursor);
    m_descend = false;
    // An element without content gives null and not an empty string, which the machine treats as
    // no token; setLeaf turns it into an empty value.
    if (parts.isEmpty())
        return {};
    return stripSXWhitespaceFromToken(parts.join(u' '));
}

// Passes over an element with everything below it, counting the nodes as processed. Its own name
// is returned, so the machine gets a token even though nothing was read.
QString OFXReader::skipCurrentToken() {
    if (m_cursor == OFXTree::None)
        return {};
    m_processed += m_tree.numberOfElementsBelow(m_cursor);
    m_descend = false;
    return tokenForNode(m_cursor);
}

// Cuts whitespace, line breaks included, from the end only; leading whitespace is kept.
QString OFXReader::stripSXWhitespaceFromToken(const QString& token) {
    qsizetype e = token.size();
    while (e > 0 && (token[e - 1] == u' ' || token[e - 1] == u'\t' || token[e - 1] == u'\n' || token[e - 1] == u'\r'))
        --e;
    return token.left(e);
}

// Brings a date to the 14 digits of year, month, day, hour, minute and second. Eight digits get
// six zeros and so mean midnight. Anything beyond the fourteenth character, such as fractions of a
// second or a time zone, is cut off.
QString OFXReader::completeDateString(const QString& text) {
    if (text.size() < 15)
        return text + QString(14 - std::min<qsizetype>(text.size(), 14), u'0');
    return text.left(14);
}

// Reads an amount exactly or refuses it with the reason in problem, which may be null. A point or
// a comma serves as the decimal mark, once: "-12,50" is read as -12.50, while "1,234.56" is
// refused at its second mark, since grouping is not accepted.
std::optional<Decimal> OFXReader::readAmount(const QString& raw, QString* problem) {
    const auto refused = [problem](const QString& why) -> std::optional<Decimal> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const QString text = trimBlanks(raw);
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    bool digits = false, point = false;
    QString normal = text.left(i);
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
            normal += c;
        } else if ((c == u'.' || c == u',') && !point) {
            point = true;
            normal += u'.';
        } else {
            return refused(LeftOutRecords::notANumberProblem());
        }
    }
    // Catches texts such as "-", "." or an empty one, which pass the loop above without a digit.
    if (!digits)
        return refused(LeftOutRecords::notANumberProblem());
    // More whole digits than a double keeps to the cent is no statement amount.
    qsizetype whole = 0;
    // Leading zeros and the sign do not count: "-007.50" has one whole digit.
    bool leading = true;
    for (QChar c : std::as_const(normal)) {
        if (c == u'.')
            break;
        if (c < u'0' || c > u'9' || (leading && c == u'0'))
            continue;
        leading = false;
        ++whole;
    }
    if (whole > MaxAmountDigits)
        return refused(LeftOutRecords::tooManyDigitsProblem());
    const std::optional<Decimal> value = Decimal::fromString(normal);
    if (!value || value->isNaN())
        return refused(LeftOutRecords::notANumberProblem());
    // The digit count above does not see the decimal places; this last test asks whether the value
    // as a whole survives being held as a double.
    if (const QString kept = LeftOutRecords::amountProblem(*value); !kept.isEmpty())
        return refused(kept);
    // A zero is kept as zero, whatever sign the file gave it.
    return value->isZero() ? Decimal() : *value;
}

// Nothing is returned for a text that is not a date, and the caller decides what that means. The
// time is taken as local time.
std::optional<QDateTime> OFXReader::readDate(const QString& raw) const {
    const QString text = completeDateString(trimBlanks(raw));
    if (m_dateFormat == DefaultDateFormat) {
        int v[6] = {};
        static const int widths[6] = {4, 2, 2, 2, 2, 2};
        qsizetype at = 0;
        // Cuts the text into fields by the widths above, which add up to the 14 characters that
        // completeDateString guarantees, so the index stays within the text. A character other
        // than a digit refuses the date.
        for (int f = 0; f < 6; ++f)
            for (int k = 0; k < widths[f]; ++k, ++at) {
                const QChar c = text[at];
                if (c < u'0' || c > u'9')
                    return std::nullopt;
                v[f] = v[f] * 10 + (c.unicode() - u'0');
            }
        const QDate date(v[0], v[1], v[2]);
        const QTime time(v[3], v[4], v[5]);
        // The digits alone do not make a date: a month 13 or an hour 25 fails here.
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        return LocalInstants::dateTimeOf(date, time);
    }
    // For a format from the preferences. The text has already been padded or cut to 14 characters
    // at this point.
    const CalendarDateFormatter formatter(m_dateFormat, false);
    QVariant value;
    if (!formatter.getObjectValue(&value, text, nullptr) || !value.canConvert<QDateTime>())
        return std::nullopt;
    return value.toDateTime();
}

// Handlers -------------------------------------------------------------------------------------------------

KXFiniteStateMachineDelegate::Tokenizer OFXReader::tokenizerNamed(const QString& name) {
    // Binds the names used in the grammar to the three tokenizers. For any other name the function
    // is empty, and the state then gets a null token.
    if (name == u"nextChildToken")
        return [this] { return nextChildToken(); };
    if (name == u"elementTextToken")
        return [this] { return elementTextToken(); };
    if (name == u"skipCurrentToken")
        return [this] { return skipCurrentToken(); };
    return {};
}

// Called once for each state when the delegate is set. A name ending in "_set" is a leaf's
// handler, a name in the table starts or ends an aggregate, and any other state gets no handler
// and only passes control on.
KXFiniteStateMachineDelegate::Handler OFXReader::handlerNamed(const QString& name) {
    using namespace Qt::StringLiterals;
    using Mark = void (*)(OFXReader&);
    // What the start and end of each aggregate do.
    static const QHash<QString, Mark> marks = {
        {u"BANKACCTFROM_begin"_s, [](OFXReader& r) { r.newAccount(AccountType::Bank, true); }},
        {u"CCACCTFROM_begin"_s, [](OFXReader& r) { r.newAccount(AccountType::CreditCard, true); }},
        {u"BANKACCTTO_begin"_s, [](OFXReader& r) { r.newAccount(AccountType::Bank, false); }},
        {u"CCACCTTO_begin"_s, [](OFXReader& r) { r.newAccount(AccountType::CreditCard, false); }},
        {u"BANKACCTFROM_end"_s, [](OFXReader& r) { r.endFromAccount(); }},
        {u"CCACCTFROM_end"_s, [](OFXReader& r) { r.endFromAccount(); }},
        {u"BANKACCTTO_end"_s, [](OFXReader& r) { r.endToAccount(); }},
        {u"CCACCTTO_end"_s, [](OFXReader& r) { r.endToAccount(); }},
        {u"STMTRS_end"_s, [](OFXReader& r) { r.m_currentAccount = nullptr; }},
        {u"CCSTMTRS_end"_s, [](OFXReader& r) { r.m_currentAccount = nullptr; }},
        {u"STMTTRN_begin"_s, [](OFXReader& r) { r.beginTransaction(); }},
        {u"STMTTRN_end"_s, [](OFXReader& r) { r.endTransaction(); }},
        {u"LEDGERBAL_begin"_s, [](OFXReader& r) { r.beginBalance(QStringLiteral("Balance"), true); }},
        {u"AVAILBAL_begin"_s, [](OFXReader& r) { r.beginBalance(QStringLiteral("AvailableBalance"), true); }},
        {u"BAL_begin"_s, [](OFXReader& r) { r.beginBalance(QString(), false); }},
        {u"LEDGERBAL_end"_s, [](OFXReader& r) { r.endLedgerBalance(); }},
        {u"AVAILBAL_end"_s, [](OFXReader& r) { r.endBalance(); }},
        {u"BAL_end"_s, [](OFXReader& r) { r.endBalance(); }},
        {u"CURRENCY_begin"_s, [](OFXReader& r) { r.beginCurrency(); }},
        {u"ORIGCURRENCY_begin"_s, [](OFXReader& r) { r.beginCurrency(); }},
        {u"CURRENCY_end"_s, [](OFXReader& r) { r.endCurrency(false); }},
        {u"ORIGCURRENCY_end"_s, [](OFXReader& r) { r.endCurrency(true); }},
    };
    if (name.endsWith(u"_set"_s)) {
        // Takes off the four characters of "_set", so "TRNAMT_set" sets the leaf TRNAMT.
        const QString element = name.chopped(4);
        return [this, element](const QString& text) { setLeaf(element, text); };
    }
    if (const Mark mark = marks.value(name))
        return [this, mark](const QString&) { mark(*this); };
    return {};
}

// Gives null when the stack is empty, which the end handlers test through their casts.
ManagedObject* OFXReader::popScopedObject() { return m_scopedObjects.isEmpty() ? nullptr : m_scopedObjects.takeLast(); }

// Creates the account at the aggregate's start, before its identity is known; the end handlers
// replace it if the account has been met before. Only a statement's own account becomes current,
// because transactions and balances are attached to the current account and a transfer's target
// must not take its place.
LedgerAccount* OFXReader::newAccount(FourCharCode type, bool makesCurrent) {
    AccountingLibrary* library = document()->accountingLibrary();
    auto* account = document()->managedObjectContext()->insert<LedgerAccount>(LedgerAccount::EntityName);
    account->setType(type);
    library->generalLedger()->addAccountsObject(account);
    pushScopedObject(account);
    if (makesCurrent)
        m_currentAccount = account;
    return account;
}

void OFXReader::endFromAccount() {
    auto* account = dynamic_cast<LedgerAccount*>(popScopedObject());
    // The lookup may delete the account just read in favour of an earlier one, so m_currentAccount
    // has to be set to its result.
    m_currentAccount = account ? existingAccountForAccount(account) : nullptr;
}

void OFXReader::endToAccount() {
    // The account is popped before top() is asked, because the transaction it belongs to lies
    // right beneath it.
    auto* account = dynamic_cast<LedgerAccount*>(popScopedObject());
    auto* leg = dynamic_cast<LedgerTransaction*>(top());
    if (!account)
        return;
    LedgerAccount* existing = existingAccountForAccount(account);
    if (leg)
        leg->setTransferAccount(existing);
}

// Lets two statements for one account in the same read share a single object. The key joins both
// identifiers, so "123" at bank "9" is "123.9". When either is missing there is no match, and the
// account stays as a new one with a generated name.
LedgerAccount* OFXReader::existingAccountForAccount(LedgerAccount* account) {
    if (!account->ofxID().isEmpty() && !account->ofxBankID().isEmpty()) {
        const QString key = QStringLiteral("%1.%2").arg(account->ofxID(), account->ofxBankID());
        if (LedgerAccount* existing = m_existingAccounts.value(key)) {
            // The duplicate leaves its ledger before it is deleted. The test keeps an account that
            // is looked up twice from being deleted as its own duplicate.
            if (existing != account) {
                if (Ledger* ledger = account->ledger())
                    ledger->removeAccountsObject(account);
                document()->managedObjectContext()->deleteObject(account);
            }
            return existing;
        }
        account->setName(nextUntitledNameForObject(account));
        m_existingAccounts.insert(key, account);
        return account;
    }
    account->setName(nextUntitledNameForObject(account));
    return account;
}

// An empty code is a caller's error and raises; an unknown one gives null.
Currency* OFXReader::existingCurrencyForCode(const QString& code) const {
    if (code.isEmpty())
        Exception::raise(ExceptionName::InvalidArgument, QStringLiteral("Invalid parameter not satisfying: aValue"));
    return m_existingCurrencies.value(code);
}

// Creates the leg inside a temporary journal entry, which endTransaction takes apart again. Any
// other leg found in that entry by then is treated as belonging to the same transaction.
void OFXReader::beginTransaction() {
    ObjectContext* context = document()->managedObjectContext();
    auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    if (m_currentAccount)
        leg->setAccount(m_currentAccount);
    auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
    entry->addTransactionsObject(leg);
    m_pendingEntries.insert(leg, entry);
    // Cleared so that a transaction without its own user date or amount does not inherit those of
    // the one before.
    m_userDate.reset();
    m_readAmount.reset();
    pushScopedObject(leg);
}

// Finishes a transaction: a leg with a bad value is deleted with its entry, and any other is freed
// from the temporary entry and filed with a date and its sibling legs.
void OFXReader::endTransaction() {
    auto* leg = dynamic_cast<LedgerTransaction*>(popScopedObject());
    if (!leg)
        return;
    // The leg is taken out of both maps, whatever comes of it, so neither keeps a pointer to a leg
    // that may be deleted below.
    JournalEntry* entry = m_pendingEntries.take(leg);
    if (const QStringList bad = m_badLegs.take(leg); !bad.isEmpty()) {
        const QString where = leg->ofxID().isEmpty()
                                  ? localizedString(QStringLiteral("A transaction"))
                                  : localizedString(QStringLiteral("The transaction \"%1\"")).arg(leg->ofxID());
        leftOutRecords().add(LeftOutRecords::note(where, bad[0], bad[1], bad[2]));
        endRecordReads();
        // A transaction with an amount or date that could not be read is skipped whole, never filed as 0.
        // The entry lets go of its legs first, so no leg is deleted from a live entry (which would balance it).
        ObjectContext* context = document()->managedObjectContext();
        // The legs are collected before the entry gives them up, since afterwards it could no
        // longer name them.
        QList<LedgerTransaction*> legs{leg};
        if (entry) {
            for (LedgerTransaction* other : entry->transactions())
                if (other != leg)
                    legs << other;
            entry->setTransactions({});
            context->deleteObject(entry);
        }
        for (LedgerTransaction* gone : std::as_const(legs))
            context->deleteObject(gone);
        return;
    }
    // The user's date wins over the posting date, and the present moment stands in when neither is
    // valid.
    QDateTime date = m_userDate ? *m_userDate : leg->clearedDate();
    if (!date.isValid())
        date = QDateTime::currentDateTime();
    QList<LedgerTransaction*> siblings;
    if (entry) {
        for (LedgerTransaction* other : entry->transactions())
            if (other != leg)
                siblings << other;
        // The legs are detached before the temporary entry is deleted, because they live on in the
        // entry filed below.
        entry->setTransactions({});
        document()->managedObjectContext()->deleteObject(entry);
    }
    // Hands on the decimal as it was read, beside the double the leg holds. For a leg of -20 with
    // one sibling of 20, the sibling gets the exact 20 as well; with several siblings, or with
    // another amount, they are left as they are.
    if (m_readAmount) {
        setReadAmount(*m_readAmount, leg);
        // A transfer's far leg is the amount's other side.
        if (siblings.size() == 1 && siblings.first()->amount() == -leg->amount())
            setReadAmount(m_readAmount->negated(), siblings.first());
    }
    addJournalEntryForTransaction(leg, date, QString(), siblings);
}

// An aggregate without a fixed name passes hasName as false and takes its name from a NAME
// element. The amount and the bad mark are cleared, so nothing carries over from the previous
// balance.
void OFXReader::beginBalance(const QString& name, bool hasName) {
    auto* balance = document()->managedObjectContext()->insert<LedgerAccountBalance>(LedgerAccountBalance::EntityName);
    if (hasName)
        balance->setName(name);
    if (m_currentAccount)
        balance->setAccount(m_currentAccount);
    m_balanceAmount.reset();
    m_badBalance = false;
    pushScopedObject(balance);
}

// The ledger balance is the one that becomes the account's expected balance, with its own date.
// After an unreadable amount it is dropped instead, and no expected balance is set.
void OFXReader::endLedgerBalance() {
    ManagedObject* balance = popScopedObject();
    if (m_badBalance) {
        m_badBalance = false;
        dropBalance(balance);
        return;
    }
    const auto* ledger = dynamic_cast<LedgerAccountBalance*>(balance);
    if (m_currentAccount && m_balanceAmount)
        setExpectedBalance(*m_balanceAmount, m_currentAccount, ledger ? ledger->date() : QDateTime());
}

// Other balances are only kept with the account or, if their amount was unreadable, dropped.
void OFXReader::endBalance() {
    ManagedObject* balance = popScopedObject();
    if (m_badBalance) {
        m_badBalance = false;
        dropBalance(balance);
    }
}

// Needs both the code and a usable rate, else the aggregate has no effect. A currency that already
// exists is returned as it is, and its own exchange rate is not changed by the file.
Currency* OFXReader::currencyForAggregate() {
    if (m_currencyCode.isEmpty() || !m_currencyRate)
        return nullptr;
    if (Currency* existing = existingCurrencyForCode(m_currencyCode))
        return existing;
    auto* currency = document()->managedObjectContext()->insert<Currency>(Currency::EntityName);
    currency->setName(nextUntitledNameForObject(currency));
    currency->setExchangeRate(m_currencyRate->toDouble());
    currency->setCurrencyCode(m_currencyCode);
    document()->accountingLibrary()->addCurrenciesObject(currency);
    // One currency per code per read.
    m_existingCurrencies.insert(m_currencyCode, currency);
    return currency;
}

void OFXReader::endCurrency(bool original) {
    Currency* currency = currencyForAggregate();
    // The aggregate puts nothing on the stack, so the top is still the transaction it stands in.
    auto* leg = dynamic_cast<LedgerTransaction*>(top());
    if (!currency || !leg)
        return;
    if (original) {
        leg->setOriginalCurrency(currency);
        leg->setOriginalExchangeRate(m_currencyRate->toDouble());
        // The amount is now the one the leg worked out from its original amount.
        m_readAmount.reset();
        return;
    }
    // An amount already in the leg's own currency needs no conversion.
    if (leg->currency() == currency)
        return;
    // The amount must have been read by now. With a CURRATE of 0.8 the stored rate is 1.25, so 10
    // becomes 12.5 and the 10 is kept as the original amount. The exact decimal is preferred; the
    // leg's double serves when there is none.
    const Decimal read = m_readAmount ? *m_readAmount : Decimal::fromDouble(leg->amount());
    m_readAmount = *m_currencyRate * read;
    leg->setAmount(m_readAmount->toDouble());
    leg->setOriginalCurrency(currency);
    leg->setOriginalAmount(read.toDouble());
}

// Gives the account that identifying elements apply to, and raises when there is none, so the
// callers can use the result without a test.
LedgerAccount* OFXReader::accountFor(const QString& element) const {
    if (!m_currentAccount)
        misplaced(element);
    return m_currentAccount;
}

// The transaction must be on top of the stack; an element that belongs to one but stands elsewhere
// ends the read.
LedgerTransaction* OFXReader::legFor(const QString& element) const {
    auto* leg = dynamic_cast<LedgerTransaction*>(top());
    if (!leg)
        misplaced(element);
    return leg;
}

// The same rule for balances: the top of the stack must be one.
LedgerAccountBalance* OFXReader::balanceFor(const QString& element) const {
    auto* balance = dynamic_cast<LedgerAccountBalance*>(top());
    if (!balance)
        misplaced(element);
    return balance;
}

// Finds the element's setter by name and calls it. A missing text is passed on as an empty string,
// so setters do not have to tell null from empty.
void OFXReader::setLeaf(const QString& element, const QString& raw) {
    using namespace Qt::StringLiterals;
    using Leaf = void (*)(OFXReader&, const QString& element, const QString& text);
    // What each leaf element sets; an element not listed is read and ignored.
    static const QHash<QString, Leaf> leaves = {
        {u"ACCTID"_s, [](OFXReader& r, const QString& e, const QString& t) { r.accountFor(e)->setOfxID(t); }},
        {u"BANKID"_s, [](OFXReader& r, const QString& e, const QString& t) { r.accountFor(e)->setOfxBankID(t); }},
        {u"BRANCHID"_s, [](OFXReader& r, const QString& e, const QString& t) { r.accountFor(e)->setOfxBranchID(t); }},
        {u"ACCTTYPE"_s,
         [](OFXReader& r, const QString& e, const QString& t) {
             LedgerAccount* account = r.accountFor(e);
             // Other types, such as one the table does not know, leave the type that newAccount
             // set from the kind of aggregate.
             if (t == u"CHECKING"_s || t == u"SAVINGS"_s || t == u"MONEYMRKT"_s)
                 account->setType(AccountType::Bank);
             else if (t == u"CREDITLINE"_s)
                 account->setType(AccountType::CreditLine);
         }},
        {u"DESCRIPTION"_s,
         [](OFXReader& r, const QString& e, const QString& t) { r.accountFor(e)->setAccountDescription(t); }},
        {u"TRNTYPE"_s,
         [](OFXReader& r, const QString& e, const QString& t) {
             LedgerTransaction* leg = r.legFor(e);
             if (const FourCharCode type = transactionTypeFor(t))
                 leg->setTransactionType(type);
         }},
        {u"TRNAMT"_s,
         [](OFXReader& r, const QString& e, const QString& t) {
             LedgerTransaction* leg = r.legFor(e);
             QString problem;
             // The leg gets the double and m_readAmount the exact decimal, which endTransaction
             // and endCurrency work with. A bad amount only marks the leg; reading goes on to the
             // end of the transaction.
             if (const auto amount = readAmount(t, &problem)) {
                 leg->setAmount(amount->toDouble());
                 r.m_readAmount = *amount;
             } else
                 r.markBadLeg(leg, e, t, QStringLiteral("Invalid number"), localizedString(QStringLiteral("amount")),
                              problem);
         }},
        {u"DTPOSTED"_s,
         [](OFXReader& r, const QString& e, const QString& t) {
             LedgerTransaction* leg = r.legFor(e);
             if (const auto date = r.readDate(t))
                 leg->setClearedDate(*date);
             else
                 r.markBadLeg(leg, e, t, QStringLiteral("Invalid date"), localizedString(QStringLiteral("date")),
                              localizedString(QStringLiteral("is not a date")));
         }},
        {u"DTUSER"_s,
         [](OFXReader& r, const QString& e, const QString& t) {
             LedgerTransaction* leg = r.legFor(e);
             // Held apart from the leg's cleared date, because it only decides the date under
             // which the entry is filed.
             if (const auto date = r.readDate(t))
                 r.m_userDate = *date;
             else
                 r.markBadLeg(leg, e, t, QStringLiteral("Invalid date"), localizedString(QStringLiteral("date")),
                              localizedString(QStringLiteral("is not a date")));
         }},
        {u"FITID"_s, [](OFXReader& r, const QString& e, const QString& t) { r.legFor(e)->setOfxID(t); }},
        {u"CHECKNUM"_s,
         [](OFXReader& r, const QString& e, const QString& t) { r.legFor(e)->setChequeNumber(chequeNumberOf(t)); }},
        {u"NAME"_s,
         [](OFXReader& r, const QString& e, const QString& t) {
             // The element occurs in transactions and in balances, so the object on top of the
             // stack decides whose name it is.
             if (auto* leg = dynamic_cast<LedgerTransaction*>(r.top()))
                 leg->setName(t);
             else if (auto* balance = dynamic_cast<LedgerAccountBalance*>(r.top()))
                 balance->setName(t);
             else
                 misplaced(e);
         }},
        {u"MEMO"_s, [](OFXReader& r, const QString& e, const QString& t) { r.legFor(e)->setMemo(t); }},
        {u"REFNUM"_s, [](OFXReader& r, const QString& e, const QString& t) { r.legFor(e)->setRefNum(t); }},
        {u"BALAMT"_s, [](OFXReader& r, const QString& e, const QString& t) { r.setBalanceAmount(e, t); }},
        {u"BAL_VALUE"_s, [](OFXReader& r, const QString& e, const QString& t) { r.setBalanceAmount(e, t); }},
        {u"BALTYPE"_s,
         [](OFXReader& r, const QString& e, const QString& t) {
             LedgerAccountBalance* balance = r.balanceFor(e);
             // A type that is not listed leaves the balance's type unchanged.
             if (t == u"DOLLAR"_s)
                 balance->setType(LedgerAccountBalance::Monetary);
             else if (t == u"PERCENT"_s)
                 balance->setType(LedgerAccountBalance::Percentage);
             else if (t == u"NUMBER"_s)
                 balance->setType(LedgerAccountBalance::Numeric);
         }},
        {u"DTASOF"_s,
         [](OFXReader& r, const QString& e, const QString& t) {
             LedgerAccountBalance* balance = r.balanceFor(e);
             // A date that cannot be read leaves the balance without it but does not discard the
             // balance.
             if (const auto date = r.readDate(t))
                 balance->setDate(*date);
         }},
        {u"CURSYM"_s, [](OFXReader& r, const QString&, const QString& t) { r.m_currencyCode = t.trimmed(); }},
        {u"CURRATE"_s,
         [](OFXReader& r, const QString&, const QString& t) {
             const auto rate = readAmount(t);
             if (rate && !rate->isZero()) {
                 // The reciprocal of the file's rate is stored, so that multiplying by it converts
                 // an amount: a rate of 0.8 is kept as 1.25. The test for zero above protects this
                 // division.
                 r.m_currencyRate = Decimal(1) / *rate;
             } else {
                 // Without a rate currencyForAggregate returns null, and the leg's amount stays as
                 // it was read.
                 r.m_currencyRate.reset();
                 log::warning(QStringLiteral("The currency rate \"%1\" is not a number other than zero.").arg(t));
             }
         }},
    };
    if (const Leaf leaf = leaves.value(element))
        leaf(*this, element, raw.isNull() ? QString() : raw);
}

// The double goes into the balance object, and the exact decimal is kept for the expected balance
// that endLedgerBalance sets.
void OFXReader::setBalanceAmount(const QString& element, const QString& text) {
    LedgerAccountBalance* balance = balanceFor(element);
    if (const auto amount = readAmount(text)) {
        balance->setValue(amount->toDouble());
        m_balanceAmount = *amount;
    } else {
        // A balance read as nothing would be a false figure: the balance goes, with a warning.
        noteBadValue(element, text, QStringLiteral("Invalid number"));
        // Only marked here: the balance is still on the stack and is deleted by its end handler,
        // after it has been popped.
        m_badBalance = true;
        m_balanceAmount.reset();
    }
}

// Every problem is logged, but only the first one per leg is kept for the user's note. The order
// of field, text and problem is the one endTransaction reads back by position.
void OFXReader::markBadLeg(LedgerTransaction* leg, const QString& element, const QString& text, const QString& error,
                           const QString& field, const QString& problem) {
    noteBadValue(element, text, error);
    if (!m_badLegs.contains(leg))
        m_badLegs.insert(leg, {field, text, problem});
}

// The account lets go of the balance before the object is deleted. A null balance, from an empty
// stack, is ignored.
void OFXReader::dropBalance(ManagedObject* balance) {
    if (!balance)
        return;
    if (auto* b = dynamic_cast<LedgerAccountBalance*>(balance))
        b->setAccount(nullptr);
    document()->managedObjectContext()->deleteObject(balance);
}

// Clears both values, so an aggregate that lacks one of them cannot combine with the code or rate
// of an earlier one.
void OFXReader::beginCurrency() {
    m_currencyRate.reset();
    m_currencyCode.clear();
}

} // namespace wf
