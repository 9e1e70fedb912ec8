/*
 * Holds a report's page setup, parameters and sections on top of the managed object store. Lengths
 * and the scaling factor are checked when set and when read, so damaged stored numbers do not
 * reach the layout. The background image lives in two forms: awakeFromFetch() decodes the stored
 * bytes into an image, the accessors work on that image, and willSave() encodes it back. Sections
 * can be read in document order or, through a cache, by sortedIndex.
 */
#include "model/ReportTemplate.h"

#include "model/ReportImages.h"
#include "model/ReportOrder.h"
#include "model/ReportParameter.h"
#include "model/ReportSection.h"
#include "model/ReportValues.h"
#include "platform/core/Exception.h"
#include "platform/store/SetterOrder.h"

#include <algorithm>
#include <cmath>

namespace wf {

namespace {
const QString SectionsKey = QStringLiteral("sections");
const QString ParametersKey = QStringLiteral("parameters");
const QString ScalingKey = QStringLiteral("printScalingFactor");
const QString ImageKey = QStringLiteral("backgroundImage");
const QString ImageDataKey = QStringLiteral("backgroundImageData");
} // namespace

void ReportTemplate::setIdentifier(const QString& identifier) {
    SetterOrder::set(this, QStringLiteral("identifier"), identifier, Posting::None);
}
void ReportTemplate::setTitle(const QString& title) {
    SetterOrder::set(this, QStringLiteral("title"), title, Posting::None);
}
void ReportTemplate::setReportDescription(const QString& description) {
    SetterOrder::set(this, QStringLiteral("reportDescription"), description, Posting::None);
}

// Shared by the page size and margin getters of the header, which differ only in the key they
// pass.
float ReportTemplate::length(const QString& key) const { return ReportValues::clampedLength(primitive<double>(key)); }

// Clamps before storing, so the store gets the value that length() would return anyway.
void ReportTemplate::setLength(const QString& key, float points) {
    SetterOrder::set(this, key, double(ReportValues::clampedLength(points)), Posting::None);
}

float ReportTemplate::printScalingFactor() const {
    const double factor = primitive<double>(ScalingKey);
    // Anything that is not finite, not above 0 or above 1000 is replaced by 1.0 rather than moved
    // to the nearest limit: 0.8 reads as 0.8, but 0, -2 and 1500 each read as 1.0.
    return std::isfinite(factor) && factor > 0 && factor <= 1000 ? float(factor) : 1.0f;
}

void ReportTemplate::setPrintScalingFactor(float factor) {
    SetterOrder::set(this, ScalingKey, std::isfinite(factor) && factor > 0 ? double(factor) : 1.0, Posting::None);
}

void ReportTemplate::setSortedIndex(int index) {
    SetterOrder::set(this, QStringLiteral("sortedIndex"), index, Posting::None);
}

QImage ReportTemplate::backgroundImage() const { return primitive<QVariant>(ImageKey).value<QImage>(); }

// A null image is stored as an empty variant, so that "no image" has a single form in the store;
// backgroundImage() turns it back into a null QImage.
void ReportTemplate::setBackgroundImage(const QImage& image) {
    SetterOrder::set(this, ImageKey, image.isNull() ? QVariant() : QVariant(image), Posting::None);
}

void ReportTemplate::setLibrary(ManagedObject* library) {
    SetterOrder::set(this, QStringLiteral("library"), library, Posting::None);
}

QList<ReportParameter*> ReportTemplate::parameters() const {
    return ReportOrder::inDocumentOrder<ReportParameter>(objectsForKey(ParametersKey));
}
void ReportTemplate::addParametersObject(ReportParameter* parameter) { addObjectForKey(ParametersKey, parameter); }
void ReportTemplate::removeParametersObject(ReportParameter* parameter) {
    removeObjectForKey(ParametersKey, parameter);
}

QList<ReportSection*> ReportTemplate::sections() const {
    return ReportOrder::inDocumentOrder<ReportSection>(objectsForKey(SectionsKey));
}
// Replaces the whole membership. The pointers are copied into a new list because a QList of a
// derived pointer type does not convert to one of the base type. The order of the list does not
// touch any sortedIndex, so orderedSections() still goes by the stored indexes.
void ReportTemplate::setSections(const QList<ReportSection*>& sections) {
    setObjectsForKey(SectionsKey, QList<ManagedObject*>(sections.begin(), sections.end()));
}
void ReportTemplate::addSectionsObject(ReportSection* section) { addObjectForKey(SectionsKey, section); }
void ReportTemplate::removeSectionsObject(ReportSection* section) { removeObjectForKey(SectionsKey, section); }

ReportParameter* ReportTemplate::parameterForKey(const QString& key) const {
    // Qt treats a null string as equal to an empty one, so without this check a null key would
    // match a parameter that has no name.
    WF_ASSERT(!key.isNull());
    for (ReportParameter* p : parameters())
        if (p->name() == key)
            return p;
    return nullptr;
}

QList<ReportSection*> ReportTemplate::orderedSections() const {
    // The membership itself is the cache key, so every road that changes it (the inverse side, undo, redo)
    // drops the cache; a change of a section's index alone does not.
    const QList<ManagedObject*> members = objectsForKey(SectionsKey);
    // The list comparison covers order as well as membership, so the same sections in another
    // order also cause a rebuild. With no sections at all, the empty lists match and the empty
    // cache is returned as it is.
    if (members != m_sectionsSeen || m_orderedSections.size() != members.size()) {
        QList<ReportSection*> ordered = sections();
        // Stability matters because sections() is already in document order: for indexes 2, 0, 0
        // the two zeros come first, still in document order, followed by the 2.
        std::stable_sort(ordered.begin(), ordered.end(), [](const ReportSection* a, const ReportSection* b) {
            return a->sortedIndex() < b->sortedIndex();
        });
        // Both lists are replaced together, since the check above relies on the order having been
        // worked out from exactly these members.
        m_sectionsSeen = members;
        m_orderedSections = ordered;
    }
    return m_orderedSections;
}

void ReportTemplate::awakeFromFetch() {
    ManagedObject::awakeFromFetch();
    // The stored bytes are the source here; the image is derived from them after each fetch. The
    // identifier goes along as a label for the data being decoded.
    const QImage image = ReportImages::unarchive(primitive<QByteArray>(ImageDataKey),
                                                 QStringLiteral("report template %1").arg(identifier()));
    // Set quietly because decoding is no change of the document. If no image comes out, the key
    // holds an empty variant, as after setBackgroundImage() with a null image.
    setPrimitiveValueQuietly(image.isNull() ? QVariant() : QVariant(image), ImageKey);
}

void ReportTemplate::willSave() {
    ManagedObject::willSave();
    // Encoding waits until the save, so setting the image several times in between encodes only
    // the last one.
    const QByteArray data = ReportImages::archive(backgroundImage());
    // Written only when the bytes differ, so that saving does not itself alter a template whose
    // image encodes to what is stored. A null and an empty byte array compare equal in Qt, so a
    // template with neither image nor data is left alone; an empty encoding clears old data.
    if (data != primitive<QByteArray>(ImageDataKey))
        setPrimitiveValueForKey(data.isEmpty() ? QVariant() : QVariant(data), ImageDataKey);
}

const KeyValueTable& ReportTemplate::staticKeyTable() {
    using T = ReportTemplate;
    constexpr KeyNotification M = KeyNotification::Manual;
    // "title" and "name" are two keys for one stored value, because name() and setName() forward
    // to the title.
    static const KeyTable<T> table =
        KeyTable<T>(&ManagedObject::staticKeyTable())
            .property(QStringLiteral("title"), &T::title, &T::setTitle, M)
            .property(QStringLiteral("name"), &T::name, &T::setName, M)
            .property(QStringLiteral("pageWidth"), &T::pageWidth, &T::setPageWidth, M)
            .property(QStringLiteral("pageHeight"), &T::pageHeight, &T::setPageHeight, M)
            .property(QStringLiteral("topMargin"), &T::topMargin, &T::setTopMargin, M)
            .property(QStringLiteral("leftMargin"), &T::leftMargin, &T::setLeftMargin, M)
            .property(QStringLiteral("bottomMargin"), &T::bottomMargin, &T::setBottomMargin, M)
            .property(QStringLiteral("rightMargin"), &T::rightMargin, &T::setRightMargin, M)
            .property(ScalingKey, &T::printScalingFactor, &T::setPrintScalingFactor, M)
            .property(QStringLiteral("sortedIndex"), &T::sortedIndex, &T::setSortedIndex, M)
            .property(QStringLiteral("orderedSections"), [](const T& t) {
                // Read-only by key, with each section wrapped as a variant. It goes through
                // orderedSections(), so it shares that cache and its sort order.
                QVariantList list;
                for (ReportSection* s : t.orderedSections())
                    list.append(objectValue(s));
                return list;
            });
    return table;
}

const EntityConventions& ReportTemplate::conventions() const {
    // The scaling factor defaults to 1.0, the same value its getter falls back to, while the
    // lengths and the index start at 0.
    static const EntityConventions c = EntityConventions()
                                           .cached({QStringLiteral("sortedIndex")})
                                           .nilDefault(QStringLiteral("pageWidth"), 0.0)
                                           .nilDefault(QStringLiteral("pageHeight"), 0.0)
                                           .nilDefault(QStringLiteral("topMargin"), 0.0)
                                           .nilDefault(QStringLiteral("leftMargin"), 0.0)
                                           .nilDefault(QStringLiteral("bottomMargin"), 0.0)
                                           .nilDefault(QStringLiteral("rightMargin"), 0.0)
                                           .nilDefault(ScalingKey, 1.0)
                                           .nilDefault(QStringLiteral("sortedIndex"), 0);
    return c;
}

} // namespace wf
