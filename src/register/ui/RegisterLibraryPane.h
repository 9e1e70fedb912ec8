#pragma once

#include "document/ui/AccountingLibraryViewController.h"
#include "library/ui/LibraryPanes.h"
#include "register/RegisterServices.h"

#include <QPointer>
#include <memory>

namespace wf {

class LedgerTransactionsPane;
class RegisterViewOptionsView;

// The library's account sheet behind the register's new-account interface, opened on the register's window.
class RegisterAccountSheetRunner : public NewAccountSheetRunner {
public:
    explicit RegisterAccountSheetRunner(QWidget* view) : m_view(view) {}
    void beginEditingAccount(LedgerAccount* account, Ledger* targetLedger, bool isTempAccount,
                             std::function<void(int returnCode)> completion) override;

private:
    QPointer<QWidget> m_view;
};

// The register as a pane of the main window: it owns the register's widgets as its content view, loads its
// rows within the window's budget, and commits an open cell whenever it is hidden, closed or copied.
class RegisterLibraryPane : public AccountingLibraryViewController, public AccountsPane {
    Q_OBJECT
public:
    explicit RegisterLibraryPane(AccountingDocument* document);
    ~RegisterLibraryPane() override;

    QString paneClassName() const override { return QStringLiteral("LedgerTransactionsViewController"); }
    std::unique_ptr<AccountingLibraryViewController> clone() const override;

    QSet<LedgerAccount*> accounts() const override;
    void setAccounts(const QSet<LedgerAccount*>& accounts) override;
    LedgerAccount* currentAccount() const override;

    LedgerTransactionsPane* registerView();

    // Makes the cheque-printing sheet for a register shown in the view; the program sets it. Without one,
    // Print Cheques stays disabled.
    using ChequePrinterMaker = std::function<std::unique_ptr<ChequePrinter>(QWidget* view)>;
    static void setChequePrinterMaker(ChequePrinterMaker maker);

    void viewControllerWillBecomeVisible() override;
    void viewControllerWillBecomeHidden() override;
    void windowWillClose(QWidget* window) override;
    bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) override;
    QString willDisplayLoadingCaption(const QString& caption) override;
    QString willDisplayTitle(const QString& displayName, QWidget* window) override;
    void reloadUserDefaults() override;
    bool refreshViewOptionsWindow() override;
    RegisterViewOptionsView* viewOptionsView() const;

protected:
    void loadView() override;
    QWidget* loadViewOptionsView() override;
    void showSettingsScope(bool local) override;

private:
    // The register's commands the window asks of its pane.
    void registerRegisterActions();

    QPointer<RegisterViewOptionsView> m_viewOptions;
    QPointer<LedgerTransactionsPane> m_view;
    std::unique_ptr<RegisterAccountSheetRunner> m_accountSheet;
    std::unique_ptr<ChequePrinter> m_chequePrinter;
    QList<LedgerAccount*> m_pendingAccounts;
};

} // namespace wf
