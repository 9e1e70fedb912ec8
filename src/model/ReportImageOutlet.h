/*
 * Adds a picture and its display settings to the base outlet. The getters read primitives by key,
 * while the setters use the inherited setValue so that changes are announced. The two store hooks
 * move the picture between its decoded and its stored form.
 */
#pragma once

#include "model/ReportOutlet.h"

#include <QImage>

namespace wf {

// An image outlet: the picture (kept as PNG in imageData) and how it is shown.
class ReportImageOutlet : public ReportOutlet {
public:
    using ReportOutlet::ReportOutlet;
    static inline const QString EntityName = QStringLiteral("ReportImageOutlet");

    QImage image() const { return primitive<QVariant>(QStringLiteral("image")).value<QImage>(); }
    void setImage(const QImage& image);
    bool animates() const { return primitive<bool>(QStringLiteral("animates")); }
    void setAnimates(bool flag);
    // Kept as a signed 32-bit number and cast back on reading, so 4294967295 is held as -1 and
    // still comes back unchanged.
    unsigned imageAlignment() const { return unsigned(intValue(QStringLiteral("imageAlignment"))); }
    void setImageAlignment(unsigned alignment);
    unsigned imageFrameStyle() const { return unsigned(intValue(QStringLiteral("imageFrameStyle"))); }
    void setImageFrameStyle(unsigned style);
    unsigned imageScaling() const { return unsigned(intValue(QStringLiteral("imageScaling"))); }
    void setImageScaling(unsigned scaling);

    void awakeFromFetch() override;
    void willSave() override;
    const EntityConventions& conventions() const override;
};

} // namespace wf
