#pragma once

#include "platform/core/Error.h"
#include "reports/ReportXmlNode.h"

#include <QList>
#include <QString>

namespace wf {

class ManagedObject;
class ObjectContext;
class ReportTemplate;

// What one reading of a report file shares between its parts: where objects go, what was made (so that a
// failed read can take it all back) and the value kinds of the format. A refusal is thrown as a Failure and
// caught where the reading began.
class ReportReadState {
public:
    struct Failure {
        Error error;
    };

    ReportReadState(ReportTemplate* reportTemplate, QString sourceName);

    ReportTemplate* reportTemplate() const { return m_template; }
    ObjectContext* context() const { return m_context; }
    const QString& sourceName() const { return m_sourceName; }

    // A new object of the entity, remembered so that a failed read deletes it.
    template <class T> T* make(const QString& entityName) {
        T* object = dynamic_cast<T*>(insert(entityName));
        if (!object)
            fail(nullptr, QStringLiteral("the entity \"%1\" has no class of its own").arg(entityName));
        return object;
    }
    ManagedObject* insert(const QString& entityName);
    // Deletes an object made by this read that the format replaces (a second query or operand).
    void discard(ManagedObject* object);
    // Deletes everything this read made.
    void rollBack();

    [[noreturn]] void fail(const ReportXmlNode* node, const QString& reason) const;

    // The value kinds of the format.
    // The text rule: the pieces of character data and "macro" elements, joined by one space; null when none.
    QString text(const ReportXmlNode* node) const;
    // The leading integer, which must fit 32 bits.
    int integer(const ReportXmlNode* node, const QString& text) const;
    // A finite single-precision number read from the text; 0 when the text holds no number.
    float floatValue(const ReportXmlNode* node, const QString& text) const;
    // A float with "units": "in" (72 points) or "cm" (72 × 0.3937 points), else points.
    float length(const ReportXmlNode* node) const;
    // A colour by the colour formatter; an invalid colour (logged) when it does not read, and for "transparent".
    QColor colour(const ReportXmlNode* node) const;

private:
    ReportTemplate* m_template;
    ObjectContext* m_context;
    QString m_sourceName;
    QList<ManagedObject*> m_made;
};

} // namespace wf
