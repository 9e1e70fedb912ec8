#pragma once

#include "platform/desktop/WindowController.h"

#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace wf {

// The preferences window: check boxes and the auto-save interval, each written to the user defaults the
// moment it changes, and a reset of the user's settings.
class PreferencesWindowController : public WindowController {
    Q_OBJECT
public:
    static inline const QString SuppressClearedWarningKey = QStringLiteral("SuppressClearedTransactionWarning");
    static inline const QString SuppressChequeNumberWarningKey = QStringLiteral("SuppressDuplicateChequeNumberWarning");
    static inline const QString AutocreateAccountsKey = QStringLiteral("AutocreateAccountsEnabled");
    static inline const QString AutoSaveIntervalKey = QStringLiteral("DocumentAutoSaveInterval");
    static inline const QString KeepBackupFileKey = QStringLiteral("DocumentKeepsBackupFile");
    static inline const QString DateStampFormatKey = QStringLiteral("DotMacBackupDateStampFormat");
    static inline const QString ClobbersPreviousKey = QStringLiteral("DotMacBackupClobbersPrevious");
    static inline const QString BackupOnSaveKey = QStringLiteral("DotMacBackupOnSave");
    static inline const QString SuppressSplashKey = QStringLiteral("SuppressSplashWindow");
    static inline const QString CheckUpdatesKey = QStringLiteral("CheckUpdatesAtStartup");
    // Keys a reset leaves: the agreement, the document to reopen, the release notes shown and recent files.
    static const QStringList& keptPrefixes();

    // documentsChanged: the open documents reinstall their auto-save timers.
    explicit PreferencesWindowController(std::function<void()> autoSaveIntervalChanged = {}, QObject* parent = nullptr);

    // Without an update checker that can look for a newer version the box of the start-up check is left out.
    // Set before the window is built.
    void setOffersUpdateCheck(bool offers) { m_offersUpdateCheck = offers; }

    // Null for a box the window leaves out.
    QCheckBox* button(const QString& outlet) const;
    QLineEdit* autoSaveIntervalTextField() const { return m_interval; }

    // The folder remote backups go to, and another chosen in an open panel.
    QLabel* backupFolderCaption() const { return m_backupFolder; }
    void chooseBackupFolder();

    void enableAutoSave(bool on);
    // With the field: its whole number of minutes; without: no auto-save.
    void takeAutoSaveIntervalFromSender(QLineEdit* sender);
    // Asks first; OK removes every stored key but the kept ones. False when the settings file could not be read.
    void resetUserDefaults();
    static bool resetStoredUserDefaults();

protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

private:
    void showBackupFolder();
    QCheckBox* addBox(const QString& outlet, const QString& title, std::function<void(bool)> action);

    std::function<void()> m_autoSaveIntervalChanged;
    QList<QCheckBox*> m_boxes;
    QLineEdit* m_interval = nullptr;
    QLabel* m_backupFolder = nullptr;
    bool m_offersUpdateCheck = true;
};

} // namespace wf
