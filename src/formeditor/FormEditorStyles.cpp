/*
 * Applies style commands to the selection, reports the menu state that goes with them, and turns
 * each element into a plan of what to paint. The commands change the elements and invalidate them;
 * drawPlan later reads the new values, so nothing is painted here. drawPlan also stores the clip
 * area it worked out for an element in m_drawnClipRects, and remembers which elements it has
 * warned about. Menu states are 1 for on, 0 for off and -1 for mixed, and the style commands take
 * such a state back as senderState.
 */
#include "formeditor/FormEditor.h"
#include "formeditor/FormEditorGeometry.h"

#include "foundation/ColourFormatter.h"
#include "foundation/Formatter.h"
#include "platform/core/CommandNames.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/StringsTable.h"
#include "platform/core/TypedStreamReader.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace wf {

using namespace formgeometry;

namespace {

// The code as a signed decimal number, for log messages.
QString typeName(FourCharCode type) { return QString::number(static_cast<qint32>(type)); }

} // namespace

// ---- Styles and fonts ----

void FormEditor::italicize(int senderState) {
    // The step lives until the method returns, so the changes to all selected outlets fall within
    // it.
    UndoManager::Step step(m_undoManager, QStringLiteral("Italic"), UndoManager::Step::Separate);
    for (Object* object : selectedElements()) {
        auto* outlet = dynamic_cast<FormOutlet*>(object);
        if (!outlet)
            continue;
        unsigned traits = outlet->fontTraits();
        // A state of 1 means the item is on, so the command takes italic away; 0 and the mixed -1
        // both turn it on everywhere. Italic and Unitalic are swapped together, so the two bits
        // are not left set at once.
        if (senderState == 1)
            traits = (traits & ~FormFontTrait::Italic) | FormFontTrait::Unitalic;
        else
            traits = (traits | FormFontTrait::Italic) & ~FormFontTrait::Unitalic;
        if (traits != outlet->fontTraits())
            outlet->setFontTraits(traits);
        invalidateElement(object);
    }
    selectionDidChange();
}

void FormEditor::outline(int senderState) {
    UndoManager::Step step(m_undoManager, QStringLiteral("Outline"), UndoManager::Step::Separate);
    for (Object* object : selectedElements()) {
        if (auto* field = dynamic_cast<FormTextField*>(object)) {
            // On is a stroke width of 3 and off is 0, which is what validateAction tests for.
            // Selected elements that are not text fields are left alone.
            field->setStrokeWidth(senderState == 1 ? 0.0f : 3.0f);
            invalidateElement(object);
        }
    }
}

void FormEditor::underline(int senderState) {
    UndoManager::Step step(m_undoManager, QStringLiteral("Underline"), UndoManager::Step::Separate);
    for (Object* object : selectedElements()) {
        if (auto* field = dynamic_cast<FormTextField*>(object)) {
            field->setUnderlineStyle(senderState == 1 ? 0 : 1);
            invalidateElement(object);
        }
    }
}

// Writes only the attributes that differ from the outlet's own, so setting the same font again
// calls no setter. Objects that are not outlets are ignored.
void FormEditor::setFont(Object* object, const QString& family, double size, bool bold, bool italic) {
    auto* outlet = dynamic_cast<FormOutlet*>(object);
    if (!outlet)
        return;
    if (outlet->fontName() != family)
        outlet->setFontName(family);
    // A size that is not finite or not above zero is stored as 0, the same value
    // fontPlanForElement reports for an unusable size.
    const float points = std::isfinite(size) && size > 0 ? float(size) : 0.0f;
    if (outlet->fontSize() != points)
        outlet->setFontSize(points);
    // Bit 2 is bold. Both bits are cleared first and then set from the arguments, while the other
    // traits survive. Unlike italicize, turning italic off here does not add Unitalic; turning it
    // on does remove it.
    unsigned traits = outlet->fontTraits() & ~(FormFontTrait::Italic | 2u);
    if (italic)
        traits = (traits | FormFontTrait::Italic) & ~FormFontTrait::Unitalic;
    if (bold)
        traits |= 2u;
    if (traits != outlet->fontTraits())
        outlet->setFontTraits(traits);
    invalidateElement(object);
}

FormFontPlan FormEditor::fontPlanForElement(Object* object) const {
    FormFontPlan plan;
    auto* outlet = dynamic_cast<FormOutlet*>(object);
    if (!outlet)
        return plan;
    plan.name = outlet->fontName();
    const double size = outlet->fontSize();
    // Sizes outside 0 to 10000 reach the plan as 0.
    plan.size = std::isfinite(size) && size > 0 && size < 10000 ? size : 0;
    plan.controlSize = outlet->controlSize();
    plan.italic = outlet->fontTraits() & FormFontTrait::Italic;
    plan.bold = outlet->fontTraits() & 2u;
    return plan;
}

void FormEditor::setChecksSpelling(bool checks) {
    // Misspelled words are gathered while a text plan is filled, so a change of this flag shows
    // only once the elements are drawn again.
    m_checksSpelling = checks;
    invalidateAll();
}

void FormEditor::showMisspelledWords() {
    // The same condition enables the menu item in validateAction.
    if (!m_spellChecker || !m_spellChecker->isAvailable())
        return;
    setChecksSpelling(!m_checksSpelling);
}

// Returns start and length pairs in rising order without overlap, or an empty list when no checker
// is available.
QList<std::pair<int, int>> FormEditor::misspelledWords(const QString& text) const {
    QList<std::pair<int, int>> words;
    if (!m_spellChecker || !m_spellChecker->isAvailable())
        return words;
    int position = 0;
    while (position < text.size()) {
        const auto word = m_spellChecker->nextMisspelledWord(text, position);
        // A result before the search position or past the text ends the search; accepting an
        // earlier word could repeat it for ever.
        if (!word || word->first < position || word->first >= text.size())
            break;
        // At least 1, so that position moves on each time, and no further than the end: in a text
        // of 10, a word at 7 with length 5 is cut to 3.
        const int length = std::clamp(word->second, 1, int(text.size()) - word->first);
        words.append({word->first, length});
        position = word->first + length;
    }
    return words;
}

// Returns the value shared by the selected elements that have one. An invalid result means either
// that they differ or that none has the attribute; mixed tells the two apart and must not be null.
QVariant FormEditor::commonValue(const std::function<QVariant(Object*)>& read, bool* mixed) const {
    *mixed = false;
    QVariant common;
    bool first = true;
    for (Object* object : selectedElements()) {
        const QVariant value = read(object);
        // Elements without the attribute take no part.
        if (!value.isValid())
            continue;
        if (first) {
            common = value;
            first = false;
        } else if (value != common) {
            *mixed = true;
            return {};
        }
    }
    return common;
}

// An action not handled here falls through to the end and gets the default MenuState.
FormEditor::MenuState FormEditor::validateAction(const QString& action, bool pasteboardHasType,
                                                 std::optional<bool> panelFontItalic) const {
    MenuState state;
    const bool selected = !m_selection.isEmpty();
    if (action == cmd::Cut || action == cmd::Copy || action == cmd::Duplicate || action == cmd::Delete) {
        state.enabled = selected;
        return state;
    }
    if (action == cmd::Paste) {
        state.enabled = pasteboardHasType;
        return state;
    }
    // Gives -1 when the elements differ, 1 when the shared value passes the test, and 0 otherwise,
    // including when no selected element has the attribute.
    auto fromCommon = [&](const std::function<QVariant(Object*)>& read, const std::function<bool(qint64)>& on) {
        bool mixed = false;
        const QVariant value = commonValue(read, &mixed);
        if (mixed)
            return -1;
        return value.isValid() && on(value.toLongLong()) ? 1 : 0;
    };
    if (action == cmd::Italicize) {
        state.enabled = selected;
        // An italic font in the panel settles the state at once. A panel font that is not italic,
        // or none, leaves it to the selected outlets.
        if (selected && panelFontItalic && *panelFontItalic)
            state.state = 1;
        else
            state.state = fromCommon(
                [](Object* o) {
                    auto* outlet = dynamic_cast<FormOutlet*>(o);
                    return outlet ? QVariant(qlonglong(outlet->fontTraits())) : QVariant();
                },
                [](qint64 v) { return (v & FormFontTrait::Italic) != 0; });
        return state;
    }
    if (action == cmd::Outline || action == cmd::Underline) {
        const bool outlineItem = action == cmd::Outline;
        state.enabled = selected;
        state.state = fromCommon(
            [outlineItem](Object* o) {
                auto* field = dynamic_cast<FormTextField*>(o);
                if (!field)
                    return QVariant();
                // Stroke widths are reduced to zero or not before they are compared, so 3 and 5
                // agree. Underline styles are compared as they are, so 1 and 2 come out mixed.
                return outlineItem ? QVariant(qlonglong(field->strokeWidth() != 0))
                                   : QVariant(qlonglong(field->underlineStyle()));
            },
            [](qint64 v) { return v != 0; });
        return state;
    }
    if (action == cmd::ShowMisspelledWords) {
        state.enabled = m_spellChecker && m_spellChecker->isAvailable();
        // The check mark is dropped when no checker is available, even if m_checksSpelling is
        // still set.
        state.state = state.enabled && m_checksSpelling ? 1 : 0;
        return state;
    }
    return state;
}

// ---- Drawing ----

void FormEditor::setDrawsElementCaptions(bool draws) {
    // Setting the same value again must not repaint the whole form; the next two setters do
    // likewise.
    if (draws == m_drawsCaptions)
        return;
    m_drawsCaptions = draws;
    invalidateAll();
}

void FormEditor::setDrawsElementIconBadges(bool draws) {
    if (draws == m_drawsBadges)
        return;
    m_drawsBadges = draws;
    invalidateAll();
}

void FormEditor::setDrawsHiddenElements(bool draws) {
    if (draws == m_drawsHidden)
        return;
    m_drawsHidden = draws;
    invalidateAll();
}

QList<QImage> FormEditor::iconBadges(Object* element) {
    if (!m_drawsBadges || !m_dataSource)
        return {};
    // A data source that gives no answer counts as having no badges.
    return m_dataSource->iconBadgesForElement(*this, element).value_or(QList<QImage>());
}

// Fills the plan for a button on its own as well as for each cell of a radio group. The plan is
// reset first, so values from earlier use do not remain.
void FormEditor::fillButtonPlan(FormButtonPlan& plan, FormButton* button) const {
    plan = FormButtonPlan{};
    const FourCharCode type = button->formElementType();
    // Radio buttons get 4, switches 3, and other types, pop-up buttons among them, 7.
    plan.buttonType = type == FormElementType::RadioButton ? 4 : type == FormElementType::Switch ? 3 : 7;
    plan.allowsMixedState = button->allowsMixedState();
    plan.bordered = button->bordered();
    plan.enabled = button->enabled();
    plan.state = button->state();
    plan.alignment = button->textAlignment();
    plan.transparent = button->transparent();
    plan.imageName = button->imageName();
    plan.imagePosition = button->imagePosition();
    plan.keyEquivalent = button->keyEquivalent();
    // At image position 1 both title strings stay unset in the plan.
    plan.titleShown = plan.imagePosition != 1;
    if (plan.titleShown) {
        plan.title = button->title();
        plan.alternateTitle = button->alternateTitle();
    }
    // Follows from the switch type alone and is independent of the button's own bordered flag.
    plan.borderless = plan.buttonType == 3;
}

// plan.font must be filled before this is called, since its italic flag decides which text is
// shown.
void FormEditor::fillTextPlan(FormDrawPlan& plan, FormTextField* field) {
    FormTextPlan& text = plan.text;
    text.borderType = field->borderType();
    text.drawsBackground = field->drawsBackground();
    text.editable = field->editable();
    text.enabled = field->enabled();
    text.placeholder = field->placeholderString();
    text.alignment = field->textAlignment();
    text.monospaced = text.alignment == FormMonospacedAlignment;
    text.rounded = field->rounded();
    text.textColour = field->textColour();
    text.backgroundColour = text.drawsBackground ? field->backgroundColour() : QColor();
    const QString value = field->stringValue();
    text.text = value;
    // Null and empty differ here: a null string skips formatting, styling and spelling, an empty
    // one goes through them.
    if (!value.isNull()) {
        if (const Formatter* formatter = field->outletFormatter()) {
            QVariant object;
            QString description;
            // The string is parsed into a value and written out again, so the plan shows the
            // formatter's own form of it.
            if (formatter->getObjectValue(&object, value, &description)) {
                text.text = formatter->stringForObjectValue(object);
            } else {
                // Text the formatter rejects is shown as nothing, unless the styling test below
                // puts the raw string back.
                log::warning(description);
                text.text = QString();
            }
        }
        text.underlineStyle = field->underlineStyle();
        const double stroke = field->strokeWidth();
        // The fraction is dropped, so 2.9 becomes 2 and 0.5 counts as no stroke. The bound keeps
        // the value within what an int can hold.
        text.strokeWidth = std::isfinite(stroke) && std::abs(stroke) < 1000 ? int(std::trunc(stroke)) : 0;
        // Styled text is the outlet's own string, not the formatted one.
        if (text.underlineStyle != 0 || text.strokeWidth != 0 || plan.font.italic)
            text.text = value;
        // Runs last, because the ranges must index the text finally chosen, not the raw string.
        if (m_checksSpelling)
            text.misspelled = misspelledWords(text.text);
    }
}

// Builds everything the view needs to paint one element. The type code picks the branch and the
// cast then confirms the class; if the two disagree, the kind keeps its default. An object that is
// no element gets a plan with only the pointer set.
FormDrawPlan FormEditor::drawPlan(Object* object) {
    FormDrawPlan plan;
    plan.element = object;
    FormElement* element = formElement(object);
    if (!element)
        return plan;
    plan.type = element->formElementType();
    plan.frame = frameOf(object);
    plan.clipRect = clipRectForElement(object);
    // Kept so that the area painted last can still be invalidated after the element has moved or
    // shrunk.
    m_drawnClipRects.insert(object, plan.clipRect);
    plan.knobs = shouldDrawSelectionHandlesForElement(object);
    if (plan.knobs) {
        const int mask = element->knobMask();
        for (int knob = 1; knob <= 128; knob <<= 1) {
            // The same mask and squares as in knobForElement, so a knob is hit where it is drawn.
            if (mask & knob)
                plan.knobRects.append(rectForKnob(knob, plan.frame));
        }
    }
    auto warnOnce = [&](const QString& text) {
        // One warning for each element, not for each message: after the first, other warnings
        // about the same object are silent too. Without this, every redraw would log again.
        if (m_warned.contains(object))
            return;
        m_warned.insert(object);
        log::warning(text);
    };

    if (auto* graphic = dynamic_cast<FormGraphic*>(object)) {
        plan.kind = FormDrawPlan::Kind::Path;
        plan.path = graphic->bezierPath();
        plan.fillColour = graphic->fillColour();
        plan.strokeColour = graphic->strokeColour();
        // Asking for a fill is not enough; the colour must be valid too. The same goes for the
        // stroke.
        plan.fills = graphic->drawsFill() && plan.fillColour.isValid();
        plan.strokes = graphic->drawsStroke() && plan.strokeColour.isValid();
        const double width = graphic->strokeWidth();
        // Zero is kept as a width; negative, non-finite or very large values become 1.
        plan.lineWidth = std::isfinite(width) && width >= 0 && width < 1000 ? width : 1;
    } else if (auto* outlet = dynamic_cast<FormOutlet*>(object)) {
        using namespace FormElementType;
        // Has to come before fillTextPlan, which reads the italic flag.
        plan.font = fontPlanForElement(object);
        plan.controlSize = outlet->controlSize();
        auto* button = dynamic_cast<FormButton*>(object);
        auto* field = dynamic_cast<FormTextField*>(object);
        const FourCharCode type = plan.type;
        if (type == Button || type == Switch || type == RadioButton || type == PopUpButton) {
            if (button) {
                plan.kind = FormDrawPlan::Kind::Cell;
                plan.cellName = type == Button        ? QStringLiteral("FormButton")
                                : type == Switch      ? QStringLiteral("FormSwitchButton")
                                : type == RadioButton ? QStringLiteral("FormRadioButton")
                                                      : QStringLiteral("FormPopUpButton");
                fillButtonPlan(plan.button, button);
            }
        } else if (type == TextField || type == ComboBox || type == DatePicker) {
            if (field) {
                plan.kind = FormDrawPlan::Kind::Cell;
                plan.cellName = type == ComboBox     ? QStringLiteral("FormComboBox")
                                : type == DatePicker ? QStringLiteral("FormDatePicker")
                                : field->textAlignment() == FormMonospacedAlignment
                                    ? QStringLiteral("FormTextFieldMonospaced")
                                    : QStringLiteral("FormTextField");
                fillTextPlan(plan, field);
                // A combo box is bezeled whatever its border type; text fields and date pickers
                // only with type 2.
                plan.text.bezeled = type == ComboBox || plan.text.borderType == 2;
            }
        } else if (type == Image) {
            plan.kind = FormDrawPlan::Kind::Cell;
            plan.cellName = QStringLiteral("FormImage");
            // The image name is read by key, and only if the object's key table has that key.
            if (object->keyTable().find(QStringLiteral("imageName")))
                plan.imageName = object->valueForKey(QStringLiteral("imageName")).toString();
        } else if (type == RadioGroup) {
            if (auto* group = dynamic_cast<FormRadioGroup*>(object)) {
                plan.kind = FormDrawPlan::Kind::Matrix;
                const QSizeF size = group->buttonSize();
                const QSizeF spacing = group->buttonSpacing();
                const unsigned rows = group->numberOfRows(), columns = group->numberOfColumns();
                const QList<FormButton*> buttons = group->orderedButtons();
                // The product is taken in 64 bits: 65536 rows by 65536 columns would wrap to 0 in
                // 32 bits and pass the limit. Size and spacing are tested as rectangles at the
                // origin to reuse the same range check.
                if (qint64(rows) * columns <= MaximumRadioButtons && usableRect(QRectF(QPointF(), size)) &&
                    usableRect(QRectF(QPointF(), spacing))) {
                    for (unsigned r = 0; r < rows; ++r) {
                        for (unsigned c = 0; c < columns; ++c) {
                            FormDrawPlan::MatrixCell cell;
                            // With buttons of 80 by 20 and spacing of 4 by 2, row 1, column 2
                            // starts 168 right of and 22 below the frame's corner.
                            cell.rect = QRectF(plan.frame.x() + c * (size.width() + spacing.width()),
                                               plan.frame.y() + r * (size.height() + spacing.height()), size.width(),
                                               size.height());
                            // Buttons are ordered row by row: with 3 columns, row 1, column 2 is
                            // index 5.
                            const qsizetype index = qsizetype(columns) * r + c;
                            // value() gives null past the end of the list. Such a cell is marked
                            // missing but still appended, so the list keeps rows times columns
                            // entries.
                            FormButton* cellButton = buttons.value(index);
                            if (!cellButton) {
                                cell.missing = true;
                                warnOnce(QStringLiteral("a FormRadioGroup does not define enough buttons to "
                                                        "accommodate its rows and columns: %1")
                                             .arg(object->className()));
                            } else {
                                fillButtonPlan(cell.button, cellButton);
                                // The set holds Object pointers, hence the cast before the lookup.
                                cell.selected = m_selectedRadioButtons.contains(dynamic_cast<Object*>(cellButton));
                                cell.transparent = cellButton->transparent();
                            }
                            plan.cells.append(cell);
                        }
                    }
                } else {
                    warnOnce(QStringLiteral("FormEditorView not drawing a radio group of more than %1 buttons.")
                                 .arg(MaximumRadioButtons));
                }
            }
        } else if (type == TextView) {
            plan.kind = FormDrawPlan::Kind::TextView;
            warnOnce(QStringLiteral("Unable to draw %1 outlets...not yet supported").arg(QStringLiteral("TextView")));
        } else if (type != ColourWell) {
            // A colour well passes without a warning and gets no kind of its own. mid(9) cuts the
            // leading "Warning: " from the message.
            warnOnce(QStringLiteral("Warning: FormEditorView unable to reload undefined form element type: %1")
                         .arg(typeName(type))
                         .mid(9));
        }
        // Set from the outlet alone, whatever m_drawsHidden says.
        plan.hiddenTint = outlet->hidden();
        plan.transparentWash = button && button->transparent();
        if (m_drawsCaptions && m_dataSource) {
            const std::optional<QString> caption = m_dataSource->captionForElement(*this, object);
            // A null caption means none; an empty one that is not null is still shown.
            if (caption && !caption->isNull()) {
                plan.caption = *caption;
                plan.captionShown = true;
                // Text fields go by their border type, other outlets by their bordered flag.
                plan.captionBordered = type == TextField ? (field && field->borderType() != 0) : outlet->bordered();
            }
        }
        return plan;
    }
    // Outlets have returned by now, so this serves graphics and other elements, whose
    // captionBordered keeps its default.
    if (m_drawsCaptions && m_dataSource) {
        const std::optional<QString> caption = m_dataSource->captionForElement(*this, object);
        if (caption && !caption->isNull()) {
            plan.caption = *caption;
            plan.captionShown = true;
        }
    }
    return plan;
}

} // namespace wf
