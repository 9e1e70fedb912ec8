/*
 * Carries form elements out of the editor as typed-stream bytes and brings them back as new
 * elements. Copying archives one plain object per selected element; pasting has the data source
 * make elements from those objects, shifts them by the cascade step, puts them on the edited page,
 * reloads the editor and only then selects them. A palette drop takes a similar path from a single
 * map of type and properties. The cascade count links the commands: cut, copy and duplicate set
 * it, and a paste multiplies the offset by it.
 */
#include "formeditor/FormEditingCommands.h"

#include "formeditor/FormEditor.h"
#include "formeditor/FormEditorGeometry.h"

#include "foundation/Formatter.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/StringsTable.h"
#include "platform/core/TypedStreamReader.h"
#include "platform/core/TypedStreamWriter.h"

#include <algorithm>
#include <cmath>

namespace wf {

using namespace formgeometry;

namespace {

// Judges by the stored type and not by content, so a string such as "12" is no number while a bool
// is one.
bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

// Holds for values that could tie an element to other objects. The comparison with the Object*
// type also catches a null pointer, which toObject alone cannot tell from a plain value.
bool isRelationship(const QVariant& v) {
    const int id = v.metaType().id();
    return toObject(v) != nullptr || v.metaType() == QMetaType::fromType<Object*>() || id == QMetaType::QVariantList ||
           id == QMetaType::QVariantMap || id == QMetaType::QStringList;
}

} // namespace

// Guards paste and drop, which place elements by the edited page's rectangle. A page that is set
// but not among the loaded ones has index -1 and is refused as well.
bool FormEditingCommands::editedPageIsUsable() const {
    const int index = m_editor.pages().indexOf(m_editor.editedPage());
    if (!m_editor.editedPage() || index < 0) {
        log::warning(QStringLiteral("FormEditorView has no page to paste onto."));
        return false;
    }
    const QRectF rect = m_editor.pageRects().value(index);
    // The negated form refuses a NaN width or height too, since a comparison with NaN is false.
    if (!(rect.width() > 0 && rect.height() > 0)) {
        log::warning(QStringLiteral("FormEditorView page has zero width and height."));
        return false;
    }
    return true;
}

// The data source hears of the copy before the objects are gathered, and gets the bytes only when
// there are some. An element whose object cannot be archived is left out with a warning, so three
// selected elements may give an archive of two.
QByteArray FormEditingCommands::copyToArchive() {
    const QList<Object*> selected = m_editor.selectedElements();
    if (selected.isEmpty() || !m_editor.dataSource())
        return {};
    m_editor.dataSource()->willCopyElements(m_editor, selected);
    QVariantList objects;
    for (Object* element : selected) {
        const QVariant object = m_editor.dataSource()->pasteboardObjectForElement(m_editor, element);
        if (object.isValid() && TypedStreamWriter::canArchive(object))
            objects.append(object);
        else
            log::warning(QStringLiteral("FormEditorView cannot archive the pasteboard object of an element."));
    }
    if (objects.isEmpty())
        return {};
    const QByteArray data = TypedStreamWriter::archive(objects);
    m_editor.dataSource()->didCopyData(m_editor, data);
    return data;
}

// A count of 1 puts the first paste one step off: with an offset of 20 by 20, an element remade at
// (100, 100) lands at (120, 120), and at (140, 140) on the next paste.
QByteArray FormEditingCommands::copy() {
    m_cascadeCount = 1;
    return copyToArchive();
}

// A count of 0 lets the first paste land on the element's old place and the second one step off.
// The copy has to come first because it reads the selection that the deletion removes.
QByteArray FormEditingCommands::cut() {
    m_cascadeCount = 0;
    const QByteArray data = copyToArchive();
    deleteSelection(QStringLiteral("Cut"));
    return data;
}

// The count goes up after the elements are placed, and also when nothing could be pasted.
QList<Object*> FormEditingCommands::paste(const std::optional<QByteArray>& archive) {
    QList<Object*> made = pasteFromArchive(archive, QStringLiteral("Paste"));
    ++m_cascadeCount;
    return made;
}

// Hands the bytes straight to the paste without counting up, so a paste that follows starts from a
// count of 1 as well.
QList<Object*> FormEditingCommands::duplicate() {
    m_cascadeCount = 1;
    const QByteArray data = copyToArchive();
    if (data.isEmpty())
        return {};
    return pasteFromArchive(data, QStringLiteral("Duplicate"));
}

QList<Object*> FormEditingCommands::pasteFromArchive(const std::optional<QByteArray>& archive,
                                                     const QString& undoName) {
    // Cleared before the archive is looked at, so a paste that is refused leaves nothing selected.
    m_editor.clearSelection();
    if (!archive || archive->isEmpty() || !m_editor.dataSource())
        return {};
    Error error;
    const QVariant root = TypedStreamReader::unarchive(*archive, &error);
    // The root must be a list, as copyToArchive writes it; a palette archive has a map at its root
    // and is refused here.
    if (!error.isNull() || root.metaType().id() != QMetaType::QVariantList) {
        log::warning(QStringLiteral("FormEditorView ignoring unreadable pasteboard data."));
        return {};
    }
    if (!editedPageIsUsable())
        return {};
    // Opened before the data source is told, so that changes it makes in willPasteData fall within
    // the step. The refusals above return before a step exists.
    UndoManager::Step step(m_editor.undoManager(), undoName, UndoManager::Step::Separate);
    m_editor.dataSource()->willPasteData(m_editor, *archive);
    QList<Object*> made;
    for (const QVariant& object : root.toList()) {
        Object* element = m_editor.dataSource()->makeElementForPasteboardObject(m_editor, object);
        if (!element || !FormEditor::formElement(element))
            continue;
        offsetPastedElement(element);
        FormEditor::formElement(element)->setFormPage(m_editor.editedPage());
        made.append(element);
    }
    // The reload gives the new elements their index, and a changed element list makes the editor
    // forget its selection, so selecting has to wait until after it.
    m_editor.reloadData();
    // An element the source answered and then dropped is not selected.
    made.erase(std::remove_if(made.begin(), made.end(), [&](Object* e) { return m_editor.indexOfElement(e) < 0; }),
               made.end());
    m_editor.setSelectedElements(made);
    m_editor.dataSource()->didPasteElements(m_editor, made);
    return made;
}

// Shifts the frame by count times offset and pulls it back when its centre leaves the page, each
// axis by itself. On a page from 0 to 600, a frame 100 wide at x 540 with one step of 20 goes to
// 560; its centre at 610 is past the edge, so it ends at 500, flush right. A frame whose centre
// stays on the page may still overhang the edge.
bool FormEditingCommands::offsetPastedElement(Object* object) {
    FormElement* element = FormEditor::formElement(object);
    const QRectF frame = element ? element->frame() : QRectF();
    if (!element || !usableRect(frame))
        return false;
    const int index = m_editor.pages().indexOf(m_editor.editedPage());
    const QRectF page = m_editor.pageRects().value(index);
    if (index < 0 || page.isEmpty())
        return false;
    const double n = m_cascadeCount;
    QRectF proposed = frame.translated(n * m_cascadeOffset.x(), n * m_cascadeOffset.y());
    const QPointF c = proposed.center();
    if (c.x() < page.left())
        proposed.moveLeft(page.left());
    else if (c.x() > page.right())
        proposed.moveLeft(page.right() - proposed.width());
    if (c.y() < page.top())
        proposed.moveTop(page.top());
    else if (c.y() > page.bottom())
        proposed.moveTop(page.bottom() - proposed.height());
    element->setFrame(proposed);
    return true;
}

void FormEditingCommands::deleteSelection(const QString& undoName) {
    const QList<Object*> selected = m_editor.selectedElements();
    if (selected.isEmpty() || !m_editor.dataSource())
        return;
    UndoManager::Step step(m_editor.undoManager(), undoName, UndoManager::Step::Separate);
    // The loop runs over its own list of the selection, and the editor reloads once at the end
    // instead of after each deletion.
    for (Object* element : selected)
        m_editor.dataSource()->deleteElement(m_editor, element);
    m_editor.reloadData();
}

void FormEditingCommands::nudge(double dx, double dy) {
    // Returning before the step is opened keeps an arrow key with nothing selected from adding an
    // undo step.
    if (m_editor.selection().isEmpty())
        return;
    UndoManager::Step step(m_editor.undoManager(), QStringLiteral("Move"), UndoManager::Step::Separate);
    m_editor.selection().moveSelectedElementsBy(dx, dy);
}

QByteArray FormEditingCommands::paletteArchive(FourCharCode type, const QVariantMap& properties,
                                               const QString& defaultButtonTitle) {
    // The code is stored as a signed 32-bit number and performPaletteDrop casts it back the same
    // way, so one with its top bit set travels as a negative number.
    QVariantMap entry{{ElementTypeKey, qlonglong(static_cast<qint32>(type))}, {ElementPropertiesKey, properties}};
    // A null title leaves the key out, and the drop falls back to the localized title; an empty
    // title that is not null is stored and used.
    if (!defaultButtonTitle.isNull())
        entry.insert(DefaultButtonTitleKey, defaultButtonTitle);
    return TypedStreamWriter::archive(entry);
}

void FormEditingCommands::applyDroppedProperties(Object* element, const QVariantMap& properties) {
    // A drag may come from another program: only the element's own attributes, with values of their type.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const KeyValueTable::Accessor* accessor = element->keyTable().find(it.key());
        if (!accessor || !accessor->set) {
            log::warning(QStringLiteral("FormEditorView ignoring dropped property %1.").arg(it.key()));
            continue;
        }
        // An accessor that throws costs only its own property; the loop goes on with the next one.
        try {
            const QVariant current = element->valueForKey(it.key());
            const QVariant& value = it.value();
            // The element's current value sets the type. Numbers may differ among themselves, so
            // an int 12 is accepted for a double, but a string is not.
            const bool numbers = isNumber(current) && isNumber(value);
            const bool sameType =
                current.metaType() == value.metaType() ||
                (current.metaType().id() == QMetaType::QString && value.metaType().id() == QMetaType::QString);
            if (isRelationship(current) || isRelationship(value) || !(numbers || sameType)) {
                log::warning(QStringLiteral("FormEditorView ignoring dropped property %1.").arg(it.key()));
                continue;
            }
            element->setValueForKey(value, it.key());
        } catch (const std::exception&) {
            log::warning(QStringLiteral("FormEditorView ignoring dropped property %1.").arg(it.key()));
        }
    }
}

bool FormEditingCommands::performPaletteDrop(const std::optional<QByteArray>& archive, const QPointF& imageTopLeft) {
    if (!m_editor.dataSource() || !editedPageIsUsable())
        return false;
    if (!archive || archive->isEmpty()) {
        log::warning(QStringLiteral("FormEditorPboardType pasteboard has nil data."));
        return false;
    }
    Error error;
    const QVariant root = TypedStreamReader::unarchive(*archive, &error);
    if (!error.isNull() || root.metaType().id() != QMetaType::QVariantMap) {
        log::warning(QStringLiteral("FormEditorView refusing a drop of unreadable data."));
        return false;
    }
    const QVariantMap entry = root.toMap();
    const QVariant typeValue = entry.value(ElementTypeKey);
    if (!isNumber(typeValue) || !usablePoint(imageTopLeft))
        return false;
    const auto type = static_cast<FourCharCode>(static_cast<qint32>(typeValue.toLongLong()));
    UndoManager::Step step(m_editor.undoManager(), QStringLiteral("Add Element"), UndoManager::Step::Separate);
    const std::optional<Object*> created = m_editor.dataSource()->createElementOfType(m_editor, type);
    if (!created || !*created)
        return false;
    Object* object = *created;
    FormElement* element = FormEditor::formElement(object);
    // An object that is no form element is handed back for deletion within the same step, so the
    // refused drop does not leave it behind.
    if (!element) {
        m_editor.dataSource()->deleteElement(m_editor, object);
        return false;
    }
    // Applied before the page and origin are set below, so those two win: a dropped frame
    // contributes only its size.
    const QVariant properties = entry.value(ElementPropertiesKey);
    if (properties.metaType().id() == QMetaType::QVariantMap)
        applyDroppedProperties(object, properties.toMap());
    element->setFormPage(m_editor.editedPage());
    if (element->formElementType() == FormElementType::RadioGroup) {
        // The buttons must exist before they can be titled, and they are generated only now, after
        // any dropped row and column counts have been applied.
        if (auto* group = dynamic_cast<FormRadioGroup*>(object))
            group->generateButtonsIfNeeded();
        const QVariant given = entry.value(DefaultButtonTitleKey);
        const QString title =
            given.metaType().id() == QMetaType::QString ? given.toString() : localizedString(QStringLiteral("Radio"));
        if (object->keyTable().find(QStringLiteral("buttons"))) {
            for (const QVariant& value : object->valueForKey(QStringLiteral("buttons")).toList()) {
                if (auto* button = objectAs<FormButton>(value))
                    button->setTitle(title);
            }
        }
    }
    QPointF origin = imageTopLeft;
    if (m_editor.grid().snapsToGrid())
        origin = m_editor.grid().snapPointToGrid(origin);
    const QRectF frame = element->frame();
    // The drop point replaces the origin and the size is kept; an unusable frame becomes one of
    // zero size at that point.
    element->setFrame(QRectF(origin, usableRect(frame) ? frame.size() : QSizeF()));
    m_editor.reloadData();
    m_editor.clearSelection();
    m_editor.selectElement(object);
    restartPasteCascade();
    return true;
}

} // namespace wf
