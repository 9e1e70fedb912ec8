/*
 * Stores one control's attributes by key in the managed object and derives its font, frame, action
 * and formatters from them. Setters pass through setValue, which announces the change, and lengths
 * are clamped on the way in and again on the way out. The permitted action is not stored: it is
 * worked out from actionName on fetch and whenever that name is set. Related borders and pattern
 * arguments come from unordered sets, so they are sorted before they are handed out.
 */
#include "model/ReportOutlet.h"

#include "foundation/DatePatternFormatter.h"
#include "foundation/PatternNumberFormatter.h"
#include "model/ChequeTemplate.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportOrder.h"
#include "model/ReportOutletBorder.h"
#include "model/ReportOutletParameter.h"
#include "model/ReportPageSegment.h"
#include "model/ReportValues.h"

#include <QFontDatabase>
#include <algorithm>

namespace wf {

namespace {
const QString BordersKey = QStringLiteral("borders");
const QString ArgumentsKey = QStringLiteral("displayPatternValues");
// The whole-number and flag attributes: outletConventions declares each as cached and gives it an
// integer 0 for nil. A key added here gets both.
const QStringList MemberKeys = {
    QStringLiteral("autoresizingMask"), QStringLiteral("bordered"),    QStringLiteral("controlSize"),
    QStringLiteral("enabled"),          QStringLiteral("fontTraits"),  QStringLiteral("hidden"),
    QStringLiteral("pivots"),           QStringLiteral("sortedIndex"), QStringLiteral("tag"),
    QStringLiteral("textAlignment")};
// The lengths, read as double by length(). They get a nil default of 0.0 but are not declared
// cached.
const QStringList FloatKeys = {QStringLiteral("fontSize"), QStringLiteral("height"),    QStringLiteral("width"),
                               QStringLiteral("xOffset"),  QStringLiteral("xPosition"), QStringLiteral("yOffset"),
                               QStringLiteral("yPosition")};
} // namespace

ReportOutlet::~ReportOutlet() = default;

// The primitive write must stand between the two notifications, so that observers are told before
// and after the change. The setters built on this are registered as Manual in staticKeyTable
// because they announce themselves here.
void ReportOutlet::setValue(const QString& key, const QVariant& value) {
    willChangeValueForKey(key);
    setPrimitiveValueForKey(value, key);
    didChangeValueForKey(key);
}

// Clamps on reading too, because a value that came from the store has not passed through
// setLength.
float ReportOutlet::length(const QString& key) const { return ReportValues::clampedLength(primitive<double>(key)); }

// Clamps before storing, so a width of 12000 is kept as 10000. The result is widened to double,
// the type that length() reads.
void ReportOutlet::setLength(const QString& key, float points) {
    setValue(key, double(ReportValues::clampedLength(points)));
}

void ReportOutlet::setIdentifier(const QString& identifier) { setValue(QStringLiteral("identifier"), identifier); }
// The name is stored as given even when it is not allowed; only m_action, which action() returns,
// is emptied in that case. Both have to change together.
void ReportOutlet::setActionName(const QString& name) {
    setValue(QStringLiteral("actionName"), name);
    m_action = isAllowedAction(name) ? name : QString();
}
// Changes only the action in memory. The stored actionName stays, so the next fetch derives the
// action from that name again.
void ReportOutlet::setAction(const QString& action) { m_action = isAllowedAction(action) ? action : QString(); }

bool ReportOutlet::isAllowedAction(const QString& name) {
    // Names come from stored data: only actions the program offers for outlets are taken, and it offers none
    // yet.
    static const QStringList allowed;
    return allowed.contains(name);
}

void ReportOutlet::setAutoresizingMask(int mask) { setValue(QStringLiteral("autoresizingMask"), mask); }
void ReportOutlet::setBordered(bool flag) { setValue(QStringLiteral("bordered"), flag); }
void ReportOutlet::setControlSize(unsigned size) { setValue(QStringLiteral("controlSize"), qint32(size)); }
void ReportOutlet::setDisplayPattern(const QString& pattern) { setValue(QStringLiteral("displayPattern"), pattern); }
void ReportOutlet::setEnabled(bool flag) { setValue(QStringLiteral("enabled"), flag); }
void ReportOutlet::setFontName(const QString& name) { setValue(QStringLiteral("fontName"), name); }
void ReportOutlet::setFontSize(float points) { setLength(QStringLiteral("fontSize"), points); }
void ReportOutlet::setFontTraits(unsigned traits) { setValue(QStringLiteral("fontTraits"), qint32(traits)); }
void ReportOutlet::setHidden(bool flag) { setValue(QStringLiteral("hidden"), flag); }
void ReportOutlet::setPivots(bool flag) { setValue(QStringLiteral("pivots"), flag); }
void ReportOutlet::setSortedIndex(int index) { setValue(QStringLiteral("sortedIndex"), index); }
void ReportOutlet::setStringValue(const QString& value) { setValue(QStringLiteral("stringValue"), value); }
void ReportOutlet::setTag(int tag) { setValue(QStringLiteral("tag"), tag); }
// Stored as a signed 32-bit number: the all-bits-set value is held as -1, and the getter's cast to
// unsigned turns it back into 4294967295.
void ReportOutlet::setTextAlignment(unsigned alignment) {
    setValue(QStringLiteral("textAlignment"), qint32(alignment));
}
void ReportOutlet::setToolTip(const QString& tip) { setValue(QStringLiteral("toolTip"), tip); }

ReportPageSegment* ReportOutlet::pageSegment() const {
    return primitive<ReportPageSegment*>(QStringLiteral("pageSegment"));
}
void ReportOutlet::setPageSegment(ReportPageSegment* segment) {
    setValue(QStringLiteral("pageSegment"), objectValue(segment));
}
ChequeTemplate* ReportOutlet::chequeTemplate() const {
    return primitive<ChequeTemplate*>(QStringLiteral("chequeTemplate"));
}
void ReportOutlet::setChequeTemplate(ChequeTemplate* owner) {
    setValue(QStringLiteral("chequeTemplate"), objectValue(owner));
}
ReportFormatter* ReportOutlet::formatter() const { return primitive<ReportFormatter*>(QStringLiteral("formatter")); }
void ReportOutlet::setFormatter(ReportFormatter* formatter) {
    setValue(QStringLiteral("formatter"), objectValue(formatter));
}
QList<ReportOutletBorder*> ReportOutlet::borders() const {
    return ReportOrder::inDocumentOrder<ReportOutletBorder>(objectsForKey(BordersKey));
}
void ReportOutlet::addBordersObject(ReportOutletBorder* border) { addObjectForKey(BordersKey, border); }
void ReportOutlet::removeBordersObject(ReportOutletBorder* border) { removeObjectForKey(BordersKey, border); }
QList<ReportOutletParameter*> ReportOutlet::displayPatternValues() const {
    return ReportOrder::inDocumentOrder<ReportOutletParameter>(objectsForKey(ArgumentsKey));
}
void ReportOutlet::addDisplayPatternValuesObject(ReportOutletParameter* argument) {
    addObjectForKey(ArgumentsKey, argument);
}
void ReportOutlet::removeDisplayPatternValuesObject(ReportOutletParameter* argument) {
    removeObjectForKey(ArgumentsKey, argument);
}
// The sort has to be stable because its input is already in document order. With positions 2, 1, 1
// the two arguments at 1 come first, in their document order, followed by the one at 2.
QList<ReportOutletParameter*> ReportOutlet::orderedDisplayPatternValues() const {
    QList<ReportOutletParameter*> list = displayPatternValues();
    std::stable_sort(list.begin(), list.end(), [](const ReportOutletParameter* a, const ReportOutletParameter* b) {
        return a->position() < b->position();
    });
    return list;
}

// The stored name must match an installed family exactly, otherwise Qt would quietly substitute
// another font. fontTraits is not applied here.
std::optional<QFont> ReportOutlet::font() const {
    const QString name = fontName();
    if (name.isEmpty() || !QFontDatabase::families().contains(name))
        return std::nullopt;
    QFont font(name);
    // A size of 0 means none was set; the font then keeps Qt's default size, as setPointSizeF
    // needs a value above 0.
    if (fontSize() > 0)
        font.setPointSizeF(fontSize());
    return font;
}

// Announces the derived key "font" around the two stored changes, which also announce themselves.
// Only family and size are taken over. A font sized in pixels reports a point size of -1, which is
// clamped to 0, so font() later gives it the default size.
void ReportOutlet::setFont(const QFont& font) {
    willChangeValueForKey(QStringLiteral("font"));
    setFontName(font.family());
    setFontSize(float(font.pointSizeF()));
    didChangeValueForKey(QStringLiteral("font"));
}

QRectF ReportOutlet::frame() const { return QRectF(xPosition(), yPosition(), width(), height()); }

// The four parts are stored and clamped one by one inside a single change of "frame". A rectangle
// at x -20 with width 100 ends up at x 0 with width still 100, so frame() can differ from what was
// passed.
void ReportOutlet::setFrame(const QRectF& frame) {
    willChangeValueForKey(QStringLiteral("frame"));
    setXPosition(float(frame.x()));
    setYPosition(float(frame.y()));
    setWidth(float(frame.width()));
    setHeight(float(frame.height()));
    didChangeValueForKey(QStringLiteral("frame"));
}

FourCharCode ReportOutlet::formElementType() const { return ReportCode::TextFieldElement; }

ManagedObject* ReportOutlet::formPage() const {
    if (ReportPageSegment* segment = pageSegment())
        return segment;
    return chequeTemplate();
}

// The cast also yields null for a null page, so passing null does not detach the outlet from its
// cheque.
void ReportOutlet::setFormPage(ManagedObject* page) {
    if (auto* cheque = dynamic_cast<ChequeTemplate*>(page))
        setValueForKey(objectValue(cheque), QStringLiteral("chequeTemplate"));
}

// Serves the form editor's interface. An object that is not a ManagedObject becomes null in the
// cast and is then ignored by the other overload.
void ReportOutlet::setFormPage(Object* page) { setFormPage(dynamic_cast<ManagedObject*>(page)); }

// The outlet owns the result through m_drawnFormatter. Each call replaces it and so ends the life
// of the formatter handed out before; callers must not keep the pointer across calls.
const Formatter* ReportOutlet::outletFormatter() const {
    m_drawnFormatter = editingFormatter();
    return m_drawnFormatter.get();
}

// Builds a formatter that belongs to the caller, chosen by the type of the related
// ReportFormatter. Nothing is cached, so a later change to the format shows up in the next
// formatter made.
std::unique_ptr<Formatter> ReportOutlet::editingFormatter() const {
    const ReportFormatter* f = formatter();
    if (!f)
        return nullptr;
    if (f->type() == ReportCode::DateFormatter)
        return std::make_unique<DatePatternFormatter>(f->format());
    if (f->type() != ReportCode::NumberFormatter)
        return nullptr;
    auto number = std::make_unique<PatternNumberFormatter>();
    // Without usable patterns the number formatter is still returned, with its own defaults.
    if (const auto patterns = f->numberPatterns()) {
        number->setPositiveFormat(patterns->positive);
        // An empty negative pattern is not passed on, which leaves the formatter's own treatment
        // of negative numbers in force. The zero symbol is set either way.
        if (!patterns->negative.isEmpty())
            number->setNegativeFormat(patterns->negative);
        number->setZeroSymbol(patterns->zero);
    }
    return number;
}

// The base class goes first. The action is then derived by the same rule as in setActionName,
// since a fetch fills the attributes without calling that setter.
void ReportOutlet::awakeFromFetch() {
    ManagedObject::awakeFromFetch();
    const QString name = actionName();
    m_action = isAllowedAction(name) ? name : QString();
}

// Extends the table of ManagedObject, built once. Entries marked M have setters that send their
// own notifications; "action" is not marked, because setAction sends none. The entries for
// formElementType and knobMask have a getter alone. The cast at formPage picks one of the two
// setFormPage overloads, which the compiler could not choose by itself.
const KeyValueTable& ReportOutlet::staticKeyTable() {
    using O = ReportOutlet;
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<O> table = KeyTable<O>(&ManagedObject::staticKeyTable())
                                         .property(QStringLiteral("actionName"), &O::actionName, &O::setActionName, M)
                                         .property(QStringLiteral("action"), &O::action, &O::setAction)
                                         .property(QStringLiteral("fontSize"), &O::fontSize, &O::setFontSize, M)
                                         .property(QStringLiteral("xPosition"), &O::xPosition, &O::setXPosition, M)
                                         .property(QStringLiteral("yPosition"), &O::yPosition, &O::setYPosition, M)
                                         .property(QStringLiteral("width"), &O::width, &O::setWidth, M)
                                         .property(QStringLiteral("height"), &O::height, &O::setHeight, M)
                                         .property(QStringLiteral("xOffset"), &O::xOffset, &O::setXOffset, M)
                                         .property(QStringLiteral("yOffset"), &O::yOffset, &O::setYOffset, M)
                                         .property(QStringLiteral("frame"), &O::frame, &O::setFrame, M)
                                         .property(QStringLiteral("formElementType"), &O::formElementType)
                                         .property(QStringLiteral("knobMask"), &O::knobMask)
                                         .property(QStringLiteral("formPage"), &O::formPage,
                                                   static_cast<void (O::*)(ManagedObject*)>(&O::setFormPage), M);
    return table;
}

// Returns a fresh object by value, so a subclass can add its own keys without changing what other
// outlet classes see.
EntityConventions ReportOutlet::outletConventions() {
    EntityConventions c;
    c.cached(MemberKeys);
    for (const QString& key : MemberKeys)
        c.nilDefault(key, 0);
    for (const QString& key : FloatKeys)
        c.nilDefault(key, 0.0);
    return c;
}

// Built on the first call and shared by all outlets that do not override this.
const EntityConventions& ReportOutlet::conventions() const {
    static const EntityConventions c = outletConventions();
    return c;
}

} // namespace wf
