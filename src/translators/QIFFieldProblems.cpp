/*
 * Turns each field that could not be read into a localized sentence naming its line, and hands it
 * to report, which logs, keeps and counts it. The line is asked of the scanner at the moment of
 * the call, so a problem must be reported while the scanner still stands on the field concerned.
 * Nothing here stops the read or changes the scanner.
 */
#include "translators/QIFFieldProblems.h"

#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "translators/QIFScanner.h"

namespace wf {

void QIFFieldProblems::report(const QString& reason) {
    // The limit covers the log and the kept list alike, while the count goes on: 250 bad fields
    // give 100 messages and a count of 250.
    if (m_messages.size() < KeptMessages) {
        log::warning(reason);
        m_messages << reason;
    }
    ++m_count;
}

int QIFFieldProblems::line() const { return m_scanner.reportedLine(); }

// The three texts go in through one arg call, which fills the places in a single pass, so a token
// holding "%2" is shown as it stands. That form takes strings only, hence the number made into one
// first. The sentence puts its own full stop after the error, so the error text should come
// without one.
void QIFFieldProblems::badAmount(const QString& token, const QString& error) {
    report(localizedString(QStringLiteral("The token \"%1\" at line %2 of the input file resulted in the following "
                                          "error: \"%3.\" The parser will ignore the malformed number and attempt "
                                          "to read the rest of the input."))
               .arg(token, QString::number(m_scanner.reportedLine()), error));
}

void QIFFieldProblems::badDate(const QString& token, const QString& error) {
    report(
        localizedString(QStringLiteral("The token \"%1\" at line %2 of the input file resulted in the following error: "
                                       "\"%3.\" Valid date strings should conform to the short date format defined in "
                                       "your system settings. The parser will ignore the malformed date and attempt to "
                                       "read the rest of the input."))
            .arg(token, QString::number(m_scanner.reportedLine()), error));
}

// The token is not passed in, so the message can point to it by line only.
void QIFFieldProblems::badAccountType() {
    report(localizedString(QStringLiteral("An unexpected token appears at line %1 of the input file. The parser was "
                                          "expecting an account type such as \"Bank\" or \"CCard\". The parser will "
                                          "ignore the unexpected token and attempt to read the rest of the input."))
               .arg(m_scanner.reportedLine()));
}

void QIFFieldProblems::badHeader() {
    report(localizedString(QStringLiteral("An unexpected token appears at line %1 of the input file. The parser was "
                                          "expecting either \"Account\" or a token beginning with \"Type:\". The "
                                          "parser will ignore the unexpected token and attempt to read the rest of "
                                          "the input."))
               .arg(m_scanner.reportedLine()));
}

// Takes no error text: that the token is not recognized is the whole reason.
void QIFFieldProblems::badSecurity(const QString& token) {
    report(localizedString(QStringLiteral("QIFReader: Ignoring unrecognized token \"%1\" at line %2."))
               .arg(token)
               .arg(m_scanner.reportedLine()));
}

void QIFFieldProblems::unknownField(const QString& token) {
    report(localizedString(QStringLiteral("The field \"%1\" at line %2 of the input file is not known. The "
                                          "parser will ignore it and attempt to read the rest of the input."))
               .arg(token)
               .arg(m_scanner.reportedLine()));
}

} // namespace wf
