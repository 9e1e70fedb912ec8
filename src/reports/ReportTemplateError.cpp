/*
 * Puts a failure's source, position and reason into one sentence for the user, and hands the
 * source, line and column over again as separate entries, so that callers need not take the text
 * apart.
 */
#include "reports/ReportTemplateError.h"

namespace wf::ReportTemplateError {

// Callers that have no position in the text pass 0 for line and column.
Error make(const QString& sourceName, qint64 line, qint64 column, const QString& reason) {
    const QString description = QStringLiteral("The report template \"%1\" cannot be read (line %2, column %3): %4")
                                    .arg(sourceName)
                                    .arg(line)
                                    .arg(column)
                                    .arg(reason);
    return Error(ErrorDomain::ReportTemplate, InvalidFile,
                 {{ErrorKey::LocalizedDescription, description},
                  {ErrorKey::FilePath, sourceName},
                  {LineKey, line},
                  {ColumnKey, column}});
}

} // namespace wf::ReportTemplateError
