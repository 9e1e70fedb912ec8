#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace wf::ReportImages {

// Images of report templates and outlets are stored as PNG. Stored data is outside input: anything that does
// not decode as a PNG of sane size gives no image and one warning naming where.
QByteArray archive(const QImage& image);
QImage unarchive(const QByteArray& data, const QString& whereForLog);

} // namespace wf::ReportImages
