#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"
#include "platform/desktop/WindowController.h"
#include "uikit/ui/OutlineItemDataSource.h"

#include <QVariantList>
#include <memory>
#include <vector>

class QTreeView;

namespace wf {

class AccountingDocument;
class CalendarEvent;
class OutlineController;
class OutlineItemModel;
class ScheduledTransaction;

// Lists the scheduled transactions a document entered: one row per occurrence (the primary leg), the other
// legs of a split below it. A row keeps what it shows from the moment the occurrence was entered (its own
// date among it), so a transaction deleted or an event advanced since changes nothing here; a revert drops the rows
// of occurrences the saved file does not hold.
class ScheduledTransactionsMessageWindowController : public WindowController, public OutlineItemDataSource {
    Q_OBJECT
public:
    static inline const QString ColumnsDefaultsKey = QStringLiteral("TableColumns ScheduledTransactionsMessageWindow");
    static inline const QString SampleDate = QStringLiteral("Wed, Sep 99, 9999");

    explicit ScheduledTransactionsMessageWindowController(AccountingDocument* document, QObject* parent = nullptr);
    ~ScheduledTransactionsMessageWindowController() override;

    // Adds the rows of an occurrence just entered; the event's date is still the occurrence's.
    void loadCalendarEvent(CalendarEvent* event);

    OutlineController* transactionsOutline() const { return m_outline.get(); }
    // Both load the window.
    OutlineItemModel* model();
    QTreeView* transactionsTableView();
    bool sortsInAscendingOrder() const;
    void setSortsInAscendingOrder(bool ascending);

    static QList<ScheduledTransaction*> transactionsForCalendarEvent(CalendarEvent* event);
    static QList<ScheduledTransaction*> balancingCandidatesForTransaction(ScheduledTransaction* transaction);
    static ScheduledTransaction* transferTransaction(ScheduledTransaction* transaction);

    // The one path of header clicks: the same column again reverses, another one sorts by it ascending.
    void performHeaderViewClicked(int column);
    QVariantList tableColumnsState() const;
    void setTableColumnsState(const QVariantList& state);

    QVariant objectValue(const QString& columnIdentifier, OutlineItem& item, int role) override;

protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

private:
    // "Name — Scheduled Transactions Entered", after the document's file.
    QString windowTitle() const;
    void storeColumnsState();
    void showSortIndicator();
    void dropRowsTheRevertTookBack();

    AccountingDocument* m_document;
    std::shared_ptr<OutlineController> m_outline;
    OutlineItemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    std::vector<std::unique_ptr<Object>> m_rows; // what the rows show, kept while they exist
    NotificationObservation m_reverted;
};

} // namespace wf
