#pragma once

#include "formeditor/FormEditorViewDataSource.h"
#include "model/ReportCodes.h"

#include <QSizeF>
#include <functional>

namespace wf {

class ChequeTemplate;
class ReportOutlet;

// The cheque editor's form: the edited template is the one page, its outlets the elements. New fields are
// text fields, image and text-view outlets on the template; copied fields travel as each outlet's own
// object-graph archive, pasted limited to outlets and their formatters, so a pasted field has a formatter of
// its own.
class ChequeEditorSource : public FormEditorViewDataSource {
public:
    ChequeTemplate* chequeTemplate() const { return m_template; }
    // Not owned; the owner clears it before the template or its document goes.
    void setChequeTemplate(ChequeTemplate* chequeTemplate) { m_template = chequeTemplate; }
    void setDocumentIdentifier(const QString& identifier) { m_documentIdentifier = identifier; }
    // The format a new date or amount field gets: the one last chosen in the options sheets.
    void setFieldFormat(const QString& datePattern, FourCharCode amountStyle) {
        m_datePattern = datePattern;
        m_amountStyle = amountStyle;
    }
    // Told after an element is made (the canvas takes the keyboard).
    void setElementCreated(std::function<void()> created) { m_created = std::move(created); }

    QList<Object*> pages(FormEditor& editor) override;
    QList<Object*> elementsForPage(FormEditor& editor, Object* page) override;
    std::optional<QImage> backgroundImageForPage(FormEditor& editor, Object* page) override;
    std::optional<QColor> backgroundColourForPage(FormEditor& editor, Object* page) override;
    std::optional<Object*> createElementOfType(FormEditor& editor, FourCharCode type) override;
    void deleteElement(FormEditor& editor, Object* element) override;
    QVariant pasteboardObjectForElement(FormEditor& editor, Object* element) override;
    Object* makeElementForPasteboardObject(FormEditor& editor, const QVariant& object) override;

private:
    ChequeTemplate* m_template = nullptr;
    QString m_documentIdentifier;
    QString m_datePattern = QStringLiteral("MM/dd/yyyy");
    FourCharCode m_amountStyle = ReportCode::MoneyStyle;
    std::function<void()> m_created;
};

// The template commands of the cheque editor, each one named undo step of the template's document.
namespace ChequeTemplateEditing {

// n cheques a sheet (below 1 counts as 1) sharing the paper evenly.
void setChequesPerPage(ChequeTemplate* chequeTemplate, int count);
// Kept between 8 points and the paper's height ÷ the count; no step of its own (a drag makes one).
void setChequeHeight(ChequeTemplate* chequeTemplate, double height);
// New paper; the cheques share it evenly.
void setPaperSize(ChequeTemplate* chequeTemplate, const QSizeF& size);
// A null image clears the picture.
void setBackgroundImage(ChequeTemplate* chequeTemplate, const QImage& image);
// What the field prints and its placeholder from the menu title.
void setFieldAttribute(ReportOutlet* outlet, const QString& keyPath, const QString& title);
void setTextAlignment(ReportOutlet* outlet, unsigned alignment);
void setFieldFormat(ReportOutlet* outlet, const QString& datePattern, FourCharCode amountStyle);
// A text field printing the first attribute no field prints yet, centred on the first cheque; null when the
// source makes none.
ReportOutlet* addTextField(FormEditor& editor, ChequeEditorSource& source, const QString& datePattern,
                           FourCharCode amountStyle);

} // namespace ChequeTemplateEditing

} // namespace wf
