#pragma once

#include "foundation/Formatter.h"

namespace wf {

// Yes/no values as text; any text reads as a boolean.
class BooleanFormatter : public Formatter {
public:
    BooleanFormatter();

    const QString& trueString() const { return m_trueString; }
    void setTrueString(const QString& text) { m_trueString = text; }
    const QString& falseString() const { return m_falseString; }
    void setFalseString(const QString& text) { m_falseString = text; }

    QString stringForObjectValue(const QVariant& value) const override;

protected:
    // True for "true", "yes" and "1" in any case; every other text, the empty one too, is false.
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;
    bool readsEmptyText() const override { return true; }

private:
    QString m_trueString;
    QString m_falseString;
};

} // namespace wf
