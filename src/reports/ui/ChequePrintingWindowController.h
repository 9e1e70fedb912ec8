#pragma once

#include "reports/ChequePrintJob.h"
#include "reports/ui/ChequePrintPreview.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;

namespace wf {

class AccountingLibrary;
class ChequeTemplate;
class LedgerTransaction;
class Printers;

// The print-cheques sheet: the template and printer (or a PDF through the print panel), the cheques with a tick each, a
// partly used first sheet, today's date instead of the entry's, and a preview of the sheet shown. Preview shows every
// sheet in a ChequePrintPreview over this sheet, which stays open beneath it; the preview's Print is this sheet's
// Print. The sheet ends with Print or Cancel; finish() then prints (stamping only a run reported done) or does
// nothing, and unticks every cheque. Layouts are coalesced to one per event-loop turn.
class ChequePrintingWindowController : public QDialog {
    Q_OBJECT
public:
    enum Result { Cancelled = 0, PrintChosen = 1 };

    ChequePrintingWindowController(const Printers& printers, QWidget* parent = nullptr);
    ~ChequePrintingWindowController() override;

    // Opens the sheet for the cheques on the window through the presenter and, when it ends, prints or not;
    // the completion hears whether cheques were stamped. Nothing opens when their library cannot be found.
    static void beginPrintingCheques(const QList<LedgerTransaction*>& cheques, const Printers& printers,
                                     QWidget* window, std::function<void(bool stamped)> completion = {});

    // False (with a warning) when the cheques' library cannot be found: the sheet is not to be shown.
    bool loadTransactions(const QList<LedgerTransaction*>& cheques);

    ChequeTemplate* chequeTemplate() const;
    const QList<LedgerTransaction*>& cheques() const { return m_cheques; }
    // The layout now, made at once if one is pending.
    const ChequePrintJob* job();
    int shownSheet() const { return m_shown; }
    const QImage& previewImage() const { return m_preview; }
    int layoutCount() const { return m_layouts; }

    QComboBox* templateSelectionOutlet() const { return m_templates; }
    QComboBox* printerSelectionOutlet() const { return m_printers; }
    QTableView* chequesTableView() const { return m_table; }
    QCheckBox* partialPageButton() const { return m_partial; }
    QSpinBox* firstPageChequesOutlet() const { return m_firstCount; }
    QCheckBox* useTodaysDateButton() const { return m_today; }
    QSpinBox* pageSelectionOutlet() const { return m_page; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* previewButton() const { return m_previewButton; }
    QLabel* previewOutlet() const { return m_previewLabel; }
    // The preview shown over the sheet; null when none is.
    ChequePrintPreview* printPreview() const { return m_printPreview; }

    void setTicked(LedgerTransaction* cheque, bool ticked);
    void setAllTicked(bool ticked);

    // What the sheet's end asks for; the completion hears whether cheques were stamped.
    void finish(int result, std::function<void(bool stamped)> completion = {});

    // However the sheet ends, its preview is closed first.
    void done(int result) override;

private:
    void selectChequeTemplate();
    void selectPrinter(bool chosenByUser);
    void scheduleLayout();
    void layOut();
    void fillTable();
    QList<LedgerTransaction*> tickedCheques() const;
    bool printsToFile() const;
    void choosePrint();
    void print(std::function<void(bool)> completion);
    void showPreview();
    void updatePreview();
    void closePreview();

    const Printers& m_printers_;
    AccountingLibrary* m_library = nullptr;
    QList<LedgerTransaction*> m_cheques;
    // Shared with the preview and the print run, which keep the sheets they were given.
    std::shared_ptr<const ChequePrintJob> m_job;
    bool m_layoutPending = false;
    bool m_quietTicks = false;
    bool m_ended = false;
    int m_layouts = 0;
    int m_shown = 0;
    QImage m_preview;

    QComboBox* m_templates = nullptr;
    QComboBox* m_printers = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QCheckBox* m_partial = nullptr;
    QSpinBox* m_firstCount = nullptr;
    QCheckBox* m_today = nullptr;
    QSpinBox* m_page = nullptr;
    QLabel* m_pageCount = nullptr;
    QLabel* m_previewLabel = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPointer<ChequePrintPreview> m_printPreview;
};

} // namespace wf
