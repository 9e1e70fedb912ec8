#pragma once

#include "foundation/FormElement.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/EntityConventions.h"
#include "platform/store/ManagedObject.h"

#include <QFont>
#include <QRectF>
#include <memory>
#include <optional>

namespace wf {

class ChequeTemplate;
class Formatter;
class ReportFormatter;
class ReportOutletBorder;
class ReportOutletParameter;
class ReportPageSegment;

// One control placed on a report page segment or a cheque: position and size, font, look, a display pattern
// filled with report values, a formatter and borders. The entity names the kind of control (text field,
// image, chart, button, ...); the classes with attributes of their own derive from this one. It is a form
// editor's outlet, so the cheque editor edits it in place.
class ReportOutlet : public ManagedObject, public virtual FormOutlet {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("ReportOutlet");
    ~ReportOutlet() override;
    // Every edge and corner handle.
    static constexpr unsigned AllKnobs = 255;

    QString identifier() const { return primitive<QString>(QStringLiteral("identifier")); }
    void setIdentifier(const QString& identifier);
    QString actionName() const { return primitive<QString>(QStringLiteral("actionName")); }
    void setActionName(const QString& name);
    // The action of the outlet's control: actionName when it is one the program allows (none yet), else empty.
    QString action() const override { return m_action; }
    void setAction(const QString& action) override;
    static bool isAllowedAction(const QString& name);

    int autoresizingMask() const override { return intValue(QStringLiteral("autoresizingMask")); }
    void setAutoresizingMask(int mask) override;
    bool bordered() const override { return primitive<bool>(QStringLiteral("bordered")); }
    void setBordered(bool flag) override;
    unsigned controlSize() const override { return unsigned(intValue(QStringLiteral("controlSize"))); }
    void setControlSize(unsigned size) override;
    QString displayPattern() const { return primitive<QString>(QStringLiteral("displayPattern")); }
    void setDisplayPattern(const QString& pattern);
    bool enabled() const override { return primitive<bool>(QStringLiteral("enabled")); }
    void setEnabled(bool flag) override;
    QString fontName() const override { return primitive<QString>(QStringLiteral("fontName")); }
    void setFontName(const QString& name) override;
    float fontSize() const override { return length(QStringLiteral("fontSize")); }
    void setFontSize(float points) override;
    unsigned fontTraits() const override { return unsigned(intValue(QStringLiteral("fontTraits"))); }
    void setFontTraits(unsigned traits) override;
    bool hidden() const override { return primitive<bool>(QStringLiteral("hidden")); }
    void setHidden(bool flag) override;
    bool pivots() const { return primitive<bool>(QStringLiteral("pivots")); }
    void setPivots(bool flag);
    int sortedIndex() const override { return intValue(QStringLiteral("sortedIndex")); }
    void setSortedIndex(int index) override;
    QString stringValue() const override { return primitive<QString>(QStringLiteral("stringValue")); }
    void setStringValue(const QString& value) override;
    int tag() const override { return intValue(QStringLiteral("tag")); }
    void setTag(int tag) override;
    // 0 left, 1 right, 2 centre, 3 justified, 4 natural; all bits set asks for the monospaced cheque field.
    unsigned textAlignment() const override { return unsigned(intValue(QStringLiteral("textAlignment"))); }
    void setTextAlignment(unsigned alignment) override;
    QString toolTip() const override { return primitive<QString>(QStringLiteral("toolTip")); }
    void setToolTip(const QString& tip) override;

    // Points, finite and within 0 to 10,000.
    float xPosition() const { return length(QStringLiteral("xPosition")); }
    void setXPosition(float points) { setLength(QStringLiteral("xPosition"), points); }
    float yPosition() const { return length(QStringLiteral("yPosition")); }
    void setYPosition(float points) { setLength(QStringLiteral("yPosition"), points); }
    float width() const { return length(QStringLiteral("width")); }
    void setWidth(float points) { setLength(QStringLiteral("width"), points); }
    float height() const { return length(QStringLiteral("height")); }
    void setHeight(float points) { setLength(QStringLiteral("height"), points); }
    float xOffset() const { return length(QStringLiteral("xOffset")); }
    void setXOffset(float points) { setLength(QStringLiteral("xOffset"), points); }
    float yOffset() const { return length(QStringLiteral("yOffset")); }
    void setYOffset(float points) { setLength(QStringLiteral("yOffset"), points); }

    ReportPageSegment* pageSegment() const;
    void setPageSegment(ReportPageSegment* segment);
    ChequeTemplate* chequeTemplate() const;
    void setChequeTemplate(ChequeTemplate* owner);
    ReportFormatter* formatter() const;
    void setFormatter(ReportFormatter* formatter);
    // In document order.
    QList<ReportOutletBorder*> borders() const;
    void addBordersObject(ReportOutletBorder* border);
    void removeBordersObject(ReportOutletBorder* border);
    QList<ReportOutletParameter*> displayPatternValues() const;
    void addDisplayPatternValuesObject(ReportOutletParameter* argument);
    void removeDisplayPatternValuesObject(ReportOutletParameter* argument);
    // The arguments by ascending position, equal positions in document order.
    QList<ReportOutletParameter*> orderedDisplayPatternValues() const;

    // The font named fontName at fontSize, or none when no such font is installed.
    std::optional<QFont> font() const;
    void setFont(const QFont& font);
    QRectF frame() const override;
    void setFrame(const QRectF& frame) override;

    // Form-element answers.
    FourCharCode formElementType() const override;
    int knobMask() const override { return int(AllKnobs); }
    // The page segment when there is one, else the cheque template.
    ManagedObject* formPage() const override;
    // Only a cheque template is taken; any other page leaves the outlet as it is.
    void setFormPage(ManagedObject* page);
    void setFormPage(Object* page) override;
    // A new editing formatter from the outlet's formatter: its date pattern, or its number patterns (a money
    // formatter edits as a plain number); null without a formatter or for another type.
    std::unique_ptr<Formatter> editingFormatter() const;
    // The editing formatter as the form editor draws with it, made afresh at each ask; valid until the next.
    const Formatter* outletFormatter() const override;
    void sizeToFit() override {}

    void awakeFromFetch() override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

protected:
    // What every outlet class declares; subclasses extend a copy.
    static EntityConventions outletConventions();
    int intValue(const QString& key) const { return primitive<int>(key); }
    void setValue(const QString& key, const QVariant& value);
    float length(const QString& key) const;
    void setLength(const QString& key, float points);

private:
    QString m_action;
    // Shared, so the class needs no complete Formatter where it is made.
    mutable std::shared_ptr<Formatter> m_drawnFormatter;
};

} // namespace wf
