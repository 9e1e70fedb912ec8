#include "chequeeditor/ChequeEditorSource.h"

#include "chequeeditor/ChequeFields.h"
#include "formeditor/FormEditor.h"
#include "foundation/RelationalPasteboard.h"
#include "model/ChequeTemplate.h"
#include "model/ReportCodes.h"
#include "model/ReportImageOutlet.h"
#include "model/ReportOutlet.h"
#include "model/ReportTextFieldOutlet.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "reports/ChequeSheetPlan.h"

namespace wf {

namespace {

const QSet<QString>& pastedEntities() {
    static const QSet<QString> entities = {ReportOutlet::EntityName, QStringLiteral("ReportFormatter")};
    return entities;
}

UndoManager* undoManagerOf(const ManagedObject* object) { return object ? object->undoManager() : nullptr; }

} // namespace

QList<Object*> ChequeEditorSource::pages(FormEditor&) {
    if (!m_template || m_template->isDeleted())
        return {};
    return {m_template};
}

QList<Object*> ChequeEditorSource::elementsForPage(FormEditor&, Object* page) {
    QList<Object*> elements;
    if (page != m_template || !m_template)
        return elements;
    for (ReportOutlet* outlet : m_template->outlets())
        if (!outlet->isDeleted())
            elements.append(outlet);
    return elements;
}

std::optional<QImage> ChequeEditorSource::backgroundImageForPage(FormEditor&, Object* page) {
    if (page != m_template || !m_template)
        return std::nullopt;
    const QImage image = m_template->backgroundImage();
    return image.isNull() ? std::nullopt : std::optional<QImage>(image);
}

std::optional<QColor> ChequeEditorSource::backgroundColourForPage(FormEditor&, Object*) { return QColor(Qt::white); }

std::optional<Object*> ChequeEditorSource::createElementOfType(FormEditor&, FourCharCode type) {
    if (!m_template)
        return nullptr;
    ObjectContext* context = m_template->managedObjectContext();
    ReportOutlet* outlet = nullptr;
    if (type == FormElementType::TextField) {
        // Whether dropped or added by the command, a new field prints the first attribute no field prints yet,
        // and is big enough to be moved and to show its placeholder.
        QSet<QString> used;
        for (ReportOutlet* existing : m_template->outlets())
            if (existing && !existing->isDeleted() && dynamic_cast<FormTextField*>(existing))
                used.insert(existing->identifier());
        auto* field = context->insert<ReportTextFieldOutlet>(ReportTextFieldOutlet::EntityName);
        const auto [identifier, placeholder] = ChequeFields::newFieldAttribute(used);
        field->setIdentifier(identifier);
        field->setPlaceholderString(placeholder);
        ChequeFields::updateFormatterForOutlet(field, m_datePattern, m_amountStyle);
        field->setFrame(QRectF(QPointF(0, 0), ChequeFields::NewFieldSize));
        outlet = field;
    } else if (type == FormElementType::TextView)
        outlet = context->insert<ReportOutlet>(QStringLiteral("ReportTextOutlet"));
    else if (type == FormElementType::Image)
        outlet = context->insert<ReportImageOutlet>(ReportImageOutlet::EntityName);
    if (outlet)
        outlet->setChequeTemplate(m_template);
    if (m_created)
        m_created();
    return outlet;
}

void ChequeEditorSource::deleteElement(FormEditor&, Object* element) {
    auto* outlet = dynamic_cast<ReportOutlet*>(element);
    if (!outlet || outlet->isDeleted())
        return;
    if (m_template)
        m_template->removeOutletsObject(outlet);
    outlet->managedObjectContext()->deleteObject(outlet);
}

QVariant ChequeEditorSource::pasteboardObjectForElement(FormEditor&, Object* element) {
    auto* outlet = dynamic_cast<ReportOutlet*>(element);
    if (!outlet)
        return {};
    return RelationalPasteboard::archive({outlet}, m_documentIdentifier);
}

Object* ChequeEditorSource::makeElementForPasteboardObject(FormEditor&, const QVariant& object) {
    if (!m_template || object.typeId() != QMetaType::QByteArray)
        return nullptr;
    Error error;
    const auto pasted = RelationalPasteboard::paste(object.toByteArray(), *m_template->managedObjectContext(),
                                                    pastedEntities(), m_documentIdentifier, &error);
    if (!pasted) {
        log::warning(QStringLiteral("A copied cheque field could not be pasted: %1").arg(error.localizedDescription()));
        return nullptr;
    }
    for (const QString& skipped : pasted->skipped)
        log::warning(skipped);
    auto* outlet = pasted->objects.isEmpty() ? nullptr : dynamic_cast<ReportOutlet*>(pasted->objects.first());
    if (!outlet)
        return nullptr;
    outlet->setPageSegment(nullptr);
    outlet->setChequeTemplate(m_template);
    return outlet;
}

namespace ChequeTemplateEditing {

namespace {

void shareSheetEvenly(ChequeTemplate* t) {
    const int count = ChequeSheetPlan::effectiveChequesPerPage(t->chequesPerPage());
    if (count != t->chequesPerPage())
        t->setChequesPerPage(count);
    t->setChequeHeight(float(ChequeSheetPlan::clampedChequeHeight(t->pageHeight() / count, t->pageHeight(), count)));
}

} // namespace

void setChequesPerPage(ChequeTemplate* t, int count) {
    if (!t)
        return;
    UndoManager::Step step(undoManagerOf(t), QObject::tr("Cheques per Page"), UndoManager::Step::Separate);
    t->setChequesPerPage(ChequeSheetPlan::effectiveChequesPerPage(count));
    shareSheetEvenly(t);
}

void setChequeHeight(ChequeTemplate* t, double height) {
    if (!t)
        return;
    const double clamped = ChequeSheetPlan::clampedChequeHeight(height, t->pageHeight(), t->chequesPerPage());
    if (float(clamped) != t->chequeHeight())
        t->setChequeHeight(float(clamped));
}

void setPaperSize(ChequeTemplate* t, const QSizeF& size) {
    if (!t || !(size.width() > 0) || !(size.height() > 0))
        return;
    UndoManager::Step step(undoManagerOf(t), QObject::tr("Page Setup"), UndoManager::Step::Separate);
    t->setSize(size);
    shareSheetEvenly(t);
}

void setBackgroundImage(ChequeTemplate* t, const QImage& image) {
    if (!t)
        return;
    UndoManager::Step step(undoManagerOf(t),
                           image.isNull() ? QObject::tr("Clear Background") : QObject::tr("Background"),
                           UndoManager::Step::Separate);
    t->setBackgroundImage(image);
}

void setFieldAttribute(ReportOutlet* outlet, const QString& keyPath, const QString& title) {
    if (!outlet)
        return;
    UndoManager::Step step(undoManagerOf(outlet), QObject::tr("Field Attribute"), UndoManager::Step::Separate);
    outlet->setIdentifier(keyPath);
    if (auto* field = dynamic_cast<ReportTextFieldOutlet*>(outlet))
        field->setPlaceholderString(ChequeFields::placeholderStringForTitle(title));
}

void setTextAlignment(ReportOutlet* outlet, unsigned alignment) {
    if (!outlet)
        return;
    UndoManager::Step step(undoManagerOf(outlet), QObject::tr("Text Alignment"), UndoManager::Step::Separate);
    outlet->setTextAlignment(alignment);
}

void setFieldFormat(ReportOutlet* outlet, const QString& datePattern, FourCharCode amountStyle) {
    if (!outlet)
        return;
    UndoManager::Step step(undoManagerOf(outlet), QObject::tr("Field Format"), UndoManager::Step::Separate);
    ChequeFields::updateFormatterForOutlet(outlet, datePattern, amountStyle);
}

ReportOutlet* addTextField(FormEditor& editor, ChequeEditorSource& source, const QString& datePattern,
                           FourCharCode amountStyle) {
    ChequeTemplate* t = source.chequeTemplate();
    if (!t)
        return nullptr;
    UndoManager::Step step(undoManagerOf(t), QObject::tr("New Text Field"), UndoManager::Step::Separate);
    source.setFieldFormat(datePattern, amountStyle);
    const std::optional<Object*> made = source.createElementOfType(editor, FormElementType::TextField);
    auto* field = made ? dynamic_cast<ReportTextFieldOutlet*>(*made) : nullptr;
    if (!field)
        return nullptr;
    field->setFormPage(static_cast<ManagedObject*>(t));
    editor.reloadData();
    editor.setSelectedElements({field});
    field->setFrame(ChequeFields::newFieldFrame(t->pageWidth(), t->pageHeight(),
                                                ChequeSheetPlan::effectiveChequesPerPage(t->chequesPerPage()),
                                                t->chequeHeight()));
    return field;
}

} // namespace ChequeTemplateEditing

} // namespace wf
