#pragma once

#include "chequeeditor/ChequeFields.h"
#include "chequeeditor/ui/RulerView.h"
#include "formeditor/ui/FormEditorView.h"
#include "uikit/GridSettings.h"

#include <QPointer>
#include <memory>

class QDialog;
class QMenu;

namespace wf {

class ChequeEditorSource;
class ChequeTemplate;
class ReportOutlet;

// The cheque template canvas: the form editor over one template, each field drawn once per cheque of the
// sheet (the first copy edited), a divider below the first cheque dragged to set the cheque height with the
// rest of the sheet dimmed, a pop-up mark on each text field opening the field menu (what it prints, its
// alignment), options sheets for amount and date fields, a background picture, rulers, and the grid.
// Commands come by name through its responder.
class ChequeEditorView : public FormEditorView, public GridSettingsTarget {
public:
    static constexpr int MaximumChequesPerPage = 4;
    static inline const QString AmountOptionsSheetName = QStringLiteral("ChequeAmountOptionsSheet");
    static inline const QString DateOptionsSheetName = QStringLiteral("ChequeDateOptionsSheet");

    explicit ChequeEditorView(QWidget* parent = nullptr);
    ~ChequeEditorView() override;

    // Not owned; the owner reloads after setting it.
    void setSource(ChequeEditorSource* source);
    ChequeTemplate* chequeTemplate() const;

    // Read in range: at least 1 cheque; a height between 8 points and the sheet's share.
    int chequesPerPage() const;
    void setChequesPerPage(int count);
    double chequeHeight() const;
    void setChequeHeight(double height);
    QRectF chequeDividerRect() const;

    // The field menu, built once; its items act on the clicked field.
    QMenu* fieldMenu() const { return m_fieldMenu.get(); }
    void updateFieldMenu();
    void openFieldMenu(Object* field);

    // The commands.
    void selectFieldAttribute(const QString& keyPath, const QString& title);
    void selectTextAlignment(unsigned alignment);
    void selectChequesPerPage(int count);
    ReportOutlet* addTextFieldOutlet();
    void chooseBackgroundImage();
    void clearBackgroundImage();
    void toggleGridShown();
    void toggleSnapsToGrid();
    void toggleRulersShown();
    void showGridSettingsPanel();
    bool rulersShown() const { return m_rulersShown; }
    // The rulers beside the scroll area, shown and hidden with the command; not owned.
    void setRulers(RulerView* horizontal, RulerView* vertical);
    // Redraws the rulers at the canvas's present zoom and scroll.
    void updateRulers();

    // The date pattern a new date field and the date sheet start from, and the amount style of the amount
    // sheet.
    QString datePattern() const { return m_datePattern; }
    FourCharCode amountStyle() const { return m_amountStyle; }

    // GridSettingsTarget, for the shared grid panel.
    QColor gridColour() const override { return editor().grid().gridColour(); }
    void setGridColour(const QColor& colour) override;
    QSizeF gridSpacing() const override { return editor().grid().gridSpacing(); }
    void setGridSpacing(const QSizeF& spacing) override;
    float gridThickness() const override { return editor().grid().gridThickness(); }
    void setGridThickness(float points) override;
    QSizeF gridBoxSize() const override { return editor().grid().gridBoxSize(); }
    void setGridBoxSize(const QSizeF& cells) override;

protected:
    void paintPage(QPainter& painter, int index, const QRectF& page) override;
    void paintElement(QPainter& painter, Object* element, const QRectF& dirty) override;
    void invalidate(const QRectF& pageRect) override;
    bool rulersVisible() const override { return m_rulersShown && m_horizontalRuler; }
    void continueEchoingMoveToRulers(const QRectF&) override;
    // The rulers measure from the page: wherever it moves to, they follow at once.
    void pagesDidMove() override { updateRulers(); }
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildFieldMenu();
    void registerCommands();
    void drawPopUpIndicators(QPainter& painter, const QRectF& frame) const;
    void dragDivider(const QPointF& viewPosition);
    void updateCursor(const QPointF& viewPosition);
    ReportOutlet* clickedOutlet() const;
    void openAmountOptions();
    void openDateOptions();

    ChequeEditorSource* m_source = nullptr;
    std::unique_ptr<QMenu> m_fieldMenu;
    QPointer<RulerView> m_horizontalRuler;
    QPointer<RulerView> m_verticalRuler;
    bool m_rulersShown = true;
    // The divider drag: one undo step from press to release.
    std::unique_ptr<UndoManager::Step> m_dividerStep;
    QString m_datePattern = QStringLiteral("MM/dd/yyyy");
    FourCharCode m_amountStyle;
};

} // namespace wf
