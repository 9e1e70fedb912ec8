/*
 * Holds an outlet's picture in two forms: a decoded QImage under "image" and PNG bytes under
 * "imageData". Fetching decodes the bytes into the image and saving encodes the image back into
 * the bytes, so a newly set image reaches the bytes only at the next save. The display settings
 * are plain attributes that go through the base class's setValue.
 */
#include "model/ReportImageOutlet.h"

#include "model/ReportImages.h"

namespace wf {

void ReportImageOutlet::setImage(const QImage& image) {
    // A null QImage is stored as an invalid QVariant, so an outlet without a picture holds nil and
    // not an empty image object.
    setValue(QStringLiteral("image"), image.isNull() ? QVariant() : QVariant(image));
}
void ReportImageOutlet::setAnimates(bool flag) { setValue(QStringLiteral("animates"), flag); }
void ReportImageOutlet::setImageAlignment(unsigned alignment) {
    setValue(QStringLiteral("imageAlignment"), qint32(alignment));
}
void ReportImageOutlet::setImageFrameStyle(unsigned style) {
    setValue(QStringLiteral("imageFrameStyle"), qint32(style));
}
void ReportImageOutlet::setImageScaling(unsigned scaling) { setValue(QStringLiteral("imageScaling"), qint32(scaling)); }

void ReportImageOutlet::awakeFromFetch() {
    ReportOutlet::awakeFromFetch();
    const QImage image = ReportImages::unarchive(primitive<QByteArray>(QStringLiteral("imageData")),
                                                 QStringLiteral("image outlet %1").arg(identifier()));
    setPrimitiveValueQuietly(image.isNull() ? QVariant() : QVariant(image), QStringLiteral("image"));
}

void ReportImageOutlet::willSave() {
    ReportOutlet::willSave();
    const QByteArray data = ReportImages::archive(image());
    // The bytes are replaced only when the new encoding differs from what is held.
    if (data != primitive<QByteArray>(QStringLiteral("imageData")))
        setPrimitiveValueForKey(data.isEmpty() ? QVariant() : QVariant(data), QStringLiteral("imageData"));
}

const EntityConventions& ReportImageOutlet::conventions() const {
    // The lambda runs once, on the first call, and extends the copy that outletConventions
    // returns, so the base class's own table is not touched.
    static const EntityConventions c = [] {
        EntityConventions c = outletConventions();
        const QStringList members = {QStringLiteral("animates"), QStringLiteral("imageAlignment"),
                                     QStringLiteral("imageFrameStyle"), QStringLiteral("imageScaling")};
        c.cached(members);
        for (const QString& key : members)
            c.nilDefault(key, 0);
        return c;
    }();
    return c;
}

} // namespace wf
