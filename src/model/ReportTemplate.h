#pragma once

#include "platform/store/ManagedObject.h"

#include <QImage>

namespace wf {

class ReportParameter;
class ReportSection;

// The stored description of one report: titles, paper and margins, named parameters (the date range above
// all) and the sections, each a query with the page segments its records are laid out on. Read from a report
// file into each new document; afterwards only the "startdate" and "enddate" parameters change.
class ReportTemplate : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("ReportTemplate");

    QString identifier() const { return primitive<QString>(QStringLiteral("identifier")); }
    void setIdentifier(const QString& identifier);
    QString title() const { return primitive<QString>(QStringLiteral("title")); }
    void setTitle(const QString& title);
    QString name() const { return title(); }
    void setName(const QString& name) { setTitle(name); }
    QString reportDescription() const { return primitive<QString>(QStringLiteral("reportDescription")); }
    void setReportDescription(const QString& description);

    // Lengths in points, finite and within 0 to 10,000 whatever the store holds.
    float pageWidth() const { return length(QStringLiteral("pageWidth")); }
    void setPageWidth(float points) { setLength(QStringLiteral("pageWidth"), points); }
    float pageHeight() const { return length(QStringLiteral("pageHeight")); }
    void setPageHeight(float points) { setLength(QStringLiteral("pageHeight"), points); }
    float topMargin() const { return length(QStringLiteral("topMargin")); }
    void setTopMargin(float points) { setLength(QStringLiteral("topMargin"), points); }
    float leftMargin() const { return length(QStringLiteral("leftMargin")); }
    void setLeftMargin(float points) { setLength(QStringLiteral("leftMargin"), points); }
    float bottomMargin() const { return length(QStringLiteral("bottomMargin")); }
    void setBottomMargin(float points) { setLength(QStringLiteral("bottomMargin"), points); }
    float rightMargin() const { return length(QStringLiteral("rightMargin")); }
    void setRightMargin(float points) { setLength(QStringLiteral("rightMargin"), points); }
    // Always above 0: a stored value that is not reads as 1.0.
    float printScalingFactor() const;
    void setPrintScalingFactor(float factor);
    int sortedIndex() const { return primitive<int>(QStringLiteral("sortedIndex")); }
    void setSortedIndex(int index);
    // Kept as PNG in backgroundImageData; nothing draws it.
    QImage backgroundImage() const;
    void setBackgroundImage(const QImage& image);

    ManagedObject* library() const { return primitive<ManagedObject*>(QStringLiteral("library")); }
    void setLibrary(ManagedObject* library);
    QList<ReportParameter*> parameters() const;
    void addParametersObject(ReportParameter* parameter);
    void removeParametersObject(ReportParameter* parameter);
    QList<ReportSection*> sections() const;
    void setSections(const QList<ReportSection*>& sections);
    void addSectionsObject(ReportSection* section);
    void removeSectionsObject(ReportSection* section);

    // The first parameter (document order) with exactly that name; null when none. A null key raises.
    ReportParameter* parameterForKey(const QString& key) const;
    // The sections by ascending sortedIndex, equal indexes in document order. Kept until the set of sections
    // changes by any road (setters, undo, the inverse side).
    QList<ReportSection*> orderedSections() const;

    void awakeFromFetch() override;
    void willSave() override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

private:
    float length(const QString& key) const;
    void setLength(const QString& key, float points);

    mutable QList<ManagedObject*> m_sectionsSeen;
    mutable QList<ReportSection*> m_orderedSections;
};

} // namespace wf
