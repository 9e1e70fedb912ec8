/*
 * Works out how a form element is to be drawn and returns it as a FormDrawPlan, without painting.
 * drawPlan takes the geometry from the editor and then goes by the object's class: a graphic
 * yields a path, an outlet a cell, a matrix or a text view, with the fill helpers copying the
 * details. Each plan starts from defaults, so nothing carries over from the element before. What
 * lasts between calls is the drawing switches, whose setters ask for a redraw, and the set of
 * elements already warned about.
 */
#include "formeditor/FormDrawPlanner.h"

#include "formeditor/FormEditor.h"
#include "formeditor/FormEditorGeometry.h"
#include "foundation/Formatter.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"

#include <cmath>

namespace wf {

using namespace formgeometry;

namespace {

// Gives the code as a signed decimal number, not as four characters; one with its top bit set
// comes out negative.
QString typeName(FourCharCode type) { return QString::number(static_cast<qint32>(type)); }

} // namespace

// Asks for a redraw only on a real change, and after storing the value, so a plan made during the
// redraw sees the new setting.
void FormDrawPlanner::setDrawsElementCaptions(bool draws) {
    if (draws == m_drawsCaptions)
        return;
    m_drawsCaptions = draws;
    m_redraw();
}

void FormDrawPlanner::setDrawsElementIconBadges(bool draws) {
    if (draws == m_drawsBadges)
        return;
    m_drawsBadges = draws;
    m_redraw();
}

// drawPlan does not consult this switch: it plans hidden outlets regardless and marks them with
// hiddenTint.
void FormDrawPlanner::setDrawsHiddenElements(bool draws) {
    if (draws == m_drawsHidden)
        return;
    m_drawsHidden = draws;
    m_redraw();
}

// The list is empty when badges are off, when there is no data source, or when the source has no
// answer for the element.
QList<QImage> FormDrawPlanner::iconBadges(Object* element) {
    if (!m_drawsBadges || !m_editor.dataSource())
        return {};
    return m_editor.dataSource()->iconBadgesForElement(m_editor, element).value_or(QList<QImage>());
}

void FormDrawPlanner::fillButtonPlan(FormButtonPlan& plan, FormButton* button) {
    plan = FormButtonPlan{};
    const FourCharCode type = button->formElementType();
    // Radio buttons and switches have numbers of their own; pop-up buttons and the rest count as
    // push buttons, 7.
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
    // Position 1 is image only: both titles then stay empty, whatever the button holds.
    plan.titleShown = plan.imagePosition != 1;
    if (plan.titleShown) {
        plan.title = button->title();
        plan.alternateTitle = button->alternateTitle();
    }
    // Set for switches alone, and independent of bordered, which is the button's own property.
    plan.borderless = plan.buttonType == 3;
}

// plan.font must be filled before this call, because the italic flag decides which string is
// shown. The caller sets bezeled afterwards from the border type copied here.
void FormDrawPlanner::fillTextPlan(FormDrawPlan& plan, FormTextField* field) {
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
    // A null value skips formatting, styling and spelling; an empty but non-null one goes through
    // them all.
    if (!value.isNull()) {
        if (const Formatter* formatter = field->outletFormatter()) {
            QVariant object;
            QString description;
            // The string is parsed and written back in the formatter's own form. If it does not
            // parse, the reason is logged and the text is blank, unless the styling below brings
            // the raw value back.
            if (formatter->getObjectValue(&object, value, &description)) {
                text.text = formatter->stringForObjectValue(object);
            } else {
                log::warning(description);
                text.text = QString();
            }
        }
        text.underlineStyle = field->underlineStyle();
        const double stroke = field->strokeWidth();
        // Cuts towards zero, so 2.9 gives 2 and -3.7 gives -3. The range is tested first because
        // converting NaN or a huge double to int is undefined; such values give 0.
        text.strokeWidth = std::isfinite(stroke) && std::abs(stroke) < 1000 ? int(std::trunc(stroke)) : 0;
        // Styled text is the outlet's own string, not the formatted one.
        if (text.underlineStyle != 0 || text.strokeWidth != 0 || plan.font.italic)
            text.text = value;
        // Must come last: the ranges are offsets into the text finally shown.
        if (m_editor.checksSpelling())
            text.misspelled = m_editor.misspelledWords(text.text);
    }
}

// Plans are made again on each redraw, so a warning would otherwise repeat endlessly. The set goes
// by element and not by text: after its first warning an element logs no other.
void FormDrawPlanner::warnOnce(Object* element, const QString& text) {
    if (m_warned.contains(element))
        return;
    m_warned.insert(element);
    log::warning(text);
}

// A radio group's cells, row by row, each from its own button.
void FormDrawPlanner::fillMatrixPlan(FormDrawPlan& plan, FormRadioGroup* group) {
    plan.kind = FormDrawPlan::Kind::Matrix;
    const QSizeF size = group->buttonSize();
    const QSizeF spacing = group->buttonSpacing();
    const unsigned rows = group->numberOfRows(), columns = group->numberOfColumns();
    const QList<FormButton*> buttons = group->orderedButtons();
    // The product is taken in 64 bits, since 65536 rows by 65536 columns would wrap to 0 in 32 and
    // pass the limit. A size or spacing that usableRect rejects also leaves the group without
    // cells.
    if (qint64(rows) * columns <= FormRadioGroupEditing::MaximumRadioButtons && usableRect(QRectF(QPointF(), size)) &&
        usableRect(QRectF(QPointF(), spacing))) {
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned c = 0; c < columns; ++c) {
                FormDrawPlan::MatrixCell cell;
                // The step is size plus spacing: with the frame at x 10, width 20 and spacing 5,
                // column 2 starts at 10 + 2 * 25 = 60.
                cell.rect =
                    QRectF(plan.frame.x() + c * (size.width() + spacing.width()),
                           plan.frame.y() + r * (size.height() + spacing.height()), size.width(), size.height());
                // With 3 columns, row 1 and column 2 give index 5. value returns null past the end
                // of the list, where plain indexing would be out of bounds.
                const qsizetype index = qsizetype(columns) * r + c;
                FormButton* cellButton = buttons.value(index);
                if (!cellButton) {
                    cell.missing = true;
                    warnOnce(plan.element, QStringLiteral("a FormRadioGroup does not define enough buttons to "
                                                          "accommodate its rows and columns: %1")
                                               .arg(plan.element->className()));
                } else {
                    fillButtonPlan(cell.button, cellButton);
                    // Selection is asked of the editor's radio groups, not read from the button's
                    // state.
                    cell.selected = m_editor.radioGroups().isSelected(dynamic_cast<Object*>(cellButton));
                    cell.transparent = cellButton->transparent();
                }
                // Missing cells are appended too, so the place in the list still tells row and
                // column.
                plan.cells.append(cell);
            }
        }
    } else {
        warnOnce(plan.element, QStringLiteral("FormEditorView not drawing a radio group of more than %1 buttons.")
                                   .arg(FormRadioGroupEditing::MaximumRadioButtons));
    }
}

FormDrawPlan FormDrawPlanner::drawPlan(Object* object) {
    FormDrawPlan plan;
    plan.element = object;
    FormElement* element = FormEditor::formElement(object);
    // Anything that is not a form element gets a plan of kind None, and m_drawn is not told of it.
    if (!element)
        return plan;
    plan.type = element->formElementType();
    plan.frame = m_editor.frameOf(object);
    plan.clipRect = m_editor.clipRectForElement(object);
    m_drawn(object, plan.clipRect);
    plan.knobs = m_editor.shouldDrawSelectionHandlesForElement(object);
    if (plan.knobs) {
        const int mask = element->knobMask();
        // Tries the eight bits from 1 to 128 and adds a handle for each one set: a mask of 5 gives
        // handles 1 and 4, in that order.
        for (int knob = 1; knob <= 128; knob <<= 1) {
            if (mask & knob)
                plan.knobRects.append(rectForKnob(knob, plan.frame));
        }
    }
    // Hides the method of the same name and fixes the element, which is why the call inside needs
    // this->.
    auto warnOnce = [&](const QString& text) { this->warnOnce(object, text); };

    if (auto* graphic = dynamic_cast<FormGraphic*>(object)) {
        plan.kind = FormDrawPlan::Kind::Path;
        plan.path = graphic->bezierPath();
        plan.fillColour = graphic->fillColour();
        plan.strokeColour = graphic->strokeColour();
        // An invalid colour switches the fill off even if the graphic asks for one; the stroke
        // follows the same rule.
        plan.fills = graphic->drawsFill() && plan.fillColour.isValid();
        plan.strokes = graphic->drawsStroke() && plan.strokeColour.isValid();
        const double width = graphic->strokeWidth();
        // Zero is kept as a width; negative, non-finite and very large values fall back to 1.
        plan.lineWidth = std::isfinite(width) && width >= 0 && width < 1000 ? width : 1;
    } else if (auto* outlet = dynamic_cast<FormOutlet*>(object)) {
        using namespace FormElementType;
        // Must precede fillTextPlan, which reads the italic flag.
        plan.font = FormElementStyles::fontPlanForElement(object);
        plan.controlSize = outlet->controlSize();
        // The type code picks the branch and the cast confirms the class. An object with a
        // button's code that is no FormButton keeps kind None, without a warning.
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
                // Has to follow fillTextPlan, which sets borderType. A combo box is bezeled
                // whatever its border.
                plan.text.bezeled = type == ComboBox || plan.text.borderType == 2;
            }
        } else if (type == Image) {
            plan.kind = FormDrawPlan::Kind::Cell;
            plan.cellName = QStringLiteral("FormImage");
            // The key is looked up first, so an element without it just keeps an empty image name.
            if (object->keyTable().find(QStringLiteral("imageName")))
                plan.imageName = object->valueForKey(QStringLiteral("imageName")).toString();
        } else if (type == RadioGroup) {
            if (auto* group = dynamic_cast<FormRadioGroup*>(object)) {
                fillMatrixPlan(plan, group);
            }
        } else if (type == TextView) {
            plan.kind = FormDrawPlan::Kind::TextView;
            warnOnce(QStringLiteral("Unable to draw %1 outlets...not yet supported").arg(QStringLiteral("TextView")));
        } else if (type != ColourWell) {
            // mid(9) drops "Warning: ", which is nine characters long, so the logged text begins
            // with "FormEditorView".
            warnOnce(QStringLiteral("Warning: FormEditorView unable to reload undefined form element type: %1")
                         .arg(typeName(type))
                         .mid(9));
        }
        // Applies to outlets of all types, including those left with kind None.
        plan.hiddenTint = outlet->hidden();
        plan.transparentWash = button && button->transparent();
        if (m_drawsCaptions && m_editor.dataSource()) {
            const std::optional<QString> caption = m_editor.dataSource()->captionForElement(m_editor, object);
            // No answer and a null string both mean no caption, while an empty non-null string
            // still counts as shown.
            if (caption && !caption->isNull()) {
                plan.caption = *caption;
                plan.captionShown = true;
                plan.captionBordered = type == TextField ? (field && field->borderType() != 0) : outlet->bordered();
            }
        }
        return plan;
    }
    // Graphics take this path; their captions never get a border.
    if (m_drawsCaptions && m_editor.dataSource()) {
        const std::optional<QString> caption = m_editor.dataSource()->captionForElement(m_editor, object);
        if (caption && !caption->isNull()) {
            plan.caption = *caption;
            plan.captionShown = true;
        }
    }
    return plan;
}

} // namespace wf
