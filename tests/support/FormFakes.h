/*
 * Stands in for the document model behind the form editor. FakeFormSource answers the editor's
 * requests: it builds a fake for a type code, lists it under a page and turns it to and from a
 * pasteboard map. Property setters go through FakeFormObject::set, which notifies, stores and
 * registers the reverse change, while starting values are written straight into the map and do
 * neither. The source owns pages and elements and a radio group owns its buttons, so the raw
 * pointers passed around are good only while those owners live.
 */
#pragma once

// A form of fake pages and elements for the form editor's tests and benchmark: every property lives in a map,
// announces its changes to observers and registers its undo with the form's undo manager.

#include "formeditor/FormEditor.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/UndoManager.h"

#include <QVariantMap>
#include <algorithm>
#include <memory>
#include <vector>

namespace wf::test {

// Shared storage for the fakes: get and set address properties by key, and the typed accessors of
// the derived classes are thin wrappers over them. Writing props or frameValue directly skips both
// notification and undo, which is what the constructors and factories want for starting values.
class FakeFormObject : public Object {
public:
    // Not owned, and null means that changes are not recorded. FakeFormSource::make and
    // FakeRadioGroup::addButton fill it in after construction.
    UndoManager* undo = nullptr;
    // Never holds the frame: get and set divert that key to frameValue, so an entry named "frame"
    // put in here would not be read.
    QVariantHash props;
    // Held apart from the map, as a model holds it: the editor reads it on every hit test.
    QRectF frameValue;

    // A key that was never set gives an invalid QVariant, which the typed getters turn into the
    // default of their type, such as 0, false or an invalid colour.
    QVariant get(const QString& key) const {
        return key == QLatin1String("frame") ? QVariant(frameValue) : props.value(key);
    }
    // Changes a property in a fixed order: compare, announce, store, announce again, register
    // undo. The store has to sit between the two announcements so that observers can see the old
    // value before and the new one after.
    void set(const QString& key, const QVariant& value) {
        if (key == QLatin1String("frame")) {
            const QRectF old = frameValue;
            const QRectF frame = value.toRectF();
            // An unchanged frame leaves no trace, neither a notification nor an undo step.
            if (old == frame)
                return;
            willChangeValueForKey(key);
            frameValue = frame;
            didChangeValueForKey(key);
            // Undo calls set again with the old frame, so it notifies observers as well and
            // registers the opposite change in its turn. The closure holds a raw this, so the
            // object has to outlive the registered step.
            if (undo)
                undo->registerUndo(this, [this, old] { set(QStringLiteral("frame"), old); });
            return;
        }
        const QVariant old = props.value(key);
        // QVariant compares numbers across types, so 1 and 1u are equal. Checking the meta type
        // too means that a value of another type still replaces the stored one and counts as a
        // change.
        if (old == value && old.metaType() == value.metaType())
            return;
        willChangeValueForKey(key);
        props.insert(key, value);
        didChangeValueForKey(key);
        // For a key that had no value, old is invalid; undo then stores an invalid QVariant
        // instead of removing the key, and get answers the same in both cases.
        if (undo)
            undo->registerUndo(this, [this, key, old] { set(key, old); });
    }
};

// Keys every fake answers through key-value coding, with values of their own type.
inline const QVariantHash& fakeElementDefaults() {
    // The C++ type of each value matters, since set treats a change of type as a change: the
    // suffix in 0u or the point in 0.0 must match what the typed setter stores. FakeFormElement
    // also builds its key table from these keys, so an entry added here becomes a key there.
    // Colours have no entry and read as invalid until set.
    static const QVariantHash defaults{
        {"stringValue", QString()},
        {"title", QString()},
        {"placeholderString", QString()},
        {"fontName", QString()},
        {"imageName", QString()},
        {"alternateTitle", QString()},
        {"alternateImageName", QString()},
        {"keyEquivalent", QString()},
        {"toolTip", QString()},
        {"action", QString()},
        {"fontSize", 0.0},
        {"fontTraits", 0u},
        {"borderType", 0u},
        {"textAlignment", 4u},
        {"controlSize", 0u},
        {"strokeWidth", 0.0},
        {"underlineStyle", 0},
        {"state", 0},
        {"tag", 0},
        {"sortedIndex", 0},
        {"imagePosition", 0u},
        {"keyEquivalentModifierMask", 0},
        {"autoresizingMask", 0},
        {"bordered", false},
        {"enabled", true},
        {"hidden", false},
        {"transparent", false},
        {"drawsBackground", false},
        {"editable", true},
        {"rounded", false},
        {"selectable", true},
        {"allowsMixedState", false},
        {"showsBorderOnlyWhileMouseInside", false},
        {"drawsFill", true},
        {"drawsStroke", true},
        {"knobMask", 255},
        {"numberOfRows", 1u},
        {"numberOfColumns", 1u},
        {"buttonType", 0u},
    };
    return defaults;
}

// A page whose size is kept as two separate map entries, width and height, so that each can be
// observed by itself.
class FakeFormPage : public FakeFormObject, public FormPage {
public:
    explicit FakeFormPage(QSizeF size) {
        // Written past set, so the initial size neither notifies nor becomes an undo step.
        props.insert("width", size.width());
        props.insert("height", size.height());
    }
    static const KeyValueTable& staticKeyTable() {
        static const KeyTable<FakeFormPage> table =
            KeyTable<FakeFormPage>(&Object::staticKeyTable())
                .property("width", [](const FakeFormPage& p) { return p.get("width"); })
                .property("height", [](const FakeFormPage& p) { return p.get("height"); });
        return table;
    }
    // Gives callers that hold only an Object the table of the real class, while the static
    // function lets a derived class chain its own table to this one.
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    QSizeF size() const override { return QSizeF(get("width").toDouble(), get("height").toDouble()); }
    // Two independent changes, each with its own notification and undo registration. Going from
    // 600 x 800 to 600 x 400 touches only the height, because set ignores the equal width.
    void setSize(const QSizeF& size) override {
        set("width", size.width());
        set("height", size.height());
    }
};

// One class serves as text field and as button, so it carries the properties of both whatever its
// type code says. The accessors convert between the map's QVariant and the interface's type; page,
// radio group, formatter and type code are plain members outside the map.
class FakeFormElement : public FakeFormObject, public virtual FormTextField, public virtual FormButton {
public:
    FakeFormElement(FourCharCode type, QRectF frame) : m_type(type) {
        // The copy shares its data with the static defaults until the first write, which detaches
        // it, so changing one element never alters the defaults.
        props = fakeElementDefaults();
        frameValue = frame;
    }
    static const KeyValueTable& staticKeyTable() {
        // Built once, on first use, by a lambda that is called on the spot, because the table
        // needs a loop to fill it.
        static const KeyTable<FakeFormElement> table = [] {
            KeyTable<FakeFormElement> t(&Object::staticKeyTable());
            for (auto it = fakeElementDefaults().cbegin(); it != fakeElementDefaults().cend(); ++it) {
                // Copied so that the closures below can capture the key by value; they are kept in
                // the static table long after the iterator is gone.
                const QString key = it.key();
                // Notification is manual because set already announces the change itself;
                // automatic notification on top of it would tell observers twice.
                t.property(
                    key, [key](const FakeFormElement& e) { return e.get(key); },
                    [key](FakeFormElement& e, const QVariant& v) { e.set(key, v); }, KeyNotification::Manual);
            }
            // Registered by hand with a getter alone, as the frame is not among the default keys;
            // changes to it go through setFrame.
            t.property("frame", [](const FakeFormElement& e) { return e.get("frame"); });
            // The setter assigns the member directly, so moving an element to another page this
            // way registers no undo with the fake.
            t.property(
                "formPage", [](const FakeFormElement& e) { return objectValue(e.m_page); },
                [](FakeFormElement& e, const QVariant& v) { e.m_page = toObject(v); });
            return t;
        }();
        return table;
    }
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    QString className() const override { return QStringLiteral("FakeFormElement"); }

    QRectF frame() const override { return frameValue; }
    void setFrame(const QRectF& frame) override { set("frame", frame); }
    int knobMask() const override { return get("knobMask").toInt(); }
    Object* formPage() const override { return m_page; }
    // A plain assignment without notification or undo; the page is not owned.
    void setFormPage(Object* page) override { m_page = page; }
    FourCharCode formElementType() const override { return m_type; }

    QString action() const override { return get("action").toString(); }
    void setAction(const QString& v) override { set("action", v); }
    int autoresizingMask() const override { return get("autoresizingMask").toInt(); }
    void setAutoresizingMask(int v) override { set("autoresizingMask", v); }
    bool bordered() const override { return get("bordered").toBool(); }
    void setBordered(bool v) override { set("bordered", v); }
    unsigned controlSize() const override { return get("controlSize").toUInt(); }
    void setControlSize(unsigned v) override { set("controlSize", v); }
    bool enabled() const override { return get("enabled").toBool(); }
    void setEnabled(bool v) override { set("enabled", v); }
    QString fontName() const override { return get("fontName").toString(); }
    void setFontName(const QString& v) override { set("fontName", v); }
    float fontSize() const override { return get("fontSize").toFloat(); }
    // Widened to double because the default is a double. Stored as a float, an unchanged size
    // would fail the type check in set and be recorded as a change.
    void setFontSize(float v) override { set("fontSize", double(v)); }
    unsigned fontTraits() const override { return get("fontTraits").toUInt(); }
    void setFontTraits(unsigned v) override { set("fontTraits", v); }
    bool hidden() const override { return get("hidden").toBool(); }
    void setHidden(bool v) override { set("hidden", v); }
    // Hands out the public member below, which a test assigns directly; it is null unless one did.
    const Formatter* outletFormatter() const override { return formatter; }
    int sortedIndex() const override { return get("sortedIndex").toInt(); }
    void setSortedIndex(int v) override { set("sortedIndex", v); }
    QString stringValue() const override { return get("stringValue").toString(); }
    void setStringValue(const QString& v) override { set("stringValue", v); }
    int tag() const override { return get("tag").toInt(); }
    void setTag(int v) override { set("tag", v); }
    unsigned textAlignment() const override { return get("textAlignment").toUInt(); }
    void setTextAlignment(unsigned v) override { set("textAlignment", v); }
    QString toolTip() const override { return get("toolTip").toString(); }
    void setToolTip(const QString& v) override { set("toolTip", v); }
    // A plain element keeps its frame; FakeRadioGroup overrides this with a real calculation.
    void sizeToFit() override {}

    // Invalid until a colour has been set, since the defaults hold none.
    QColor backgroundColour() const override { return get("backgroundColour").value<QColor>(); }
    void setBackgroundColour(const QColor& v) override { set("backgroundColour", v); }
    unsigned borderType() const override { return get("borderType").toUInt(); }
    void setBorderType(unsigned v) override { set("borderType", v); }
    bool drawsBackground() const override { return get("drawsBackground").toBool(); }
    void setDrawsBackground(bool v) override { set("drawsBackground", v); }
    bool editable() const override { return get("editable").toBool(); }
    void setEditable(bool v) override { set("editable", v); }
    QString placeholderString() const override { return get("placeholderString").toString(); }
    void setPlaceholderString(const QString& v) override { set("placeholderString", v); }
    bool rounded() const override { return get("rounded").toBool(); }
    void setRounded(bool v) override { set("rounded", v); }
    bool selectable() const override { return get("selectable").toBool(); }
    void setSelectable(bool v) override { set("selectable", v); }
    float strokeWidth() const override { return get("strokeWidth").toFloat(); }
    void setStrokeWidth(float v) override { set("strokeWidth", double(v)); }
    QColor textColour() const override { return get("textColour").value<QColor>(); }
    void setTextColour(const QColor& v) override { set("textColour", v); }
    int underlineStyle() const override { return get("underlineStyle").toInt(); }
    void setUnderlineStyle(int v) override { set("underlineStyle", v); }

    bool allowsMixedState() const override { return get("allowsMixedState").toBool(); }
    void setAllowsMixedState(bool v) override { set("allowsMixedState", v); }
    QString alternateImageName() const override { return get("alternateImageName").toString(); }
    void setAlternateImageName(const QString& v) override { set("alternateImageName", v); }
    QString alternateTitle() const override { return get("alternateTitle").toString(); }
    void setAlternateTitle(const QString& v) override { set("alternateTitle", v); }
    QString imageName() const override { return get("imageName").toString(); }
    void setImageName(const QString& v) override { set("imageName", v); }
    unsigned imagePosition() const override { return get("imagePosition").toUInt(); }
    void setImagePosition(unsigned v) override { set("imagePosition", v); }
    QString keyEquivalent() const override { return get("keyEquivalent").toString(); }
    void setKeyEquivalent(const QString& v) override { set("keyEquivalent", v); }
    int keyEquivalentModifierMask() const override { return get("keyEquivalentModifierMask").toInt(); }
    void setKeyEquivalentModifierMask(int v) override { set("keyEquivalentModifierMask", v); }
    bool showsBorderOnlyWhileMouseInside() const override { return get("showsBorderOnlyWhileMouseInside").toBool(); }
    void setShowsBorderOnlyWhileMouseInside(bool v) override { set("showsBorderOnlyWhileMouseInside", v); }
    int state() const override { return get("state").toInt(); }
    void setState(int v) override { set("state", v); }
    QString title() const override { return get("title").toString(); }
    void setTitle(const QString& v) override { set("title", v); }
    bool transparent() const override { return get("transparent").toBool(); }
    void setTransparent(bool v) override { set("transparent", v); }
    FormRadioGroup* radioGroup() const override { return m_group; }
    void setRadioGroup(FormRadioGroup* group) override { m_group = group; }

    // Not owned; whoever assigns it keeps it alive for as long as the element may be asked for it.
    const Formatter* formatter = nullptr;

private:
    FourCharCode m_type;
    Object* m_page = nullptr;
    FormRadioGroup* m_group = nullptr;
};

// A shape with fill and stroke. It starts from the same defaults as the elements, then adds what
// only a shape needs.
class FakeFormGraphic : public FakeFormObject, public FormGraphic {
public:
    FakeFormGraphic(FourCharCode type, QRectF frame) : m_type(type) {
        props = fakeElementDefaults();
        frameValue = frame;
        // These inserts must follow the assignment of the defaults, which replaces the whole map.
        // They raise the stroke width from 0 to 1 and supply the two colours that the defaults
        // lack.
        props.insert("strokeWidth", 1.0);
        props.insert("fillColour", QColor(Qt::yellow));
        props.insert("strokeColour", QColor(Qt::darkBlue));
    }
    QString className() const override { return QStringLiteral("FakeFormGraphic"); }
    QRectF frame() const override { return frameValue; }
    void setFrame(const QRectF& frame) override { set("frame", frame); }
    int knobMask() const override { return get("knobMask").toInt(); }
    Object* formPage() const override { return m_page; }
    void setFormPage(Object* page) override { m_page = page; }
    FourCharCode formElementType() const override { return m_type; }
    // Builds the outline afresh from the current frame and in the frame's coordinates. A line runs
    // along the diagonal from top left to bottom right, and a type other than circle or line gives
    // the rectangle itself.
    QPainterPath bezierPath() const override {
        QPainterPath path;
        const QRectF f = frame();
        if (m_type == FormElementType::Circle)
            path.addEllipse(f);
        else if (m_type == FormElementType::Line) {
            path.moveTo(f.topLeft());
            path.lineTo(f.bottomRight());
        } else
            path.addRect(f);
        return path;
    }
    bool drawsFill() const override { return get("drawsFill").toBool(); }
    void setDrawsFill(bool v) override { set("drawsFill", v); }
    bool drawsStroke() const override { return get("drawsStroke").toBool(); }
    void setDrawsStroke(bool v) override { set("drawsStroke", v); }
    QColor fillColour() const override { return get("fillColour").value<QColor>(); }
    void setFillColour(const QColor& v) override { set("fillColour", v); }
    QColor strokeColour() const override { return get("strokeColour").value<QColor>(); }
    void setStrokeColour(const QColor& v) override { set("strokeColour", v); }
    float strokeWidth() const override { return get("strokeWidth").toFloat(); }
    void setStrokeWidth(float v) override { set("strokeWidth", double(v)); }

private:
    FourCharCode m_type;
    Object* m_page = nullptr;
};

// An element that is also the owner of its buttons. The grid is described by rows, columns, button
// size and spacing; buttons appear only when generateButtonsIfNeeded or addButton is called, and
// changing the grid later does not move those already made.
class FakeRadioGroup : public FakeFormElement, public virtual FormRadioGroup {
public:
    explicit FakeRadioGroup(QRectF frame) : FakeFormElement(FormElementType::RadioGroup, frame) {
        // Stored as unsigned to match setButtonType, so that setting the same type again is not
        // taken for a change.
        props.insert("buttonType", unsigned(FormElementType::RadioButton));
        props.insert("buttonSize", QSizeF(20, 18));
        props.insert("buttonSpacing", QSizeF(5, 4));
    }
    static const KeyValueTable& staticKeyTable() {
        // Chained to the element's table, so a group answers all of an element's keys and the list
        // of its buttons besides.
        static const KeyTable<FakeRadioGroup> table = KeyTable<FakeRadioGroup>(&FakeFormElement::staticKeyTable())
                                                          .property("buttons", [](const FakeRadioGroup& g) {
                                                              QVariantList list;
                                                              // Lists the buttons in the order they were created,
                                                              // which differs from orderedButtons once a
                                                              // sortedIndex has been changed.
                                                              for (const auto& b : g.m_buttons)
                                                                  list.append(objectValue(b.get()));
                                                              return list;
                                                          });
        return table;
    }
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    QString className() const override { return QStringLiteral("FakeRadioGroup"); }

    unsigned numberOfRows() const override { return get("numberOfRows").toUInt(); }
    void setNumberOfRows(unsigned v) override { set("numberOfRows", v); }
    unsigned numberOfColumns() const override { return get("numberOfColumns").toUInt(); }
    void setNumberOfColumns(unsigned v) override { set("numberOfColumns", v); }
    FourCharCode buttonType() const override { return get("buttonType").toUInt(); }
    void setButtonType(FourCharCode v) override { set("buttonType", unsigned(v)); }
    QSizeF buttonSize() const override { return get("buttonSize").toSizeF(); }
    void setButtonSize(const QSizeF& v) override { set("buttonSize", v); }
    QSizeF buttonSpacing() const override { return get("buttonSpacing").toSizeF(); }
    void setButtonSpacing(const QSizeF& v) override { set("buttonSpacing", v); }
    // Sorts a temporary list by sortedIndex and leaves m_buttons in creation order. The sort is
    // stable, so buttons with equal indexes keep the order in which they were made.
    QList<FormButton*> orderedButtons() const override {
        std::vector<FakeFormElement*> sorted;
        for (const auto& b : m_buttons)
            sorted.push_back(b.get());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](auto* a, auto* b) { return a->sortedIndex() < b->sortedIndex(); });
        QList<FormButton*> list;
        for (auto* b : sorted)
            list.append(b);
        return list;
    }
    // Only ever adds: with 2 rows, 2 columns and one button present it makes three more, and a
    // grid that has shrunk keeps its surplus buttons. The cap of 1000 bounds the work for a huge
    // grid.
    void generateButtonsIfNeeded() override {
        const unsigned wanted = std::min(1000u, numberOfRows() * numberOfColumns());
        while (m_buttons.size() < wanted)
            addButton();
    }
    // A button for the next cell, or none when the group is full.
    FakeFormElement* addButton() {
        // The count before the new button is added, hence its zero-based cell, counted along the
        // rows.
        const int index = int(m_buttons.size());
        // At least one column, because the cell position below divides by it.
        const unsigned columns = std::max(1u, numberOfColumns());
        const QSizeF size = buttonSize(), spacing = buttonSpacing();
        // Relative to the group's own origin. With 2 columns, 20 x 18 buttons and 5 x 4 spacing,
        // index 3 is column 1 of row 1 and lands at (25, 22).
        const QRectF frame((index % columns) * (size.width() + spacing.width()),
                           (index / columns) * (size.height() + spacing.height()), size.width(), size.height());
        auto button = std::make_unique<FakeFormElement>(buttonType(), frame);
        button->setRadioGroup(this);
        button->props.insert("sortedIndex", index);
        button->props.insert("title", QStringLiteral("Option %1").arg(index + 1));
        button->undo = undo;
        // The vector may move its unique pointers as it grows, but the buttons themselves stay
        // put, so pointers returned earlier remain valid.
        m_buttons.push_back(std::move(button));
        return m_buttons.back().get();
    }
    // Fits the frame to the grid, with one gap fewer than there are cells each way, and keeps the
    // top left corner. A 2 x 2 grid of 20 x 18 buttons spaced 5 x 4 becomes 45 x 40. Going through
    // setFrame makes it an observed, undoable change.
    void sizeToFit() override {
        const unsigned rows = numberOfRows(), columns = numberOfColumns();
        const QSizeF size = buttonSize(), spacing = buttonSpacing();
        setFrame(QRectF(frame().topLeft(), QSizeF(columns * size.width() + (columns - 1) * spacing.width(),
                                                  rows * size.height() + (rows - 1) * spacing.height())));
    }
    // The group keeps ownership; an index out of range throws std::out_of_range.
    FakeFormElement* button(int i) const { return m_buttons.at(i).get(); }
    int buttonCount() const { return int(m_buttons.size()); }

private:
    std::vector<std::unique_ptr<FakeFormElement>> m_buttons;
};

// Owns pages and elements; deleted elements stay alive so that undo brings them back.
class FakeFormSource : public FormEditorViewDataSource {
public:
    explicit FakeFormSource(UndoManager* undoManager = nullptr) : undo(undoManager) {}

    // Receives the source's own insertions and removals and is copied into each object by make.
    // Pages from addPage do not get it, so their size changes are recorded only if a test sets
    // their undo.
    UndoManager* undo;
    std::vector<std::unique_ptr<FakeFormPage>> pageStore;
    // Only grows. Removing an element takes it out of listed but not out of here, which keeps the
    // pointers held by undo closures alive.
    std::vector<std::unique_ptr<Object>> store;
    // This is what the editor gets to see, in list order; an element in the store but in none of
    // these lists counts as deleted.
    QHash<Object*, QList<Object*>> listed; // page → elements
    // When false, createElementOfType answers with no value at all; this is tested before
    // answersNullElement and wins over it.
    bool createsElements = true;
    bool answersNullElement = false;
    QHash<Object*, QString> captions;
    // Counts the calls to pasteboardObjectForElement, so a test can tell how often the editor
    // asked.
    int pasteboardRequests = 0;

    FakeFormPage* addPage(QSizeF size) {
        pageStore.push_back(std::make_unique<FakeFormPage>(size));
        listed.insert(pageStore.back().get(), {});
        return pageStore.back().get();
    }
    // Creates and stores an object without listing it; the caller decides where it goes. The type
    // code picks the class, and a code that is neither a radio group nor a shape becomes a
    // FakeFormElement.
    Object* make(FourCharCode type, QRectF frame) {
        std::unique_ptr<FakeFormObject> object;
        if (type == FormElementType::RadioGroup)
            object = std::make_unique<FakeRadioGroup>(frame);
        else if (type == FormElementType::Rectangle || type == FormElementType::Circle || type == FormElementType::Line)
            object = std::make_unique<FakeFormGraphic>(type, frame);
        else
            object = std::make_unique<FakeFormElement>(type, frame);
        object->undo = undo;
        store.push_back(std::move(object));
        return store.back().get();
    }
    // Places an element as part of a test's starting form: it sets the page and appends to the
    // list without an undo step. The result is null when T does not fit the class chosen by make,
    // though the element has been added all the same.
    template <class T = FakeFormElement> T* add(Object* page, FourCharCode type, QRectF frame) {
        Object* object = make(type, frame);
        dynamic_cast<FormElement*>(object)->setFormPage(page);
        listed[page].append(object);
        return dynamic_cast<T*>(object);
    }
    // Lists an element and registers remove as its undo; remove registers insert in return, so the
    // two can follow each other back and forth. The index is capped at the list's length, since
    // the list may have become shorter: an element taken from index 3 goes to the end of a list of
    // two.
    void insert(Object* page, Object* element, qsizetype index) {
        listed[page].insert(std::min(index, listed[page].size()), element);
        if (undo)
            undo->registerUndo(this, [this, page, element] { remove(page, element); });
    }
    void remove(Object* page, Object* element) {
        const qsizetype index = listed[page].indexOf(element);
        // An element that is not listed on this page is ignored, with nothing registered to undo.
        if (index < 0)
            return;
        listed[page].removeAt(index);
        // Keeps the index so that undo restores the element's place among its neighbours and does
        // not merely append it.
        if (undo)
            undo->registerUndo(this, [this, page, element, index] { insert(page, element, index); });
    }

    QList<Object*> pages(FormEditor&) override {
        QList<Object*> list;
        for (const auto& p : pageStore)
            list.append(p.get());
        return list;
    }
    // Uses value, not the subscript operator, so asking about an unknown page gives an empty list
    // and adds no entry.
    QList<Object*> elementsForPage(FormEditor&, Object* page) override { return listed.value(page); }
    // Has three outcomes: no value when creation is switched off, a value that holds a null
    // pointer for an unknown type or when answersNullElement is set, and otherwise a new element
    // listed last on the edited page.
    std::optional<Object*> createElementOfType(FormEditor& editor, FourCharCode type) override {
        if (!createsElements)
            return std::nullopt;
        using namespace FormElementType;
        static const QList<FourCharCode> known = {Button,     Switch,     RadioButton, RadioGroup, PopUpButton,
                                                  ComboBox,   DatePicker, Image,       TextField,  TextView,
                                                  ColourWell, Rectangle,  Circle,      Line};
        if (!known.contains(type) || answersNullElement)
            return nullptr;
        Object* page = editor.editedPage();
        Object* object = make(type, QRectF(0, 0, type == RadioGroup ? 70 : 120, type == RadioGroup ? 40 : 22));
        if (type == RadioGroup) {
            auto* group = dynamic_cast<FakeRadioGroup*>(object);
            // Written directly so that the insertion below is the only change registered. The 2 x
            // 2 grid makes room for four buttons, but none exists until they are generated.
            group->props.insert("numberOfRows", 2u);
            group->props.insert("numberOfColumns", 2u);
        }
        insert(page, object, listed.value(page).size());
        return object;
    }
    // The editor does not name the page, so each list is searched. It returns straight after the
    // removal, which has modified the hash's value under the iterator.
    void deleteElement(FormEditor&, Object* element) override {
        for (auto it = listed.begin(); it != listed.end(); ++it) {
            if (it->contains(element)) {
                remove(it.key(), element);
                return;
            }
        }
    }
    QVariant pasteboardObjectForElement(FormEditor&, Object* element) override {
        ++pasteboardRequests;
        // The element must be one of the fakes: both casts are used unchecked, one for the map and
        // one for the form interface.
        auto* fake = dynamic_cast<FakeFormObject*>(element);
        auto* form = dynamic_cast<FormElement*>(element);
        const QRectF f = form->frame();
        // Carries only the type, the frame as x, y, width and height, and two texts. Other
        // properties are not copied, so a pasted element has the defaults for them.
        QVariantMap object{{"type", qlonglong(form->formElementType())},
                           {"frame", QVariantList{f.x(), f.y(), f.width(), f.height()}},
                           {"stringValue", fake->get("stringValue")},
                           {"title", fake->get("title")}};
        return object;
    }
    // Reads back the map written by pasteboardObjectForElement. A value that is not a map, or
    // whose frame does not have four entries, gives null before anything is created.
    Object* makeElementForPasteboardObject(FormEditor& editor, const QVariant& value) override {
        if (value.metaType().id() != QMetaType::QVariantMap)
            return nullptr;
        const QVariantMap map = value.toMap();
        const QVariantList f = map.value("frame").toList();
        if (f.size() != 4)
            return nullptr;
        const QRectF frame(f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble());
        Object* page = editor.editedPage();
        Object* object = make(FourCharCode(map.value("type").toLongLong()), frame);
        auto* fake = dynamic_cast<FakeFormObject*>(object);
        // A missing or non-string entry leaves the default in place. Writing to props keeps the
        // text out of the undo history, so the insertion is the only step this registers.
        if (map.value("stringValue").metaType().id() == QMetaType::QString)
            fake->props.insert("stringValue", map.value("stringValue"));
        if (map.value("title").metaType().id() == QMetaType::QString)
            fake->props.insert("title", map.value("title"));
        insert(page, object, listed.value(page).size());
        return object;
    }
    std::optional<QString> captionForElement(FormEditor&, Object* element) override {
        // Looked up first so that an element without a caption gives no value, which is distinct
        // from having an entry whose text is empty.
        if (!captions.contains(element))
            return std::nullopt;
        return captions.value(element);
    }
};

} // namespace wf::test
