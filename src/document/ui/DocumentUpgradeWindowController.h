#pragma once

#include "document/TessaroMigrator.h"
#include "platform/store/PersistentStore.h"
#include "uikit/ui/PagedWindowController.h"

#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace wf {

class ObjectContext;

// The upgrade assistant: what will happen, the copy of the old book into the document's context with its
// progress, and the end. It runs application-modal as a dialog through the presenter: Done ends it accepted,
// Cancel (before the copy starts) or a failed copy rejected.
class DocumentUpgradeWindowController : public PagedWindowController, private PagedWindowControllerDelegate {
    Q_OBJECT

public:
    enum Page { Introduction = 0, Upgrade = 1, End = 2 };

    DocumentUpgradeWindowController(const QString& documentURL, StoreKind storeKind, ObjectContext& context,
                                    QObject* parent = nullptr);
    ~DocumentUpgradeWindowController() override;

    // Runs the assistant application-modal and answers whether the upgrade completed; *error tells why a copy
    // failed (unset when the user cancelled).
    bool runModal(Error* error);

    QDialog* dialog() const;
    QPushButton* cancelButton() const { return m_cancel; }
    QProgressBar* upgradeProgressBar() const { return m_progress; }
    QLabel* upgradeCountdownCaption() const { return m_countdown; }
    QLabel* introductionText() const { return m_introduction; }
    const Error& failure() const { return m_failure; }
    const TessaroMigrator* migrator() const { return m_migrator.get(); }

    static QString introductionFor(const QString& documentURL);

protected:
    // The controller's own steps stay visible beside the delegate's of the same names.
    using PagedWindowController::didLoadPage;
    QWidget* makeWindow() override;
    void windowDidLoad() override;
    void finish() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void didLoadPage(PagedWindowController& controller, int page) override;
    std::optional<bool> shouldAddPageToHistory(PagedWindowController& controller, int page) override;
    void performUpgrade();
    void copySlice();
    void migratorDidUpdate(const TessaroMigrator::Progress& progress);
    void fail(const Error& error);
    bool dismiss();

    QString m_documentURL;
    StoreKind m_storeKind;
    ObjectContext& m_context;
    std::unique_ptr<TessaroMigrator> m_migrator;
    QTimer* m_slices = nullptr;
    Error m_failure;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_countdown = nullptr;
    QLabel* m_introduction = nullptr;
};

} // namespace wf
