/*
 * Keeps a cheque layout's values under string keys, writing nearly all of them through SetterOrder
 * with no posting. The scanned background exists in two forms: a decoded image for use in memory
 * and archived bytes for the store; awakeFromFetch derives the image from the bytes, and willSave
 * brings the bytes up to date with the image. Orientation has no value of its own: it follows from
 * page width and height, and setting it swaps the two.
 */
#include "model/ChequeTemplate.h"

#include "model/LedgerAccount.h"
#include "model/ReportImages.h"
#include "model/ReportOrder.h"
#include "model/ReportOutlet.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"

#include <QCoreApplication>

namespace wf {

namespace {
const QString OutletsKey = QStringLiteral("outlets");
const QString AccountsKey = QStringLiteral("usedByAccounts");
const QString ImageKey = QStringLiteral("backgroundImage");
const QString ImageDataKey = QStringLiteral("backgroundImageData");
const QString OrientationKey = QStringLiteral("orientation");
} // namespace

void ChequeTemplate::setName(const QString& name) {
    SetterOrder::set(this, QStringLiteral("name"), name, Posting::None);
}
void ChequeTemplate::setComment(const QString& comment) {
    SetterOrder::set(this, QStringLiteral("comment"), comment, Posting::None);
}
void ChequeTemplate::setUserDescription(const QString& description) {
    SetterOrder::set(this, QStringLiteral("userDescription"), description, Posting::None);
}
// Widened to double because real() reads the value back as a double and narrows it; a float
// survives that round trip unchanged.
void ChequeTemplate::setReal(const QString& key, float value) {
    SetterOrder::set(this, key, double(value), Posting::None);
}
void ChequeTemplate::setPageWidth(float points) { setReal(QStringLiteral("pageWidth"), points); }
void ChequeTemplate::setPageHeight(float points) { setReal(QStringLiteral("pageHeight"), points); }
void ChequeTemplate::setChequeHeight(float points) { setReal(QStringLiteral("chequeHeight"), points); }
void ChequeTemplate::setChequesPerPage(int count) {
    SetterOrder::set(this, QStringLiteral("chequesPerPage"), count, Posting::None);
}
void ChequeTemplate::setSortedIndex(int index) {
    SetterOrder::set(this, QStringLiteral("sortedIndex"), index, Posting::None);
}
void ChequeTemplate::setPrinterName(const QString& name) {
    SetterOrder::set(this, QStringLiteral("printerName"), name, Posting::None);
}

QImage ChequeTemplate::backgroundImage() const { return primitive<QVariant>(ImageKey).value<QImage>(); }

// A null image is stored as an empty variant, so no picture means no value. The archived bytes are
// left alone here and follow in willSave.
void ChequeTemplate::setBackgroundImage(const QImage& image) {
    SetterOrder::set(this, ImageKey, image.isNull() ? QVariant() : QVariant(image), Posting::None);
}

// Changes the bytes alone. The decoded image stays as it is, and at the next save the image
// decides: bytes that differ from its archive are replaced.
void ChequeTemplate::setBackgroundImageData(const QByteArray& data) {
    SetterOrder::set(this, ImageDataKey, data.isEmpty() ? QVariant() : QVariant(data), Posting::None);
}

void ChequeTemplate::setLibrary(ManagedObject* library) {
    SetterOrder::set(this, QStringLiteral("library"), library, Posting::None);
}

QList<ReportOutlet*> ChequeTemplate::outlets() const {
    return ReportOrder::inDocumentOrder<ReportOutlet>(objectsForKey(OutletsKey));
}
// The order of the given list does not carry over to outlets(), which sorts into document order on
// each call.
void ChequeTemplate::setOutlets(const QList<ReportOutlet*>& outlets) {
    setObjectsForKey(OutletsKey, QList<ManagedObject*>(outlets.begin(), outlets.end()));
}
void ChequeTemplate::addOutletsObject(ReportOutlet* outlet) { addObjectForKey(OutletsKey, outlet); }
void ChequeTemplate::removeOutletsObject(ReportOutlet* outlet) { removeObjectForKey(OutletsKey, outlet); }

QList<LedgerAccount*> ChequeTemplate::usedByAccounts() const { return membersForKey<LedgerAccount>(AccountsKey); }
void ChequeTemplate::addUsedByAccountsObject(LedgerAccount* account) { addObjectForKey(AccountsKey, account); }
void ChequeTemplate::removeUsedByAccountsObject(LedgerAccount* account) { removeObjectForKey(AccountsKey, account); }

// Two separate changes: between them the new width stands beside the old height.
void ChequeTemplate::setSize(const QSizeF& size) {
    setPageWidth(float(size.width()));
    setPageHeight(float(size.height()));
}

ChequeTemplate::Orientation ChequeTemplate::orientation() const {
    return pageWidth() >= pageHeight() ? Landscape : Portrait;
}

void ChequeTemplate::setOrientation(int orientation) {
    // Both are read before either is set. Read after setPageWidth, the width would already be the
    // old height, and 612 x 792 would become 792 x 792.
    const float width = pageWidth();
    const float height = pageHeight();
    // Any value other than Landscape counts as portrait. A 612 x 792 page set to Landscape has
    // height > width and becomes 792 x 612; a second call finds 612 > 792 false and changes
    // nothing. The strict comparisons leave a square page alone.
    const bool swap = orientation == Landscape ? height > width : width > height;
    // Orientation is computed, so its change is announced by hand around the swap, and also when
    // nothing is swapped.
    willChangeValueForKey(OrientationKey);
    if (swap) {
        setPageWidth(height);
        setPageHeight(width);
    }
    didChangeValueForKey(OrientationKey);
}

QString ChequeTemplate::displayName() const {
    const QString n = name();
    return n.isEmpty() ? QCoreApplication::translate("ChequeTemplate", "untitled") : n;
}

void ChequeTemplate::awakeFromFetch() {
    ManagedObject::awakeFromFetch();
    const QImage image =
        ReportImages::unarchive(backgroundImageData(), QStringLiteral("cheque template %1").arg(name()));
    // Set as a primitive, not through setBackgroundImage, so decoding on fetch does not pass
    // through SetterOrder like a user's change.
    setPrimitiveValueQuietly(image.isNull() ? QVariant() : QVariant(image), ImageKey);
}

void ChequeTemplate::willSave() {
    ManagedObject::willSave();
    const QByteArray data = ReportImages::archive(backgroundImage());
    // Written only when the bytes differ, so saving a template with an unchanged picture does not
    // modify it again.
    if (data != backgroundImageData())
        setPrimitiveValueForKey(data.isEmpty() ? QVariant() : QVariant(data), ImageDataKey);
}

// The library must already be in a context, since the new template is inserted into that one.
// Cheque height equals page height, which lets the single cheque fill the sheet.
ChequeTemplate* ChequeTemplate::insertNew(ManagedObject* library) {
    auto* t = library->managedObjectContext()->insert<ChequeTemplate>(EntityName);
    // Stored in the language in use at creation, whereas displayName() translates its fallback at
    // each call.
    t->setName(QCoreApplication::translate("ChequeTemplate", "untitled"));
    t->setPageWidth(DefaultPageWidth);
    t->setPageHeight(DefaultPageHeight);
    t->setChequeHeight(DefaultPageHeight);
    t->setChequesPerPage(1);
    t->setLibrary(library);
    return t;
}

const KeyValueTable& ChequeTemplate::staticKeyTable() {
    using T = ChequeTemplate;
    constexpr KeyNotification M = KeyNotification::Manual;
    // Built once, on first use, on top of ManagedObject's table. Orientation is given a getter and
    // no setter, and is answered as an int rather than the enum.
    static const KeyTable<T> table =
        KeyTable<T>(&ManagedObject::staticKeyTable())
            .property(QStringLiteral("name"), &T::name, &T::setName, M)
            .property(QStringLiteral("comment"), &T::comment, &T::setComment, M)
            .property(QStringLiteral("userDescription"), &T::userDescription, &T::setUserDescription, M)
            .property(QStringLiteral("pageWidth"), &T::pageWidth, &T::setPageWidth, M)
            .property(QStringLiteral("pageHeight"), &T::pageHeight, &T::setPageHeight, M)
            .property(QStringLiteral("chequeHeight"), &T::chequeHeight, &T::setChequeHeight, M)
            .property(QStringLiteral("chequesPerPage"), &T::chequesPerPage, &T::setChequesPerPage, M)
            .property(QStringLiteral("sortedIndex"), &T::sortedIndex, &T::setSortedIndex, M)
            .property(QStringLiteral("printerName"), &T::printerName, &T::setPrinterName, M)
            .property(OrientationKey, [](const T& t) { return int(t.orientation()); });
    return table;
}

// Shared by all templates and built on first call. With width and height both at their default of
// 0, orientation() answers Landscape, since 0 >= 0.
const EntityConventions& ChequeTemplate::conventions() const {
    static const EntityConventions c = EntityConventions()
                                           .cached({QStringLiteral("sortedIndex"), QStringLiteral("chequesPerPage")})
                                           .nilDefault(QStringLiteral("pageWidth"), 0.0)
                                           .nilDefault(QStringLiteral("pageHeight"), 0.0)
                                           .nilDefault(QStringLiteral("chequeHeight"), 0.0)
                                           .nilDefault(QStringLiteral("chequesPerPage"), 0)
                                           .nilDefault(QStringLiteral("sortedIndex"), 0);
    return c;
}

} // namespace wf
