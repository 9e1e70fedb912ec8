#pragma once

#include "platform/core/Error.h"

namespace wf::ReportTemplateError {

inline const int InvalidFile = 1;
// User-info keys beside the description and the file path.
inline const QString LineKey = QStringLiteral("WFReportTemplateLine");
inline const QString ColumnKey = QStringLiteral("WFReportTemplateColumn");

// "<file>, line L, column C: reason", with the file, line and column in the user info.
Error make(const QString& sourceName, qint64 line, qint64 column, const QString& reason);

} // namespace wf::ReportTemplateError
