#pragma once

#include "chequeeditor/ChequeEditorSource.h"
#include "chequeeditor/ui/ChequeEditorView.h"
#include "platform/core/KeyValueObserving.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/WindowController.h"

#include <QPointer>
#include <functional>
#include <vector>

class QDialog;
class QLabel;
class QMainWindow;
class QMenu;
class QSlider;
class QSplitter;
class QTableWidget;

namespace wf {

class AccountingDocument;
class ChequeTemplate;
class MenuButton;
class ResourcePaletteView;

// A document's cheque template editor: the canvas beside a panel of zoom, the page menu and a palette of one
// text field; the templates sheet where templates are made, chosen, named and deleted; page setup. One per
// document, kept by the program and closed with the document; every change is a named undo step of the
// document.
class ChequeEditorWindowController : public WindowController {
    Q_OBJECT
public:
    static inline const QString TemplatesSheetName = QStringLiteral("ChequeTemplatesSheet");
    // Sheet answers besides Close (0).
    static constexpr int EditTemplateCode = 2;

    explicit ChequeEditorWindowController(AccountingDocument* document);
    ~ChequeEditorWindowController() override;

    AccountingDocument* accountingDocument() const { return m_document; }
    ChequeTemplate* chequeTemplate() const { return m_source.chequeTemplate(); }
    void setChequeTemplate(ChequeTemplate* chequeTemplate);
    QString windowTitle() const;
    ChequeEditorView* chequeEditorView() const { return m_view; }
    QSlider* zoomFactorSlider() const { return m_zoomSlider; }
    QLabel* zoomFactorCaption() const { return m_zoomCaption; }
    MenuButton* pageSetupMenuButton() const { return m_pageMenuButton; }
    QSplitter* splitView() const { return m_split; }
    // The sheet while it is open, else null.
    QDialog* templatesSheet() const { return m_sheet; }
    QTableWidget* templatesTableView() const { return m_table; }
    // The library's templates by name, as the sheet lists them.
    QList<ChequeTemplate*> arrangedTemplates() const;

    // The commands.
    void newChequeTemplate();
    void openChequeTemplatesSheet();
    void editTemplate();
    void duplicateTemplate();
    void deleteTemplate();
    void runPageLayout();
    // The page menu's item sending the action, for tests and the menu button.
    QAction* pageMenuItem(const QString& action) const;

    // The document's link of the responder chain: it follows the canvas, which follows this window.
    void setDocumentResponder(Responder* responder);

    // The program gives the window its menu bar.
    using WindowDecorator = std::function<void(QMainWindow*)>;
    void setWindowDecorator(WindowDecorator decorator) { m_decorator = std::move(decorator); }

protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void linkResponders();
    void buildPageMenu(QMenu* menu);
    bool perform(const QString& action, const ActionSender& sender);
    void validatePageMenu();
    void updateTitle();
    void observeTemplate();
    void templatesChanged();
    void reloadTemplatesTable();
    // Opens the name of a new template for typing, once the sheet is the active window.
    void openNameToType();
    void sheetEnded(int code);
    void applySplitLimits();
    void showZoom();
    void dropDocument();

    AccountingDocument* m_document;
    ChequeEditorSource m_source;
    QPointer<ChequeEditorView> m_view;
    QSplitter* m_split = nullptr;
    QSlider* m_zoomSlider = nullptr;
    QLabel* m_zoomCaption = nullptr;
    MenuButton* m_pageMenuButton = nullptr;
    QMenu* m_pageMenu = nullptr;
    ResourcePaletteView* m_palette = nullptr;
    QPointer<QDialog> m_sheet;
    QTableWidget* m_table = nullptr;
    bool m_fillingTable = false;
    // The new template whose name is open for typing; opened again whenever the sheet becomes active until the
    // user leaves it.
    ChequeTemplate* m_nameToType = nullptr;
    // The list re-sorts once the name being typed is committed and its editor closed.
    bool m_reloadAfterEditing = false;
    WindowDecorator m_decorator;
    std::vector<ObservationToken> m_templateObservations;
    std::vector<ObservationToken> m_libraryObservations;
    std::vector<NotificationObservation> m_notifications;
    Responder* m_documentResponder = nullptr;
};

} // namespace wf
