/*
 * Connects a FormEditor, which works in page points, to a Qt widget. Mouse, key and drop events
 * are converted with pagePoint() and handed to the editor; the editor answers through the display
 * callbacks set in the constructor, which mark areas for painting, resize the widget or refresh
 * the font panel. paintEvent() then reads pages, elements and drag state back from the editor and
 * draws them under one scale and translation. Commands take the same road: the responder finds
 * them by name, asks validate() for their state and calls the matching method here.
 */
#include "formeditor/ui/FormEditorView.h"

#include "platform/core/CommandNames.h"
#include "platform/desktop/SpellChecker.h"

#include "formeditor/ui/GridView.h"
#include "platform/core/EventGuard.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/FontPanel.h"
#include "platform/desktop/ModifierState.h"
#include "platform/desktop/Pasteboard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <cmath>

namespace wf {

namespace {

bool optionDown() { return ModifierState::current().modifiers() & (Qt::AltModifier | Qt::ControlModifier); }

// A setting that is missing, not a number or not finite gives 0.67; a finite one is clamped, so
// 1.5 becomes 1.0.
double backgroundOpacity() {
    const QVariant stored = UserDefaults::standard().objectForKey(QStringLiteral("FormEditorPageBackgroundOpacity"));
    bool ok = false;
    const double opacity = stored.toDouble(&ok);
    return stored.isValid() && ok && std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.67;
}

} // namespace

FormEditorView::FormEditorView(QWidget* parent) : QWidget(parent), m_painter(this), m_spelling(SpellChecker::shared()) {
    // Qt does not erase behind an opaque widget, so paintEvent() has to fill the whole exposed
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Without tracking, move events arrive while a button is held and not on plain hovering.
    setMouseTracking(false);
    FormEditor::Display display;
    display.invalidate = [this](const QRectF& rect) { invalidate(rect); };
    display.invalidateAll = [this] { update(); };
    display.layoutChanged = [this] { layoutChanged(); };
    display.selectionChanged = [this] { updateFontPanelIfNeeded(); };
    display.rulersVisible = [this] { return rulersVisible(); };
    display.beginEchoingMove = [this](const QRectF& rect) { beginEchoingMoveToRulers(rect); };
    display.continueEchoingMove = [this](const QRectF& rect) { continueEchoingMoveToRulers(rect); };
    display.stopEchoingMove = [this] { stopEchoingMoveToRulers(); };
    m_editor.setDisplay(std::move(display));
    m_editor.setSpellChecker(&m_spelling);
    m_autoscrollTimer.setInterval(AutoscrollInterval);
    connectGuarded(
        &m_autoscrollTimer, &QTimer::timeout, this, [this] { autoscroll(); }, "FormEditorView autoscroll");
    registerActions();
    ActionRouter::setResponderForWidget(this, &m_responder);
    // Gives the widget its first size. A subclass's pagesDidMove() is not reached from here, since
    // virtual calls in a constructor stop at the class being built.
    layoutChanged();
}

FormEditorView::~FormEditorView() {
    FontPanel::shared().clearTarget(this);
    ActionRouter::setResponderForWidget(this, nullptr);
    // The callbacks capture this view, so they are dropped before reloadData() runs and cannot
    // reach a view that is being destroyed.
    m_editor.setDisplay({});
    m_editor.setDataSource(nullptr);
    m_editor.reloadData(); // stops every observation
}

// ---- Geometry ----

QScrollArea* FormEditorView::enclosingScrollArea() const {
    // A scroll area's contents are children of its viewport, so the scroll area is the
    // grandparent. Any other parent chain gives null, which callers must handle.
    QWidget* viewport = parentWidget();
    return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

// The inverse of position(). With a zoom of 2 and bounds starting at (10, 20), the widget point
// (100, 60) is the page point (60, 50).
QPointF FormEditorView::pagePoint(const QPointF& p) const {
    return p / m_editor.zoomFactor() + m_editor.bounds().topLeft();
}

QPointF FormEditorView::position(const QPointF& p) const {
    return (p - m_editor.bounds().topLeft()) * m_editor.zoomFactor();
}

void FormEditorView::invalidate(const QRectF& rect) {
    if (m_dirtyRects > 64)
        return;
    // The first 64 rectangles are marked one by one, the 65th marks the whole view, and later ones
    // return above until paintEvent() resets the count.
    if (++m_dirtyRects > 64) {
        update();
        return;
    }
    // The result is rounded outward to whole pixels and widened by 2 widget pixels on each side, a
    // margin that does not depend on the zoom.
    const QRectF shown(position(rect.topLeft()), rect.size() * m_editor.zoomFactor());
    update(shown.toAlignedRect().adjusted(-2, -2, 2, 2));
}

void FormEditorView::layoutChanged() {
    const QSizeF size = m_editor.frameSize();
    // Part pixels are rounded up so the last row and column are not cut off: 612.3 becomes 613. An
    // empty form still gets a 1 by 1 widget.
    const QSize pixels(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height()))));
    if (pixels != this->size())
        setFixedSize(pixels);
    update();
    pagesDidMove();
}

void FormEditorView::watchScrollArea() {
    QScrollArea* scroll = enclosingScrollArea();
    QWidget* viewport = scroll ? scroll->viewport() : nullptr;
    // One viewport at most is filtered. The pointer is a QPointer, so it turns null if the
    // viewport is destroyed, and the filter is then not removed from a dead object.
    if (viewport == m_watchedViewport)
        return;
    if (m_watchedViewport)
        m_watchedViewport->removeEventFilter(this);
    m_watchedViewport = viewport;
    if (viewport)
        viewport->installEventFilter(this);
    updateAvailableWidth();
}

void FormEditorView::updateAvailableWidth() {
    QScrollArea* scroll = enclosingScrollArea();
    const double width = scroll ? scroll->viewport()->width() : this->width();
    // The editor wants page points: a viewport 900 pixels wide at zoom 1.5 offers 600.
    m_editor.setAvailableWidth(width / m_editor.zoomFactor());
}

QString FormEditorView::toolTipForElement(Object* element) {
    if (!element)
        return {};
    if (FormEditorViewDataSource* source = m_editor.dataSource()) {
        // A present but empty answer is final: the data source can suppress the outlet's own tip
        // that way. Without an answer the outlet is asked.
        if (const std::optional<QString> tip = source->toolTipForElement(m_editor, element))
            return *tip;
    }
    const auto* outlet = dynamic_cast<FormOutlet*>(element);
    return outlet ? outlet->toolTip() : QString();
}

bool FormEditorView::event(QEvent* event) {
    // Show looks again because Qt sends ParentChange for this widget's own parent, not when an
    // ancestor is moved into a scroll area.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchScrollArea();
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        guarded([&] { tip = toolTipForElement(m_editor.elementAtPoint(pagePoint(help->pos()))); },
                "FormEditorView tool tip");
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Plain text: a tip never reads as markup.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), this);
        }
        return true;
    }
    return QWidget::event(event);
}

bool FormEditorView::eventFilter(QObject* watched, QEvent* event) {
    // The resize is observed and not consumed; the event still goes on to the viewport.
    if (watched == m_watchedViewport && event->type() == QEvent::Resize)
        guarded([&] { updateAvailableWidth(); }, "FormEditorView viewport resize");
    return QWidget::eventFilter(watched, event);
}

// ---- Painting ----

void FormEditorView::paintPages(QPainter& painter, const QRectF& dirty) {
    const QList<QRectF>& rects = m_editor.pageRects();
    const double opacity = backgroundOpacity();
    for (int i = 0; i < rects.size(); ++i) {
        const QRectF page = rects.at(i);
        if (!page.intersects(dirty) || page.isEmpty())
            continue;
        // The layers go from bottom to top: colour, image, frame, grid, then the subclass's
        // paintPage(). The image is drawn with the stored opacity, so below 1 the colour shows
        // through it.
        painter.fillRect(page, m_editor.pageBackgroundColour(i));
        const QImage image = m_editor.pageBackground(i);
        if (!image.isNull()) {
            painter.save();
            painter.setOpacity(opacity);
            painter.drawImage(page, image);
            painter.restore();
        }
        painter.save();
        painter.setPen(QPen(Qt::black, 1));
        // Moved in by half the pen's width, so the line stays inside the page: across a page from
        // 0 to 612 it is centred on 0.5 and 611.5.
        painter.drawRect(page.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
        if (m_editor.grid().gridShown())
            GridView::drawGrid(painter, page.adjusted(1, 1, -1, -1), m_editor.grid().gridThickness(),
                               m_editor.grid().gridSpacing(), m_editor.grid().gridColour(),
                               m_editor.grid().gridBoxSize());
        // The painter is saved around the hook so that a pen, clip or transform set by a subclass
        // does not leak into the next page.
        painter.save();
        paintPage(painter, i, page);
        painter.restore();
    }
}

void FormEditorView::paintPage(QPainter&, int, const QRectF&) {}

void FormEditorView::paintElement(QPainter& painter, Object* element, const QRectF& dirty) {
    if (!m_editor.clipRectForElement(element).intersects(dirty))
        return;
    m_painter.draw(painter, m_editor.drawPlan(element), m_editor.iconBadges(element));
}

void FormEditorView::paintEvent(QPaintEvent* event) {
    // Starts a new count, so that invalidate() can mark single rectangles again after it had given
    // up and marked the whole view.
    m_dirtyRects = 0;
    guarded(
        [&] {
            QPainter painter(this);
            QScrollArea* scroll = enclosingScrollArea();
            painter.fillRect(event->rect(),
                             scroll ? scroll->viewport()->palette().color(QPalette::Window) : QColor(Qt::white));
            const double zoom = m_editor.zoomFactor();
            // The painter applies the later call first, so a page point is moved by the bounds'
            // origin and then scaled. This is the same mapping as position(), and the two must
            // stay in step for clicks to hit what is drawn.
            painter.scale(zoom, zoom);
            painter.translate(-m_editor.bounds().topLeft());
            const QRectF dirty(pagePoint(event->rect().topLeft()), QSizeF(event->rect().size()) / zoom);
            paintPages(painter, dirty);
            // Drawn in list order, so a later element covers an earlier one.
            for (Object* element : m_editor.elements())
                paintElement(painter, element, dirty);
            const QRectF band = m_editor.rubberbandRect();
            if (!band.isNull()) {
                painter.fillRect(band, QColor::fromRgbF(0.87, 0.87, 0.87, 0.2));
                // The pen is divided by the zoom to stay one pixel wide on screen: at zoom 2 it is
                // 0.5 page points.
                painter.setPen(QPen(Qt::black, 1 / zoom));
                painter.drawRect(band);
            }
            // The dragged button is drawn last and half transparent, over the elements. The
            // opacity is not restored because nothing is painted after it.
            if (m_editor.radioButtonDragging()) {
                if (auto* button = dynamic_cast<FormButton*>(m_editor.radioButtonDragged())) {
                    FormButtonPlan plan;
                    const FourCharCode type = button->formElementType();
                    // These are the values drawButton() tests: 3 gives a check box and 4 a radio
                    // button.
                    plan.buttonType = type == FormElementType::Switch ? 3 : 4;
                    plan.title = button->title();
                    plan.state = button->state();
                    painter.setOpacity(0.5);
                    m_painter.drawButton(painter, plan, m_editor.radioButtonDragRect(), QApplication::font());
                }
            }
        },
        "FormEditorView::paintEvent");
}

// ---- Mouse and keys ----

void FormEditorView::press(QMouseEvent* event, int clickCount) {
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    // Kept for autoscroll(), which runs from a timer and has no event to ask.
    m_lastPointer = event->position();
    m_editor.mousePressed(pagePoint(event->position()), event->modifiers() & Qt::ShiftModifier, optionDown(),
                          clickCount);
    // The timer runs just for presses that began a drag the editor follows; release stops it.
    if (m_editor.isTracking())
        m_autoscrollTimer.start();
}

void FormEditorView::mousePressEvent(QMouseEvent* event) {
    guarded([&] { press(event, 1); }, "FormEditorView::mousePressEvent");
}

// Qt sends this in place of the second press, so the click count of 2 travels the same way as a
// plain press.
void FormEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    guarded([&] { press(event, 2); }, "FormEditorView::mouseDoubleClickEvent");
}

void FormEditorView::mouseMoveEvent(QMouseEvent* event) {
    guarded(
        [&] {
            if (!(event->buttons() & Qt::LeftButton))
                return;
            m_lastPointer = event->position();
            m_editor.mouseDragged(pagePoint(event->position()));
        },
        "FormEditorView::mouseMoveEvent");
}

void FormEditorView::mouseReleaseEvent(QMouseEvent* event) {
    guarded(
        [&] {
            if (event->button() != Qt::LeftButton)
                return;
            m_autoscrollTimer.stop();
            m_editor.mouseReleased(pagePoint(event->position()));
            updateFontPanelIfNeeded();
        },
        "FormEditorView::mouseReleaseEvent");
}

void FormEditorView::autoscroll() {
    QScrollArea* scroll = enclosingScrollArea();
    // The timer also ends itself here if tracking stopped without a release reaching this view.
    if (!m_editor.isTracking() || !scroll) {
        m_autoscrollTimer.stop();
        return;
    }
    const QRect visible = visibleRegion().boundingRect();
    if (visible.contains(m_lastPointer.toPoint()))
        return;
    // While the pointer is outside the visible part, each tick scrolls its last point into view
    // and repeats the drag there. The point is in this view's coordinates, so scrolling does not
    // change the page point it maps to.
    scroll->ensureVisible(int(m_lastPointer.x()), int(m_lastPointer.y()), 0, 0);
    m_editor.mouseDragged(pagePoint(m_lastPointer));
}

void FormEditorView::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    guarded(
        [&] {
            // The keypad flag is dropped so that keys on the numeric pad count as unmodified.
            const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
            const bool plain = modifiers == Qt::NoModifier;
            const bool selected = !m_editor.selectedElements().isEmpty();
            switch (event->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Backspace:
                // With a modifier held or nothing selected, the key stays unhandled and goes to
                // the base class below. The arrow keys are taken whatever the modifiers or
                // selection.
                if (plain && selected) {
                    deleteSelection();
                    handled = true;
                }
                break;
            case Qt::Key_Left:
                m_editor.nudge(-1, 0);
                handled = true;
                break;
            case Qt::Key_Right:
                m_editor.nudge(1, 0);
                handled = true;
                break;
            case Qt::Key_Up:
                m_editor.nudge(0, -1);
                handled = true;
                break;
            case Qt::Key_Down:
                m_editor.nudge(0, 1);
                handled = true;
                break;
            default:
                break;
            }
        },
        "FormEditorView::keyPressEvent");
    if (!handled)
        QWidget::keyPressEvent(event);
}

void FormEditorView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    guarded([&] { updateFontPanelIfNeeded(); }, "FormEditorView::focusInEvent");
}

// ---- Drops ----

void FormEditorView::dragEnterEvent(QDragEnterEvent* event) {
    if (Pasteboard::hasType(event->mimeData(), FormEditingCommands::PboardType)) {
        // The action is set to copy whatever the source proposed, which tells the source not to
        // remove its own data after the drop.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void FormEditorView::dragMoveEvent(QDragMoveEvent* event) {
    if (Pasteboard::hasType(event->mimeData(), FormEditingCommands::PboardType)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void FormEditorView::dropEvent(QDropEvent* event) {
    bool accepted = false;
    guarded(
        [&] {
            const QMimeData* mime = event->mimeData();
            const std::optional<Pasteboard::Contents> contents =
                Pasteboard::contents(mime, FormEditingCommands::PboardType);
            // The palette drags with the hotspot at the image's centre: the element's top-left lies that far
            // up and left of the pointer.
            QPointF hotspot;
            // The data is two numbers split by one space, such as "40 12". If it is missing or
            // malformed, or a number reaches 10000 in size, the hotspot stays at (0, 0) and the
            // element's corner lands at the pointer.
            const QList<QByteArray> parts = mime->data(HotspotMimeType).split(' ');
            if (parts.size() == 2) {
                bool okX = false, okY = false;
                const double x = parts[0].toDouble(&okX), y = parts[1].toDouble(&okY);
                if (okX && okY && std::isfinite(x) && std::isfinite(y) && std::abs(x) < 10000 && std::abs(y) < 10000)
                    hotspot = QPointF(x, y);
            }
            // The hotspot is subtracted after the conversion, so it counts in page points. At zoom
            // 2 with bounds at (0, 0), a drop at (200, 100) with hotspot (40, 12) gives (60, 38).
            const QPointF topLeft = pagePoint(event->position()) - hotspot;
            accepted = m_editor.performPaletteDrop(
                contents ? std::optional<QByteArray>(contents->archive) : std::nullopt, topLeft);
        },
        "FormEditorView::dropEvent");
    // The flag starts false and is set by the last statement above, so a drop that ends early is
    // reported to the source as ignored.
    if (accepted) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- Commands ----

void FormEditorView::cut() {
    const QByteArray data = m_editor.cut();
    // When the editor returns no data the clipboard is left untouched, so an earlier copy can
    // still be pasted. copy() follows the same rule.
    if (!data.isEmpty())
        Pasteboard::writeToClipboard(FormEditingCommands::PboardType, {FormEditorView::PasteboardSource, data});
}

void FormEditorView::copy() {
    const QByteArray data = m_editor.copy();
    if (!data.isEmpty())
        Pasteboard::writeToClipboard(FormEditingCommands::PboardType, {FormEditorView::PasteboardSource, data});
}

void FormEditorView::paste() {
    const std::optional<Pasteboard::Contents> contents = Pasteboard::readFromClipboard(FormEditingCommands::PboardType);
    // An absent archive is passed on as nullopt, leaving it to the editor to answer a paste with
    // nothing usable.
    m_editor.paste(contents ? std::optional<QByteArray>(contents->archive) : std::nullopt);
}

void FormEditorView::duplicate() {
    // In memory: the desktop clipboard keeps what the user copied.
    m_editor.duplicate();
}

void FormEditorView::deleteSelection() { m_editor.deleteSelection(); }

void FormEditorView::italicize(int senderState) {
    m_editor.italicize(senderState);
    // The panel shows italic, so it is refreshed here. Outline and underline play no part in the
    // QFont the panel is given.
    updateFontPanelIfNeeded();
}

void FormEditorView::outline(int senderState) { m_editor.outline(senderState); }

void FormEditorView::underline(int senderState) { m_editor.underline(senderState); }

void FormEditorView::showFonts() {
    FontPanel& panel = FontPanel::shared();
    // The target is set here as well as in updateFontPanelIfNeeded(), because that method returns
    // at once when the view lacks focus.
    panel.setTarget(this, [this] { changeFont(); });
    updateFontPanelIfNeeded();
    panel.orderFront();
}

void FormEditorView::changeFont() {
    FontPanel& panel = FontPanel::shared();
    // The step lives for the whole loop, so the changes to all selected outlets are made under one
    // "Font" step.
    UndoManager::Step step(m_editor.undoManager(), QStringLiteral("Font"), UndoManager::Step::Separate);
    for (Object* element : m_editor.selectedElements()) {
        if (!dynamic_cast<FormOutlet*>(element))
            continue;
        const FormFontPlan plan = m_editor.fontPlanForElement(element);
        const QFont font = m_painter.fontFor(plan);
        const QFont converted = panel.convertFont(font);
        // fontFor() falls back to the application's family when the named one is not installed. If
        // the panel left the family alone, the plan's own name is kept, so changing just the size
        // does not overwrite a missing font's name with the fallback.
        const QString family = converted.family() != font.family() ? converted.family() : plan.name;
        m_editor.setFont(element, family, converted.pixelSize(), converted.bold(), converted.italic());
    }
}

void FormEditorView::updateFontPanelIfNeeded() {
    // The panel is shared, so a view without focus must not take it over from the one being worked
    // in.
    if (!hasFocus())
        return;
    FontPanel& panel = FontPanel::shared();
    panel.setTarget(this, [this] { changeFont(); });
    std::optional<QFont> reference;
    QFont last;
    bool multiple = false;
    // Each outlet's font is compared with the first one's, and the search ends at the first
    // difference. The panel then gets the font looked at last, with the flag for mixed fonts.
    for (Object* element : m_editor.selectedElements()) {
        if (!dynamic_cast<FormOutlet*>(element))
            continue;
        last = m_painter.fontFor(m_editor.fontPlanForElement(element));
        if (!reference) {
            reference = last;
        } else if (last != *reference) {
            multiple = true;
            break;
        }
    }
    // A selection without outlets leaves the panel's font as it was.
    if (reference)
        panel.setPanelFont(last, multiple);
}

FormEditor::MenuState FormEditorView::validate(const QString& action) const {
    const bool pasteboardHasType =
        Pasteboard::hasType(QGuiApplication::clipboard()->mimeData(), FormEditingCommands::PboardType);
    // Stays empty while the panel is hidden, which tells the editor that the panel has no say.
    // When it is visible, a mixed selection counts as not italic.
    std::optional<bool> italic;
    if (FontPanel::shared().isVisible())
        italic = FontPanel::shared().panelFont().italic() && !FontPanel::shared().isMultiple();
    return m_editor.validateAction(action, pasteboardHasType, italic);
}

void FormEditorView::registerActions() {
    // Reads back the state that the validator stored on the action. It is 0 when there is no
    // action or it has not been validated yet.
    auto senderState = [](const ActionSender& sender) {
        return sender.action ? sender.action->property("formEditorState").toInt() : 0;
    };
    auto validator = [this](const QString& name) {
        return [this, name](const ActionSender& sender) {
            const FormEditor::MenuState state = validate(name);
            // These four names carry a state. A check mark has two values, so mixed (-1) shows as
            // unchecked, while the property keeps all three for senderState.
            if (sender.action && (name == cmd::Italicize || name == cmd::Outline || name == cmd::Underline ||
                                  name == cmd::ShowMisspelledWords)) {
                sender.showChecked(state.state == 1);
                sender.action->setProperty("formEditorState", state.state);
            }
            return state.enabled;
        };
    };
    m_responder.registerAction(
        cmd::Cut, [this](const ActionSender&) { cut(); }, validator(cmd::Cut));
    m_responder.registerAction(
        cmd::Copy, [this](const ActionSender&) { copy(); }, validator(cmd::Copy));
    m_responder.registerAction(
        cmd::Paste, [this](const ActionSender&) { paste(); }, validator(cmd::Paste));
    m_responder.registerAction(
        cmd::Duplicate, [this](const ActionSender&) { duplicate(); }, validator(cmd::Duplicate));
    m_responder.registerAction(
        cmd::Delete, [this](const ActionSender&) { deleteSelection(); }, validator(cmd::Delete));
    // Registered without a validator, like the font panel command below, so no state is asked of
    // the editor for it.
    m_responder.registerAction(cmd::SelectAll, [this](const ActionSender&) { m_editor.selectAll(); });
    m_responder.registerAction(
        cmd::Italicize, [this, senderState](const ActionSender& s) { italicize(senderState(s)); },
        validator(cmd::Italicize));
    m_responder.registerAction(
        cmd::Outline, [this, senderState](const ActionSender& s) { outline(senderState(s)); }, validator(cmd::Outline));
    m_responder.registerAction(
        cmd::Underline, [this, senderState](const ActionSender& s) { underline(senderState(s)); },
        validator(cmd::Underline));
    m_responder.registerAction(
        cmd::ShowMisspelledWords, [this](const ActionSender&) { m_editor.showMisspelledWords(); },
        validator(cmd::ShowMisspelledWords));
    m_responder.registerAction(cmd::OrderFrontFontPanel, [this](const ActionSender&) { showFonts(); });
}

} // namespace wf
