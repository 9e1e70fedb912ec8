#pragma once

#include "foundation/Formatter.h"

namespace wf {

// Holds a format for postal codes; shows nothing and reads no value yet.
class PostalCodeFormatter : public Formatter {
public:
    const QString& format() const { return m_format; }
    void setFormat(const QString& format) { m_format = format; }

    QString stringForObjectValue(const QVariant&) const override { return QString(); }

protected:
    bool readObjectValue(QVariant*, const QString&, QString*) const override { return false; }

private:
    QString m_format;
};

} // namespace wf
