/*
 * Draws form elements from plans, with no live controls behind them, using the style and palette
 * of a source widget or the application's when there is none. draw() runs the passes in order: the
 * clipped control with its tint and wash, then caption, badges and knobs outside that clip.
 * drawControl() picks the drawing by plan kind and cell name, and drawSilhouette() runs it a
 * second time off screen to shape the tint. Sizes are in canvas units, and the painter's transform
 * supplies the zoom.
 */
#include "formeditor/ui/FormElementPainter.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QWidget>
#include <cmath>

namespace wf {

namespace {

// Canvas units are points: a font of n points is n units high whatever the screen.
void setCanvasSize(QFont& font, double points) { font.setPixelSize(std::max(1, int(std::lround(points)))); }

QStyle* styleOf(const QWidget* widget) { return widget ? widget->style() : QApplication::style(); }

QIcon namedImage(const QString& name) {
    if (name.isEmpty())
        return {};
    // These names are mapped to the style's own icons. Other names are looked up in the icon
    // theme, which may give a null icon, so callers test for that.
    static const QHash<QString, QStyle::StandardPixmap> standard = {
        {"NSCaution", QStyle::SP_MessageBoxWarning},
        {"NSInfo", QStyle::SP_MessageBoxInformation},
        {"NSStop", QStyle::SP_MessageBoxCritical},
        {"NSComputer", QStyle::SP_ComputerIcon},
        {"NSFolder", QStyle::SP_DirIcon},
        {"NSTrash", QStyle::SP_TrashIcon},
    };
    if (auto it = standard.constFind(name); it != standard.cend())
        return QApplication::style()->standardIcon(*it);
    return QIcon::fromTheme(name);
}

} // namespace

FormElementPainter::FormElementPainter(const QWidget* styleSource) : m_widget(styleSource) {}

QFont FormElementPainter::fontFor(const FormFontPlan& plan) const {
    QFont font = QApplication::font();
    // A family that is not installed is skipped and the application's family stays, so the
    // returned font may differ from the plan's name. FormEditorView::changeFont() allows for this.
    if (!plan.name.isEmpty() && QFontDatabase::hasFamily(plan.name))
        font.setFamily(plan.name);
    double size = plan.size;
    // Written as a negation so that NaN also takes the default. Control size 1 gives 11, 2 gives 9
    // and other values give 13.
    if (!(size > 0))
        size = plan.controlSize == 1 ? 11 : plan.controlSize == 2 ? 9 : 13;
    setCanvasSize(font, size);
    font.setItalic(plan.italic);
    font.setBold(plan.bold);
    return font;
}

// QFontInfo describes the font actually matched, while QFont repeats what was asked for. A family
// with no italic answers false here, and drawText() then slants the glyphs itself.
bool FormElementPainter::hasTrueItalic(const QFont& font) {
    QFont italic = font;
    italic.setItalic(true);
    return QFontInfo(italic).italic();
}

QFont FormElementPainter::labelFont() const {
    QFont font = QApplication::font();
    setCanvasSize(font, 10);
    return font;
}

QRectF FormElementPainter::captionRect(const FormDrawPlan& plan, const QFont& labelFont) {
    const QFontMetricsF metrics(labelFont);
    // The label sits at the frame's top right and is never wider than the frame. With the 10 pixel
    // label font, a caption 60 wide gets a box of 66 by 18, or 40 by 18 in a frame 40 wide.
    const double width = std::min(plan.frame.width(), metrics.horizontalAdvance(plan.caption) + 6);
    const double height = labelFont.pixelSize() * 1.2 + 6;
    QRectF rect(plan.frame.right() - width, plan.frame.top(), width, height);
    if (plan.type == fourCC("TxFl"))
        rect.translate(-1, 1);
    return rect;
}

void FormElementPainter::draw(QPainter& painter, const FormDrawPlan& plan, const QList<QImage>& badges) const {
    painter.save();
    // Intersecting keeps a clip the caller may have set. The restore below ends it, so the
    // caption, badges and knobs can reach past the element's clip rectangle.
    painter.setClipRect(plan.clipRect, Qt::IntersectClip);
    drawControl(painter, plan);
    // The tint goes on before the wash, so on an element with both the wash lies over the red.
    if (plan.hiddenTint)
        drawSilhouette(painter, plan, Qt::red, HiddenTintAlpha);
    if (plan.transparentWash)
        painter.fillRect(plan.frame, transparentWashColour());
    painter.restore();
    if (plan.captionShown)
        drawCaption(painter, plan);
    double x = plan.frame.x() + 2;
    for (const QImage& badge : badges) {
        if (badge.isNull())
            continue;
        // Badges are scaled to a height of 16 and keep their proportions: one of 48 by 32 is drawn
        // 24 wide, and the next starts 26 further right. A null badge leaves no gap.
        const double width = badge.height() > 0 ? 16.0 * badge.width() / badge.height() : 16.0;
        painter.drawImage(QRectF(x, plan.frame.y() + 2, width, 16), badge);
        x += width + 2;
    }
    // Drawn last, so neither caption nor badges can cover a knob.
    drawKnobs(painter, plan);
}

void FormElementPainter::drawKnobs(QPainter& painter, const FormDrawPlan& plan) const {
    if (!plan.knobs || plan.knobRects.isEmpty())
        return;
    const QTransform& transform = painter.worldTransform();
    // The length of the transformed horizontal unit vector is the zoom, and stays right under
    // rotation. The clamp keeps the cached image between 1 and 160 pixels a side.
    const double scale = std::clamp(std::hypot(transform.m11(), transform.m12()), 0.05, 32.0);
    // The knob is rendered once per scale at the size it will have on screen, so it is not blurred
    // by enlarging: at scale 2 it is 10 pixels wide. Later calls at the same scale reuse the
    // image.
    if (m_knob.isNull() || scale != m_knobScale) {
        const int side = std::max(1, int(std::ceil(5 * scale)));
        m_knob = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        m_knob.fill(Qt::transparent);
        QPainter knob(&m_knob);
        knob.setRenderHint(QPainter::Antialiasing);
        knob.setPen(Qt::NoPen);
        knob.setBrush((m_widget ? m_widget->palette() : QApplication::palette()).color(QPalette::Highlight));
        knob.drawEllipse(QRectF(0, 0, side, side));
        m_knobScale = scale;
    }
    for (const QRectF& knob : plan.knobRects)
        painter.drawImage(knob, m_knob);
}

void FormElementPainter::drawControl(QPainter& painter, const FormDrawPlan& plan) const {
    switch (plan.kind) {
    // Nothing is drawn for these kinds, though draw() still adds the tint, wash, caption, badges
    // and knobs that the plan asks for.
    case FormDrawPlan::Kind::None:
    case FormDrawPlan::Kind::TextView:
        return;
    case FormDrawPlan::Kind::Path: {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The fill comes first so that the inner half of the stroke is not covered by it.
        if (plan.fills)
            painter.fillPath(plan.path, plan.fillColour);
        if (plan.strokes)
            painter.strokePath(plan.path, QPen(plan.strokeColour, plan.lineWidth));
        painter.restore();
        return;
    }
    case FormDrawPlan::Kind::Matrix: {
        const QFont font = fontFor(plan.font);
        // A missing cell leaves its place empty. The grey of a selected cell goes down before the
        // button, and a transparent cell gets the wash in place of a button.
        for (const FormDrawPlan::MatrixCell& cell : plan.cells) {
            if (cell.missing)
                continue;
            if (cell.selected)
                painter.fillRect(cell.rect, QColor(Qt::lightGray));
            if (!cell.transparent)
                drawButton(painter, cell.button, cell.rect, font);
            else
                painter.fillRect(cell.rect, transparentWashColour());
        }
        return;
    }
    case FormDrawPlan::Kind::Cell:
        break;
    }
    const QString& cell = plan.cellName;
    if (cell == "FormButton" || cell == "FormSwitchButton" || cell == "FormRadioButton") {
        // A transparent button draws nothing itself; its wash comes from draw(). drawSilhouette()
        // clears the flag in its copy to get the button's shape.
        if (!plan.button.transparent)
            drawButton(painter, plan.button, plan.frame, fontFor(plan.font));
        return;
    }
    QStyle* style = styleOf(m_widget);
    if (cell == "FormPopUpButton" || cell == "FormComboBox") {
        QStyleOptionComboBox option;
        if (m_widget)
            option.initFrom(m_widget);
        option.rect = plan.frame.toAlignedRect();
        option.editable = cell == "FormComboBox";
        option.currentText = cell == "FormComboBox" ? plan.text.text : plan.button.title;
        // Replaces the state copied by initFrom(), so that focus, hover or a disabled state of the
        // source widget does not show on the drawn element. The enabled flag then comes from the
        // plan.
        option.state = QStyle::State_None;
        if (cell == "FormComboBox" ? plan.text.enabled : plan.button.enabled)
            option.state |= QStyle::State_Enabled;
        painter.save();
        painter.setFont(fontFor(plan.font));
        // The style measures with the option's metrics and draws with the painter's font, so the
        // two must match.
        option.fontMetrics = QFontMetrics(painter.font());
        style->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, m_widget);
        if (option.editable) {
            // An editable box leaves its text to its line edit, which a drawn element does not have.
            const QRect field =
                style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, m_widget);
            painter.setPen(option.palette.color(QPalette::Text));
            painter.drawText(field.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, option.currentText);
        } else {
            style->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, m_widget);
        }
        painter.restore();
        return;
    }
    if (cell == "FormImage") {
        const QIcon icon = namedImage(plan.imageName);
        // An unknown image name leaves the frame blank.
        if (!icon.isNull())
            icon.paint(&painter, plan.frame.toAlignedRect());
        return;
    }
    // Any cell name not handled above is drawn as a text field, so a new kind of cell needs its
    // own branch before this line.
    drawTextField(painter, plan);
}

void FormElementPainter::drawButton(QPainter& painter, const FormButtonPlan& button, const QRectF& rect,
                                    const QFont& font) const {
    QStyle* style = styleOf(m_widget);
    QStyleOptionButton option;
    if (m_widget)
        option.initFrom(m_widget);
    option.rect = rect.toAlignedRect();
    option.text = button.titleShown ? button.title : QString();
    const QIcon icon = namedImage(button.imageName);
    if (!icon.isNull()) {
        option.icon = icon;
        option.iconSize = QSize(16, 16);
    }
    // Assigned and not added, to drop the flags taken from the source widget. A state of 1 is on,
    // -1 is mixed, and any other value is off.
    option.state = button.enabled ? QStyle::State_Enabled : QStyle::State_None;
    option.state |= button.state == 1    ? QStyle::State_On
                    : button.state == -1 ? QStyle::State_NoChange
                                         : QStyle::State_Off;
    painter.save();
    painter.setFont(font);
    option.fontMetrics = QFontMetrics(font);
    // Type 4 is drawn as a radio button and 3 as a check box; all others become push buttons, flat
    // when they have no border.
    if (button.buttonType == 4) {
        style->drawControl(QStyle::CE_RadioButton, &option, &painter, m_widget);
    } else if (button.buttonType == 3) {
        style->drawControl(QStyle::CE_CheckBox, &option, &painter, m_widget);
    } else {
        if (!button.bordered)
            option.features |= QStyleOptionButton::Flat;
        style->drawControl(QStyle::CE_PushButton, &option, &painter, m_widget);
    }
    painter.restore();
}

void FormElementPainter::drawTextField(QPainter& painter, const FormDrawPlan& plan) const {
    const FormTextPlan& text = plan.text;
    QStyle* style = styleOf(m_widget);
    const QPalette palette = m_widget ? m_widget->palette() : QApplication::palette();
    const QRectF frame = plan.frame;
    if (text.drawsBackground)
        painter.fillRect(frame,
                         text.backgroundColour.isValid() ? text.backgroundColour : palette.color(QPalette::Base));
    const bool datePicker = plan.cellName == "FormDatePicker";
    // Tested first, so a bezel or a date picker gets the line edit panel even when the border type
    // is 1 or 3. A border type outside 1 to 3 with neither of them draws no edge.
    if (text.borderType == 2 || text.bezeled || datePicker) {
        QStyleOptionFrame option;
        if (m_widget)
            option.initFrom(m_widget);
        option.rect = frame.toAlignedRect();
        option.lineWidth = 1;
        option.state = text.enabled ? QStyle::State_Enabled | QStyle::State_Sunken : QStyle::State_Sunken;
        // The panel fills itself with the Base brush, so a transparent one leaves just the edge
        // and what lies beneath stays visible.
        if (!text.drawsBackground)
            option.palette.setBrush(QPalette::Base, Qt::transparent);
        style->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, m_widget);
    } else if (text.borderType == 1) {
        painter.save();
        painter.setPen(QPen(Qt::black, 1));
        const QRectF line = frame.adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius of half the height makes the ends half circles.
        if (text.rounded)
            painter.drawRoundedRect(line, frame.height() / 2, frame.height() / 2);
        else
            painter.drawRect(line);
        painter.restore();
    } else if (text.borderType == 3) {
        QStyleOptionFrame option;
        if (m_widget)
            option.initFrom(m_widget);
        option.rect = frame.toAlignedRect();
        option.lineWidth = 1;
        option.frameShape = QFrame::StyledPanel;
        option.state = QStyle::State_Sunken;
        style->drawPrimitive(QStyle::PE_Frame, &option, &painter, m_widget);
    }
    drawText(painter, plan, frame.adjusted(3, 1, -3, -1));
}

void FormElementPainter::drawText(QPainter& painter, const FormDrawPlan& plan, const QRectF& rect) const {
    const FormTextPlan& text = plan.text;
    const QPalette palette = m_widget ? m_widget->palette() : QApplication::palette();
    QFont font = fontFor(plan.font);
    // True when italic is wanted but the font has none. Such text takes the layout path below,
    // where the slant is applied.
    const bool shear = plan.font.italic && !hasTrueItalic(font);
    // The placeholder stands in for empty text and takes its own colour; underline, stroke and
    // spelling marks are not applied to it.
    const bool placeholder = text.text.isEmpty() && !text.placeholder.isEmpty();
    const QString shown = placeholder ? text.placeholder : text.text;
    if (shown.isEmpty())
        return;
    QColor colour = placeholder ? palette.color(QPalette::PlaceholderText)
                                : (text.textColour.isValid() ? text.textColour : palette.color(QPalette::Text));
    if (!text.enabled)
        colour.setAlphaF(colour.alphaF() * 0.5f);

    // This path returns before underline, stroke, spelling marks and alignment are looked at.
    // Without a positive character spacing the text is drawn like any other.
    if (text.monospaced && m_monospaced.characterSpacing() > 0) {
        m_monospaced.draw(painter, rect, shown, font, colour);
        return;
    }

    const bool plain = placeholder || (text.underlineStyle == 0 && text.strokeWidth == 0 && text.misspelled.isEmpty());
    if (plain && !shear) {
        // Plain text: the painter's own text drawing, which caches its layouts.
        const Qt::Alignment horizontal = text.alignment == 1   ? Qt::AlignRight
                                         : text.alignment == 2 ? Qt::AlignHCenter
                                                               : Qt::AlignLeft;
        painter.save();
        painter.setFont(font);
        painter.setPen(colour);
        // Text too long for the field runs past the rectangle and is cut by the clip that draw()
        // has set.
        painter.drawText(rect, horizontal | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine, shown);
        painter.restore();
        return;
    }
    QTextLayout layout(shown, font);
    QTextCharFormat base;
    base.setForeground(colour);
    if (!placeholder && text.underlineStyle != 0)
        base.setFontUnderline(true);
    if (!placeholder && text.strokeWidth != 0) {
        // A stroke width is a percentage of the font size; the text is drawn hollow.
        const double width = std::max(0.5, std::abs(text.strokeWidth) * font.pixelSize() / 100.0);
        base.setTextOutline(QPen(colour, width));
        base.setForeground(Qt::transparent);
    }
    QList<QTextLayout::FormatRange> formats{{0, int(shown.size()), base}};
    if (!placeholder) {
        // Each mark starts as a copy of the base format, so the word keeps its colour and stroke
        // while the red wave takes the place of a plain underline.
        for (const auto& [start, length] : text.misspelled) {
            QTextCharFormat marked = base;
            marked.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            marked.setUnderlineColor(Qt::red);
            formats.append({start, length, marked});
        }
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    // A width no text is expected to reach keeps everything on one line, and the natural width
    // then gives the true extent for aligning. In a field from 10 to 110, text 40 wide starts at
    // 70 when right aligned and at 40 when centred.
    line.setLineWidth(1e6);
    layout.endLayout();
    const double width = line.naturalTextWidth();
    double x = rect.x();
    if (text.alignment == 1)
        x = rect.right() - width;
    else if (text.alignment == 2)
        x = rect.x() + (rect.width() - width) / 2;
    const double y = rect.y() + (rect.height() - line.height()) / 2;
    painter.save();
    if (shear) {
        const double baseline = y + line.ascent();
        // The baseline is moved to zero before the shear and back after it, so the letters lean
        // about their baseline and do not shift sideways with their height on the page. As y grows
        // downward, the negative factor moves what lies above the baseline to the right.
        painter.translate(0, baseline);
        QTransform slant;
        slant.shear(-FakeItalicShear, 0);
        painter.setTransform(slant, true);
        painter.translate(0, -baseline);
    }
    layout.draw(&painter, QPointF(x, y));
    painter.restore();
}

void FormElementPainter::drawSilhouette(QPainter& painter, const FormDrawPlan& plan, const QColor& colour,
                                        double alpha) const {
    const QRectF clip = plan.clipRect;
    // Paths, text views and empty plans are tinted as a plain rectangle over the clip area. The
    // rest are tinted in the shape of what they paint.
    if (plan.kind != FormDrawPlan::Kind::Cell && plan.kind != FormDrawPlan::Kind::Matrix) {
        painter.save();
        painter.setOpacity(alpha);
        painter.fillRect(clip, colour);
        painter.restore();
        return;
    }
    // The control drawn alone, then every painted pixel turned to the colour, keeping its coverage.
    const double scale = std::max(1.0, std::hypot(painter.worldTransform().m11(), painter.worldTransform().m12()));
    // The image matches the screen's resolution: a clip of 200 by 50 at zoom 1.5 needs 300 by 75
    // pixels. A side above 8192 pixels skips the tint, which bounds the memory used.
    const QSize size = (clip.size() * scale).toSize().expandedTo(QSize(1, 1));
    if (size.width() > 8192 || size.height() > 8192)
        return;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // This painter must finish before the image is drawn below, hence the inner block.
        QPainter offscreen(&image);
        offscreen.scale(scale, scale);
        offscreen.translate(-clip.topLeft());
        FormDrawPlan bare = plan;
        // The copy gets a background and loses its transparency, so a control that would paint
        // little or nothing still yields a full shape to tint.
        bare.text.drawsBackground = true;
        bare.button.transparent = false;
        drawControl(offscreen, bare);
        // SourceIn keeps the alpha already in the image and replaces its colour, so soft edges
        // stay soft. The transform is reset because the fill is given in image pixels.
        offscreen.setCompositionMode(QPainter::CompositionMode_SourceIn);
        offscreen.resetTransform();
        offscreen.fillRect(image.rect(), colour);
    }
    painter.save();
    painter.setOpacity(alpha);
    painter.drawImage(clip, image);
    painter.restore();
}

void FormElementPainter::drawCaption(QPainter& painter, const FormDrawPlan& plan) const {
    const QFont font = labelFont();
    const QRectF rect = captionRect(plan, font);
    painter.save();
    painter.fillRect(rect, captionColour());
    painter.setPen(QPen(Qt::gray, 1));
    // A bordered element gets just the left and bottom lines, as the label's other two sides run
    // along the element's own frame.
    if (plan.captionBordered) {
        painter.drawLine(QPointF(rect.left() + 0.5, rect.top()), QPointF(rect.left() + 0.5, rect.bottom() - 0.5));
        painter.drawLine(QPointF(rect.left(), rect.bottom() - 0.5), QPointF(rect.right(), rect.bottom() - 0.5));
    } else {
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRectF textRect = rect.adjusted(3, 3, -3, -3).translated(0, -1);
    // Adding 6 allows the full width of the label, so a caption that set the width itself is not
    // shortened by a rounding difference. Shortening begins when the frame limits the label, and
    // the clip cuts what still runs over.
    const QString elided = QFontMetricsF(font).elidedText(plan.caption, Qt::ElideRight, textRect.width() + 6);
    painter.setClipRect(rect);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, elided);
    painter.restore();
}

} // namespace wf
