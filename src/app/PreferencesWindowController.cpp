/*
 * Builds the preferences window and ties its check boxes and auto-save field straight to the user
 * defaults, so a change is written at once with no Apply step. makeWindow creates the controls
 * with the actions that write, and windowDidLoad fills them from the store. The two must agree on
 * what an absent key means, because several boxes return a setting to its default by removing its
 * key. The auto-save box and field share one key and report changes through the callback given at
 * construction. A reset works on the store itself and spares keys by prefix.
 */
#include "app/PreferencesWindowController.h"

#include "app/RemoteBackupWindows.h"
#include "document/RecentDocuments.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/FolderBackupService.h"
#include "platform/desktop/SheetPresenter.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wf {

namespace {
UserDefaults& defaults() { return UserDefaults::standard(); }
// Tells a value in the settings file from one that only the registered defaults supply, a
// difference boolForKey alone does not show.
bool stored(const QString& key) { return defaults().hasStoredValue(key); }
// For settings that are off by default: with nothing stored the answer is false, whatever default
// is registered.
bool isYes(const QString& key) { return stored(key) && defaults().boolForKey(key); }
// On by default: shown ticked unless NO is stored; ticking removes the key, unticking stores NO.
bool absentOrYes(const QString& key) { return !stored(key) || defaults().boolForKey(key); }
// Keeps the default state out of the store. Ticking the splash box calls this with remove true and
// the key goes; unticking it calls with remove false and stores true under SuppressSplashKey.
void removeOr(bool remove, const QVariant& value, const QString& key) {
    if (remove)
        defaults().removeObject(key);
    else
        defaults().setObject(value, key);
}
} // namespace

// The entries are matched as prefixes, so a longer key that begins with one of them survives a
// reset too. The list is built on the first call and shared afterwards.
const QStringList& PreferencesWindowController::keptPrefixes() {
    // The recent documents under the key the program keeps them by.
    static const QStringList prefixes{QStringLiteral("AcceptedEULA"), RecentDocuments::LastDocumentURLKey,
                                      QStringLiteral("WrenfoldVersion"), RecentDocuments::RecentDocumentsKey};
    return prefixes;
}

// The callback may be empty; takeAutoSaveIntervalFromSender tests it before calling.
PreferencesWindowController::PreferencesWindowController(std::function<void()> autoSaveIntervalChanged, QObject* parent)
    : WindowController(parent), m_autoSaveIntervalChanged(std::move(autoSaveIntervalChanged)) {}

// Searches by object name, so it finds nothing until makeWindow has added the boxes.
QCheckBox* PreferencesWindowController::button(const QString& outlet) const {
    for (QCheckBox* box : m_boxes)
        if (box->objectName() == outlet)
            return box;
    return nullptr;
}

// The outlet becomes the object name that button() looks for, so it must be unique among the
// boxes. The box is made without a parent; the caller has to put it in a layout, which gives it
// one.
QCheckBox* PreferencesWindowController::addBox(const QString& outlet, const QString& title,
                                               std::function<void(bool)> action) {
    auto* box = new QCheckBox(title);
    box->setObjectName(outlet);
    // clicked, not toggled: only the user's changes write, never the loading.
    connect(box, &QCheckBox::clicked, this, [action = std::move(action)](bool on) { action(on); });
    m_boxes.append(box);
    return box;
}

// Only creates and connects controls; the stored settings are read in windowDidLoad, which relies
// on the outlet names given here.
QWidget* PreferencesWindowController::makeWindow() {
    // No minimize or zoom buttons.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("PreferencesWindowController"));
    window->setWindowTitle(tr("Preferences"));
    auto* layout = new QVBoxLayout(window);

    auto* general = new QGroupBox(tr("General"));
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(addBox(QStringLiteral("showSplashButton"), tr("Show splash panel at startup"),
                                    [](bool on) { removeOr(on, true, SuppressSplashKey); }));
    if (m_offersUpdateCheck)
        generalLayout->addWidget(addBox(QStringLiteral("checkForUpdatesButton"), tr("Check for updates at startup"),
                                        [](bool on) { removeOr(on, false, CheckUpdatesKey); }));
    layout->addWidget(general);

    auto* entry = new QGroupBox(tr("Transactions"));
    auto* entryLayout = new QVBoxLayout(entry);
    // The two warning boxes say the opposite of their keys: a ticked box means no suppression is
    // stored, an unticked one stores true.
    entryLayout->addWidget(addBox(QStringLiteral("clearedWarningButton"), tr("Warn when editing cleared transactions"),
                                  [](bool on) { removeOr(on, true, SuppressClearedWarningKey); }));
    entryLayout->addWidget(addBox(QStringLiteral("chequeNumberWarningButton"),
                                  tr("Warn about duplicate cheque numbers"),
                                  [](bool on) { removeOr(on, true, SuppressChequeNumberWarningKey); }));
    // Here the key has the same sense as the box, so unticking stores false, and windowDidLoad
    // reads it with absentOrYes.
    entryLayout->addWidget(addBox(QStringLiteral("autocreateAccountsButton"),
                                  tr("Offer to create accounts for new names"),
                                  [](bool on) { removeOr(on, false, AutocreateAccountsKey); }));
    layout->addWidget(entry);

    auto* saving = new QGroupBox(tr("Saving"));
    auto* savingLayout = new QVBoxLayout(saving);
    auto* autoSaveRow = new QHBoxLayout;
    autoSaveRow->addWidget(
        addBox(QStringLiteral("autoSaveButton"), tr("Save documents every"), [this](bool on) { enableAutoSave(on); }));
    m_interval = new QLineEdit;
    m_interval->setObjectName(QStringLiteral("autoSaveIntervalTextField"));
    m_interval->setMaximumWidth(60);
    m_interval->setAlignment(Qt::AlignRight);
    // editingFinished comes with Return or when the field loses focus, not with each keystroke, so
    // a half-typed number is not stored.
    connect(m_interval, &QLineEdit::editingFinished, this, [this] { takeAutoSaveIntervalFromSender(m_interval); });
    autoSaveRow->addWidget(m_interval);
    autoSaveRow->addWidget(new QLabel(tr("minutes")));
    autoSaveRow->addStretch();
    savingLayout->addLayout(autoSaveRow);
    // Off by default, hence the negated first argument: ticking stores true, unticking removes the
    // key.
    savingLayout->addWidget(addBox(QStringLiteral("keepBackupButton"), tr("Keep a backup file when saving"),
                                   [](bool on) { removeOr(!on, true, KeepBackupFileKey); }));
    layout->addWidget(saving);

    auto* remote = new QGroupBox(tr("Remote Backup"));
    auto* remoteLayout = new QVBoxLayout(remote);
    remoteLayout->addWidget(addBox(QStringLiteral("backupToDotMacOnSaveButton"), tr("Back up on every save"),
                                   [](bool on) { defaults().setBool(on, BackupOnSaveKey); }));
    // The box stores a date pattern, not a yes or no. Slashes would act as folder separators in a
    // file name, so a short format of dd/MM/yyyy is stored as dd-MM-yyyy.
    remoteLayout->addWidget(
        addBox(QStringLiteral("backupToDotMacDateStampButton"), tr("Add the date to backup file names"), [](bool on) {
            if (!on)
                defaults().removeObject(DateStampFormatKey);
            else
                defaults().setObject(defaults()
                                         .stringForKey(GlobalDefaultKey::ShortDateFormatString)
                                         .replace(QLatin1Char('/'), QLatin1Char('-')),
                                     DateStampFormatKey);
        }));
    remoteLayout->addWidget(addBox(QStringLiteral("backupToDotMacClobberButton"), tr("Replace previous backups"),
                                   [](bool on) { removeOr(on, false, ClobbersPreviousKey); }));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(tr("Backup folder:")));
    m_backupFolder = new QLabel;
    m_backupFolder->setObjectName(QStringLiteral("backupFolderCaption"));
    // A folder name may hold characters that look like markup; plain text shows them as they are.
    m_backupFolder->setTextFormat(Qt::PlainText);
    m_backupFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderRow->addWidget(m_backupFolder, 1);
    auto* choose = new QPushButton(tr("Choose..."));
    choose->setObjectName(QStringLiteral("chooseBackupFolderButton"));
    connect(choose, &QPushButton::clicked, this, [this] { chooseBackupFolder(); });
    folderRow->addWidget(choose);
    remoteLayout->addLayout(folderRow);
    layout->addWidget(remote);

    auto* reset = new QPushButton(tr("Reset User Settings..."));
    reset->setObjectName(QStringLiteral("resetUserDefaultsButton"));
    connect(reset, &QPushButton::clicked, this, [this] { resetUserDefaults(); });
    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch();
    resetRow->addWidget(reset);
    layout->addLayout(resetRow);
    return window;
}

// setChecked does not emit clicked, so filling the boxes writes nothing back. Apart from the
// update box, each box named here must exist, as the result of button() is used unchecked.
void PreferencesWindowController::windowDidLoad() {
    button(QStringLiteral("clearedWarningButton"))->setChecked(!isYes(SuppressClearedWarningKey));
    button(QStringLiteral("chequeNumberWarningButton"))->setChecked(!isYes(SuppressChequeNumberWarningKey));
    button(QStringLiteral("autocreateAccountsButton"))->setChecked(absentOrYes(AutocreateAccountsKey));
    // The presence of the key is the on state; there is no separate flag for auto-save.
    const bool autoSave = stored(AutoSaveIntervalKey);
    button(QStringLiteral("autoSaveButton"))->setChecked(autoSave);
    m_interval->setEnabled(autoSave);
    // The store holds seconds and the field shows whole minutes, with the fraction cut off: 300
    // shows as 5, and 90 would show as 1.
    if (autoSave)
        m_interval->setText(QString::number(qint64(defaults().doubleForKey(AutoSaveIntervalKey) / 60.0)));
    button(QStringLiteral("keepBackupButton"))->setChecked(isYes(KeepBackupFileKey));
    // A pattern that is not empty counts as on, whatever it says.
    button(QStringLiteral("backupToDotMacDateStampButton"))
        ->setChecked(!defaults().stringForKey(DateStampFormatKey).isEmpty());
    button(QStringLiteral("backupToDotMacClobberButton"))->setChecked(absentOrYes(ClobbersPreviousKey));
    button(QStringLiteral("backupToDotMacOnSaveButton"))->setChecked(isYes(BackupOnSaveKey));
    showBackupFolder();
    button(QStringLiteral("showSplashButton"))->setChecked(!isYes(SuppressSplashKey));
    // Null when the window was built without the update check.
    if (QCheckBox* updates = button(QStringLiteral("checkForUpdatesButton")))
        updates->setChecked(absentOrYes(CheckUpdatesKey));
}

void PreferencesWindowController::showBackupFolder() {
    const QString folder = defaults().stringForKey(FolderBackupService::FolderKey);
    m_backupFolder->setText(folder.isEmpty() ? tr("None chosen: the first backup asks for one.")
                                             : QDir::toNativeSeparators(folder));
}

void PreferencesWindowController::chooseBackupFolder() {
    // window() also builds the window if needed, so the caption exists when showBackupFolder sets
    // its text.
    if (chooseRemoteBackupFolder(window()))
        showBackupFolder();
}

void PreferencesWindowController::enableAutoSave(bool on) {
    // Builds the window first, since this can be called before it was shown and the lines below
    // use its controls.
    window();
    // For callers other than the box itself. It emits no clicked signal, so the box's action does
    // not run a second time.
    button(QStringLiteral("autoSaveButton"))->setChecked(on);
    m_interval->setEnabled(on);
    if (!on) {
        takeAutoSaveIntervalFromSender(nullptr);
        return;
    }
    // Empty text and text that is no number both read as 0, so they fall back to five minutes,
    // stored as 300 seconds. A number of 1 or more left in the field from before is used again.
    if (m_interval->text().trimmed().toLongLong() < 1) {
        defaults().setDouble(300.0, AutoSaveIntervalKey);
        m_interval->setText(QStringLiteral("5"));
    }
    // Stores the field's value, the fallback included, and tells the listener once.
    takeAutoSaveIntervalFromSender(m_interval);
    m_interval->setFocus();
}

// Text of 10 is stored as 600.0 seconds. A null sender removes the key, which is how windowDidLoad
// recognises auto-save as off.
void PreferencesWindowController::takeAutoSaveIntervalFromSender(QLineEdit* sender) {
    if (sender)
        defaults().setDouble(double(sender->text().trimmed().toLongLong()) * 60.0, AutoSaveIntervalKey);
    else
        defaults().removeObject(AutoSaveIntervalKey);
    // Called after the store has changed, so a listener that reads the interval sees the new value
    // or its absence.
    if (m_autoSaveIntervalChanged)
        m_autoSaveIntervalChanged();
}

void PreferencesWindowController::resetUserDefaults() {
    const Alert alert{tr("Reset user settings to factory defaults?"),
                      tr("User settings include column layouts, window sizes, and other view options that affect the "
                         "appearance of Wrenfold. Resetting user defaults will not modify any financial data."),
                      {tr("OK"), tr("Cancel")},
                      Alert::Informational};
    // The answer comes in a callback that captures nothing, so it does not depend on this
    // controller still being there.
    SheetPresenter::current().beginAlert(alert, window(), [](int answer) {
        if (answer == Alert::FirstButton)
            resetStoredUserDefaults();
    });
}

bool PreferencesWindowController::resetStoredUserDefaults() {
    UserDefaults& settings = defaults();
    // Comes before the first removal, so a settings file that cannot be read is left with its keys
    // untouched.
    if (!settings.synchronize()) {
        log::warning(
            QStringLiteral("Could not read the settings file \"%1\"; nothing was reset.").arg(settings.filePath()));
        return false;
    }
    // The stored keys: the registration domain's own keys hold no stored value.
    for (const QString& key : settings.dictionaryRepresentation().keys()) {
        if (!settings.hasStoredValue(key))
            continue;
        // One matching prefix is enough to keep the key.
        bool kept = false;
        for (const QString& prefix : keptPrefixes())
            kept = kept || key.startsWith(prefix);
        if (!kept)
            settings.removeObject(key);
    }
    return true;
}

} // namespace wf
