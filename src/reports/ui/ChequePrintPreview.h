#pragma once

#include "reports/ChequePrintJob.h"

#include <QDialog>
#include <QSizeF>
#include <memory>

class QAbstractScrollArea;
class QPushButton;

namespace wf {

class ChequeSheetsView;

// The cheques' sheets one below the other, drawn by the drawing the printing uses. It only shows: it ends with
// Print (Accepted), which the print-cheques sheet answers by its own Print, or Close (Rejected), and its owner
// does the rest.
class ChequePrintPreview : public QDialog {
    Q_OBJECT
public:
    explicit ChequePrintPreview(QWidget* parent = nullptr);

    // The sheets of the job on paper of that size (in points). With no sheet, one blank sheet is shown.
    void setSheets(std::shared_ptr<const ChequePrintJob> job, const QSizeF& paper);
    int sheetCount() const;
    // Print is offered only while there is a sheet to print.
    void setPrintEnabled(bool enabled);

    QAbstractScrollArea* sheetsView() const;
    QPushButton* printButton() const { return m_print; }
    QPushButton* closeButton() const { return m_close; }

private:
    void updatePrintButton();

    ChequeSheetsView* m_view = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_close = nullptr;
    bool m_printEnabled = true;
};

} // namespace wf
