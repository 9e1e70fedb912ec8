#include "chequeeditor/ui/ChequeEditorView.h"

#include "chequeeditor/ChequeEditorSource.h"
#include "chequeeditor/ui/ChequeOptionsSheets.h"
#include "chequeeditor/ui/RulerView.h"
#include "model/ChequeTemplate.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportOutlet.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/desktop/SheetPresenter.h"
#include "reports/ChequeSheetPlan.h"
#include "reports/ui/GridSettingsWindowController.h"

#include <QAction>
#include <QDir>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace wf {

namespace {
const char* KeyPathProperty = "chequeFieldKeyPath";
const char* AlignmentProperty = "chequeFieldAlignment";
} // namespace

ChequeEditorView::ChequeEditorView(QWidget* parent) : FormEditorView(parent), m_amountStyle(ReportCode::MoneyStyle) {
    setMouseTracking(true);
    buildFieldMenu();
    registerCommands();
}

ChequeEditorView::~ChequeEditorView() {
    if (m_dividerStep)
        m_dividerStep.reset();
}

void ChequeEditorView::setSource(ChequeEditorSource* source) {
    m_source = source;
    setDataSource(source);
    if (source) {
        source->setElementCreated([this] { setFocus(Qt::OtherFocusReason); });
        source->setFieldFormat(m_datePattern, m_amountStyle);
    }
}

ChequeTemplate* ChequeEditorView::chequeTemplate() const { return m_source ? m_source->chequeTemplate() : nullptr; }

// ---- The sheet ----

int ChequeEditorView::chequesPerPage() const {
    const ChequeTemplate* t = chequeTemplate();
    return ChequeSheetPlan::effectiveChequesPerPage(t ? t->chequesPerPage() : 1);
}

void ChequeEditorView::setChequesPerPage(int count) {
    if (ChequeTemplate* t = chequeTemplate())
        t->setChequesPerPage(ChequeSheetPlan::effectiveChequesPerPage(count));
    update();
}

double ChequeEditorView::chequeHeight() const {
    const ChequeTemplate* t = chequeTemplate();
    if (!t)
        return 0;
    return ChequeSheetPlan::clampedChequeHeight(t->chequeHeight(), t->pageHeight(), t->chequesPerPage());
}

void ChequeEditorView::setChequeHeight(double height) {
    ChequeTemplateEditing::setChequeHeight(chequeTemplate(), height);
    update();
}

QRectF ChequeEditorView::chequeDividerRect() const {
    const ChequeTemplate* t = chequeTemplate();
    return ChequeFields::dividerRect(t ? t->pageWidth() : 0, chequeHeight());
}

// ---- Drawing ----

void ChequeEditorView::paintPage(QPainter& painter, int, const QRectF& page) {
    const int count = chequesPerPage();
    if (count < 2)
        return;
    const double c = chequeHeight();
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(page.left(), page.top() + c, page.width(), 3), Qt::gray);
    for (int k = 2; k <= count; ++k)
        painter.fillRect(QRectF(page.left(), page.top() + k * c, page.width(), 1), Qt::gray);
    // The rest of the sheet darkened, so the first cheque stands out.
    painter.fillRect(QRectF(page.left(), page.top() + c, page.width(), page.height() - c),
                     QColor::fromRgbF(0, 0, 0, 0.2));
}

void ChequeEditorView::drawPopUpIndicators(QPainter& painter, const QRectF& frame) const {
    const QRectF mark = ChequeFields::popUpButtonFrame(frame);
    const double x = mark.x(), y = mark.y(), mid = x + 2.5, d = 4;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPolygon(QPolygonF({QPointF(mid, y), QPointF(x, y + d), QPointF(x + 5, y + d)}));
    painter.drawPolygon(QPolygonF({QPointF(x, y + 11 - d), QPointF(x + 5, y + 11 - d), QPointF(mid, y + 11)}));
    painter.restore();
}

void ChequeEditorView::paintElement(QPainter& painter, Object* element, const QRectF& dirty) {
    const int count = chequesPerPage();
    const double c = count > 1 ? chequeHeight() : 0;
    const QRectF clip = editor().clipRectForElement(element);
    bool any = false;
    for (int k = 0; k < count && !any; ++k)
        any = clip.translated(0, k * c).intersects(dirty);
    if (!any)
        return;
    const FormDrawPlan plan = editor().drawPlan(element);
    const QList<QImage> badges = editor().iconBadges(element);
    FormDrawPlan copy = plan;
    copy.knobs = false;
    copy.knobRects.clear();
    for (int k = 0; k < count; ++k) {
        if (!clip.translated(0, k * c).intersects(dirty))
            continue;
        painter.save();
        try {
            painter.translate(0, k * c);
            if (k == 0) {
                elementPainter().draw(painter, plan, badges);
                if (plan.type == FormElementType::TextField)
                    drawPopUpIndicators(painter, plan.frame);
            } else {
                elementPainter().draw(painter, copy, badges);
            }
            painter.setPen(QPen(Qt::lightGray, 0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(plan.frame);
        } catch (...) {
            painter.restore();
            throw;
        }
        painter.restore();
    }
}

void ChequeEditorView::invalidate(const QRectF& pageRect) {
    // Every copy of a field changes with it.
    if (chequesPerPage() > 1)
        update();
    else
        FormEditorView::invalidate(pageRect);
}

// ---- Mouse ----

void ChequeEditorView::mousePressEvent(QMouseEvent* event) {
    bool handled = false;
    guarded(
        [&] {
            if (event->button() != Qt::LeftButton)
                return;
            const QPointF p = pagePoint(event->position());
            Object* element = editor().elementAtPoint(p);
            FormElement* field = FormEditor::formElement(element);
            if (field && field->formElementType() == FormElementType::TextField) {
                editor().setClickedElement(element);
                if (ChequeFields::popUpButtonFrame(editor().frameOf(element)).contains(p)) {
                    setFocus(Qt::MouseFocusReason);
                    editor().setSelectedElements({element});
                    openFieldMenu(element);
                    handled = true;
                }
            } else if (!element && chequesPerPage() > 1 && chequeDividerRect().contains(p)) {
                setFocus(Qt::MouseFocusReason);
                m_dividerStep = std::make_unique<UndoManager::Step>(editor().undoManager(), tr("Cheque Height"),
                                                                    UndoManager::Step::Separate);
                setCursor(Qt::ClosedHandCursor);
                if (rulersVisible())
                    beginEchoingMoveToRulers(chequeDividerRect());
                handled = true;
            }
        },
        "ChequeEditorView::mousePressEvent");
    if (!handled)
        FormEditorView::mousePressEvent(event);
}

void ChequeEditorView::mouseMoveEvent(QMouseEvent* event) {
    if (m_dividerStep) {
        guarded([&] { dragDivider(event->position()); }, "ChequeEditorView divider drag");
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        guarded([&] { updateCursor(event->position()); }, "ChequeEditorView cursor");
    FormEditorView::mouseMoveEvent(event);
}

void ChequeEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dividerStep && event->button() == Qt::LeftButton) {
        guarded([&] { dragDivider(event->position()); }, "ChequeEditorView divider drag");
        m_dividerStep.reset();
        if (rulersVisible())
            stopEchoingMoveToRulers();
        updateCursor(event->position());
        return;
    }
    FormEditorView::mouseReleaseEvent(event);
}

void ChequeEditorView::dragDivider(const QPointF& position) {
    QPointF p = pagePoint(position);
    if (editor().grid().snapsToGrid())
        p = editor().grid().snapPointToGrid(p);
    setChequeHeight(p.y());
    if (rulersVisible())
        continueEchoingMoveToRulers(chequeDividerRect());
    if (QScrollArea* scroll = enclosingScrollArea())
        scroll->ensureVisible(int(position.x()), int(position.y()), 0, 0);
}

void ChequeEditorView::updateCursor(const QPointF& position) {
    const bool onDivider = chequesPerPage() > 1 && chequeDividerRect().contains(pagePoint(position)) &&
                           !editor().elementAtPoint(pagePoint(position));
    if (onDivider)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

// ---- Rulers ----

void ChequeEditorView::setRulers(RulerView* horizontal, RulerView* vertical) {
    m_horizontalRuler = horizontal;
    m_verticalRuler = vertical;
    if (horizontal)
        horizontal->setMapping(
            [this, horizontal](double x) {
                return mapTo(horizontal->parentWidget(), position({x, 0})).x() - horizontal->x();
            },
            [this] { return editor().zoomFactor(); });
    if (vertical)
        vertical->setMapping(
            [this, vertical](double y) {
                return mapTo(vertical->parentWidget(), position({0, y})).y() - vertical->y();
            },
            [this] { return editor().zoomFactor(); });
    if (QScrollArea* scroll = enclosingScrollArea()) {
        for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, this, [this] { updateRulers(); });
    }
    updateRulers();
}

void ChequeEditorView::updateRulers() {
    for (RulerView* ruler : {m_horizontalRuler.data(), m_verticalRuler.data()}) {
        if (ruler) {
            ruler->setVisible(m_rulersShown);
            ruler->update();
        }
    }
}

void ChequeEditorView::continueEchoingMoveToRulers(const QRectF&) { updateRulers(); }

void ChequeEditorView::moveEvent(QMoveEvent* event) {
    FormEditorView::moveEvent(event);
    // A scroll area centres a page that became narrower or wider by moving the canvas, not by scrolling.
    updateRulers();
}

void ChequeEditorView::resizeEvent(QResizeEvent* event) {
    FormEditorView::resizeEvent(event);
    updateRulers();
}

void ChequeEditorView::toggleRulersShown() {
    m_rulersShown = !m_rulersShown;
    updateRulers();
}

// ---- Grid ----

void ChequeEditorView::toggleGridShown() {
    editor().grid().setGridShown(!editor().grid().gridShown());
    update();
}

void ChequeEditorView::toggleSnapsToGrid() { editor().grid().setSnapsToGrid(!editor().grid().snapsToGrid()); }

void ChequeEditorView::showGridSettingsPanel() {
    GridSettingsWindowController& panel = GridSettingsWindowController::sharedGridSettingsController();
    panel.setTargetView(this);
    panel.showWindow();
}

void ChequeEditorView::setGridColour(const QColor& colour) {
    editor().grid().setGridColour(colour);
    update();
}
void ChequeEditorView::setGridSpacing(const QSizeF& spacing) {
    editor().grid().setGridSpacing(spacing);
    update();
}
void ChequeEditorView::setGridThickness(float points) {
    editor().grid().setGridThickness(points);
    update();
}
void ChequeEditorView::setGridBoxSize(const QSizeF& cells) {
    editor().grid().setGridBoxSize(cells);
    update();
}

// ---- The field menu ----

void ChequeEditorView::buildFieldMenu() {
    m_fieldMenu = std::make_unique<QMenu>();
    m_fieldMenu->setObjectName(QStringLiteral("ChequeFieldMenu"));
    // The menu has no window of its own to give the keyboard back to: the canvas takes it again, so the field
    // stays selected for the edit commands and the keys.
    connect(m_fieldMenu.get(), &QMenu::aboutToHide, this, [this] { setFocus(Qt::PopupFocusReason); });
    m_fieldMenu->addAction(tr("Attribute"))->setEnabled(false);
    for (const ChequeFields::AttributeItem& item : ChequeFields::attributeItems()) {
        QAction* action = m_fieldMenu->addAction(item.title);
        action->setCheckable(true);
        action->setProperty(KeyPathProperty, item.keyPath);
        const QString keyPath = item.keyPath, title = item.title;
        connectGuarded(
            action, &QAction::triggered, this, [this, keyPath, title] { selectFieldAttribute(keyPath, title); },
            "ChequeEditorView field attribute");
    }
    m_fieldMenu->addSeparator();
    m_fieldMenu->addAction(tr("Text Alignment"))->setEnabled(false);
    for (const ChequeFields::AlignmentItem& item : ChequeFields::alignmentItems()) {
        QAction* action = m_fieldMenu->addAction(item.title);
        action->setCheckable(true);
        action->setProperty(AlignmentProperty, item.tag);
        const unsigned tag = item.tag;
        connectGuarded(
            action, &QAction::triggered, this, [this, tag] { selectTextAlignment(tag); },
            "ChequeEditorView text alignment");
    }
    connectGuarded(
        m_fieldMenu.get(), &QMenu::aboutToShow, this, [this] { updateFieldMenu(); }, "ChequeEditorView field menu");
}

ReportOutlet* ChequeEditorView::clickedOutlet() const { return dynamic_cast<ReportOutlet*>(editor().clickedElement()); }

void ChequeEditorView::updateFieldMenu() {
    const ReportOutlet* outlet = clickedOutlet();
    for (QAction* action : m_fieldMenu->actions()) {
        const QVariant keyPath = action->property(KeyPathProperty);
        const QVariant alignment = action->property(AlignmentProperty);
        if (keyPath.isValid())
            action->setChecked(outlet && outlet->identifier() == keyPath.toString());
        else if (alignment.isValid())
            action->setChecked(outlet && outlet->textAlignment() == alignment.toUInt());
    }
}

void ChequeEditorView::openFieldMenu(Object* field) {
    const QRectF mark = ChequeFields::popUpButtonFrame(editor().frameOf(field));
    updateFieldMenu();
    m_fieldMenu->popup(mapToGlobal(position(mark.bottomLeft()).toPoint()));
}

void ChequeEditorView::selectFieldAttribute(const QString& keyPath, const QString& title) {
    ReportOutlet* outlet = clickedOutlet();
    if (keyPath.isEmpty()) {
        log::warning(QStringLiteral("Invalid parameter not satisfying: [sender representedObject]"));
        return;
    }
    if (!outlet)
        return;
    ChequeTemplateEditing::setFieldAttribute(outlet, keyPath, title);
    editor().reloadData();
    update();
    if (keyPath == ChequeFields::AmountKeyPath)
        openAmountOptions();
    else if (keyPath == ChequeFields::DateKeyPath)
        openDateOptions();
}

void ChequeEditorView::selectTextAlignment(unsigned alignment) {
    ChequeTemplateEditing::setTextAlignment(clickedOutlet(), alignment);
    update();
}

void ChequeEditorView::openAmountOptions() {
    ReportOutlet* outlet = clickedOutlet();
    const ReportFormatter* formatter = outlet ? outlet->formatter() : nullptr;
    const FourCharCode style = formatter ? formatter->reportFormatterStyle() : m_amountStyle;
    auto* sheet = ChequeOptionsSheets::makeAmountSheet(style, window());
    sheet->setObjectName(AmountOptionsSheetName);
    SheetPresenter::current().beginSheet(sheet, window(), this, [this, sheet, outlet](SheetPresenter::Answer code) {
        if (code == SheetPresenter::Accepted) {
            m_amountStyle = ChequeOptionsSheets::chosenAmountStyle(sheet);
            if (m_source)
                m_source->setFieldFormat(m_datePattern, m_amountStyle);
            if (clickedOutlet() == outlet)
                ChequeTemplateEditing::setFieldFormat(outlet, QString(), m_amountStyle);
            update();
        }
        sheet->deleteLater();
        setFocus(Qt::OtherFocusReason);
    });
}

void ChequeEditorView::openDateOptions() {
    ReportOutlet* outlet = clickedOutlet();
    const ReportFormatter* formatter = outlet ? outlet->formatter() : nullptr;
    const ChequeFields::DateChoice choice =
        ChequeFields::dateChoiceForFormat(formatter ? formatter->format() : QString());
    auto* sheet = ChequeOptionsSheets::makeDateSheet(choice, window());
    sheet->setObjectName(DateOptionsSheetName);
    SheetPresenter::current().beginSheet(sheet, window(), this, [this, sheet, outlet](SheetPresenter::Answer code) {
        if (code == SheetPresenter::Accepted) {
            m_datePattern = ChequeOptionsSheets::chosenDatePattern(sheet);
            if (m_source)
                m_source->setFieldFormat(m_datePattern, m_amountStyle);
            if (clickedOutlet() == outlet)
                ChequeTemplateEditing::setFieldFormat(outlet, m_datePattern, m_amountStyle);
            update();
        }
        sheet->deleteLater();
        setFocus(Qt::OtherFocusReason);
    });
}

// ---- Commands ----

void ChequeEditorView::selectChequesPerPage(int count) {
    ChequeTemplateEditing::setChequesPerPage(chequeTemplate(), std::clamp(count, 1, MaximumChequesPerPage));
    update();
}

ReportOutlet* ChequeEditorView::addTextFieldOutlet() {
    if (!m_source)
        return nullptr;
    ReportOutlet* field = ChequeTemplateEditing::addTextField(editor(), *m_source, m_datePattern, m_amountStyle);
    update();
    return field;
}

void ChequeEditorView::chooseBackgroundImage() {
    if (!chequeTemplate())
        return;
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    FilePanelRequest request;
    request.title = tr("Choose Background Image");
    request.directory = QDir::homePath();
    request.nameFilters = {tr("Images (%1)").arg(patterns.join(QLatin1Char(' ')))};
    const FilePanelAnswer answer = SheetPresenter::current().runOpenPanel(request, window());
    if (answer.path.isEmpty())
        return;
    QImageReader reader(answer.path);
    const QImage image = reader.read();
    if (image.isNull()) {
        // An unreadable file gives no picture; the template keeps what it had.
        log::warning(QStringLiteral("No background image from %1: %2").arg(answer.path, reader.errorString()));
        return;
    }
    ChequeTemplateEditing::setBackgroundImage(chequeTemplate(), image);
    editor().reloadPageBackgrounds();
}

void ChequeEditorView::clearBackgroundImage() {
    ChequeTemplateEditing::setBackgroundImage(chequeTemplate(), QImage());
    editor().reloadPageBackgrounds();
}

void ChequeEditorView::registerCommands() {
    Responder& r = responder();
    auto hasTemplate = [this](const ActionSender&) { return chequeTemplate() != nullptr; };
    r.registerAction(
        cmd::SelectChequesPerPage, [this](const ActionSender& s) { selectChequesPerPage(s.tag); },
        [this](const ActionSender& s) {
            s.showChecked(s.tag == chequesPerPage());
            return chequeTemplate() != nullptr;
        });
    r.registerAction(
        cmd::AddTextFieldOutlet, [this](const ActionSender&) { addTextFieldOutlet(); }, hasTemplate);
    r.registerAction(
        cmd::ChooseBackgroundImage, [this](const ActionSender&) { chooseBackgroundImage(); }, hasTemplate);
    r.registerAction(
        cmd::ClearBackgroundImage, [this](const ActionSender&) { clearBackgroundImage(); }, hasTemplate);
    r.registerAction(
        cmd::ToggleGridShown, [this](const ActionSender&) { toggleGridShown(); },
        [this](const ActionSender& s) {
            if (s.action)
                s.action->setText(
                    QStringLiteral("   %1").arg(editor().grid().gridShown() ? tr("Hide Grid") : tr("Show Grid")));
            return true;
        });
    r.registerAction(
        cmd::ToggleSnapsToGrid, [this](const ActionSender&) { toggleSnapsToGrid(); },
        [this](const ActionSender& s) {
            s.showChecked(editor().grid().snapsToGrid());
            return true;
        });
    r.registerAction(
        cmd::ToggleRulersShown, [this](const ActionSender&) { toggleRulersShown(); },
        [this](const ActionSender& s) {
            if (s.action)
                s.action->setText(QStringLiteral("   %1").arg(m_rulersShown ? tr("Hide Rulers") : tr("Show Rulers")));
            return true;
        });
    r.registerAction(cmd::ShowGridSettingsPanel, [this](const ActionSender&) { showGridSettingsPanel(); });
    r.registerAction(
        cmd::SelectFieldAttribute,
        [this](const ActionSender& s) {
            const QString keyPath = s.representedObject.toString();
            QString title;
            for (const ChequeFields::AttributeItem& item : ChequeFields::attributeItems())
                if (item.keyPath == keyPath)
                    title = item.title;
            selectFieldAttribute(keyPath, title.isEmpty() ? keyPath : title);
        },
        [this](const ActionSender& s) {
            const ReportOutlet* outlet = clickedOutlet();
            s.showChecked(outlet && outlet->identifier() == s.representedObject.toString());
            return true;
        });
    r.registerAction(
        cmd::SelectTextAlignment, [this](const ActionSender& s) { selectTextAlignment(unsigned(s.tag)); },
        [this](const ActionSender& s) {
            const ReportOutlet* outlet = clickedOutlet();
            s.showChecked(outlet && outlet->textAlignment() == unsigned(s.tag));
            return true;
        });
}

} // namespace wf
