/*
 * Encodes images as PNG bytes and decodes them again, checking the byte count and the declared
 * size before any pixels are decoded.
 */
#include "model/ReportImages.h"

#include "platform/core/Log.h"

#include <QBuffer>
#include <QImageReader>

namespace wf::ReportImages {

namespace {
constexpr int MaxSide = 10000;
constexpr qsizetype MaxBytes = 16 * 1024 * 1024;
} // namespace

QByteArray archive(const QImage& image) {
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return data;
}

QImage unarchive(const QByteArray& data, const QString& whereForLog) {
    // Empty data means that there is no picture, which is no failure, so nothing is logged.
    if (data.isEmpty())
        return {};
    QImage image;
    if (data.size() <= MaxBytes) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "PNG");
        // Keeps the reader to the PNG format named above instead of letting the content choose
        // another decoder.
        reader.setDecideFormatFromContent(false);
        // Asked for before read(), so an image declared 10001 wide is refused without being
        // decoded, while 10000 by 10000 passes.
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= MaxSide && size.height() <= MaxSide)
            image = reader.read();
    }
    if (image.isNull())
        log::warning(QStringLiteral("The image of %1 does not read; it is left empty.").arg(whereForLog));
    return image;
}

} // namespace wf::ReportImages
