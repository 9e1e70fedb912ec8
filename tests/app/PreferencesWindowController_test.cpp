/*
 * Checks the preferences window against the shared user defaults: what its controls show for
 * stored and missing values, what a click stores or removes, how minutes in the autosave field
 * become stored seconds, and which keys a reset spares. All tests use the one standard store, so
 * each empties it before building a controller. Tests that touch controls call window() first.
 */
#include "app/PreferencesWindowController.h"
#include "document/RecentDocuments.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/ScriptedPresenter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using P = PreferencesWindowController;

namespace {
void clearDefaults() {
    UserDefaults& defaults = UserDefaults::standard();
    // keys() hands over a finished list, so removing entries inside the loop does not disturb it.
    // The check limits removal to values that are really stored.
    for (const QString& key : defaults.dictionaryRepresentation().keys())
        if (defaults.hasStoredValue(key))
            defaults.removeObject(key);
}

bool ticked(P& p, const char* outlet) { return p.button(outlet)->isChecked(); }
} // namespace

TEST(PreferencesWindowController, WithNothingStoredShowsEveryDefault) {
    clearDefaults();
    P p;
    p.window();
    // The box shows the opposite of its suppress key, so a missing key means the warning is on.
    EXPECT_TRUE(ticked(p, "clearedWarningButton"));
    EXPECT_TRUE(ticked(p, "chequeNumberWarningButton"));
    EXPECT_TRUE(ticked(p, "autocreateAccountsButton"));
    EXPECT_FALSE(ticked(p, "autoSaveButton"));
    // The field follows the autosave box and can be edited only while that is ticked.
    EXPECT_FALSE(p.autoSaveIntervalTextField()->isEnabled());
    EXPECT_FALSE(ticked(p, "keepBackupButton"));
    EXPECT_FALSE(ticked(p, "backupToDotMacDateStampButton"));
    EXPECT_TRUE(ticked(p, "backupToDotMacClobberButton"));
    EXPECT_FALSE(ticked(p, "backupToDotMacOnSaveButton"));
    EXPECT_TRUE(ticked(p, "showSplashButton"));
    EXPECT_TRUE(ticked(p, "checkForUpdatesButton"));
}

TEST(PreferencesWindowController, BoxesWriteTheirKeysTheMomentTheyChange) {
    clearDefaults();
    UserDefaults& d = UserDefaults::standard();
    P p;
    p.window();
    p.button("clearedWarningButton")->click();
    // The box starts ticked, so this first click unticks it and stores true under the suppress
    // key.
    EXPECT_TRUE(d.hasStoredValue(P::SuppressClearedWarningKey) && d.boolForKey(P::SuppressClearedWarningKey));
    p.button("clearedWarningButton")->click();
    EXPECT_FALSE(d.hasStoredValue(P::SuppressClearedWarningKey)) << "ticking removes the key";
    p.button("checkForUpdatesButton")->click();
    // Turning this box off stores an explicit false. Removing the key would not do, as a missing
    // key shows the box ticked.
    EXPECT_TRUE(d.hasStoredValue(P::CheckUpdatesKey) && !d.boolForKey(P::CheckUpdatesKey));
    p.button("keepBackupButton")->click();
    EXPECT_TRUE(d.boolForKey(P::KeepBackupFileKey));
    p.button("keepBackupButton")->click();
    // Off is the default here, so unticking can simply remove the key.
    EXPECT_FALSE(d.hasStoredValue(P::KeepBackupFileKey));
    // Three clicks go on, off and on again, so the box must end with true stored.
    p.button("backupToDotMacOnSaveButton")->click();
    p.button("backupToDotMacOnSaveButton")->click();
    p.button("backupToDotMacOnSaveButton")->click();
    EXPECT_TRUE(d.hasStoredValue(P::BackupOnSaveKey) && d.boolForKey(P::BackupOnSaveKey));
    p.button("backupToDotMacDateStampButton")->click();
    // This box stores a format text rather than a flag.
    EXPECT_EQ(d.stringForKey(P::DateStampFormatKey), "%m-%d-%y") << "the short format with / made -";
}

TEST(PreferencesWindowController, AutoSaveIntervalInWholeMinutes) {
    struct Case {
        QVariant stored;
        QString shown;
    };
    // Seconds are cut down to whole minutes: 90 / 60 = 1.5 shows as 1, where rounding would show
    // 2, and 300 / 60 shows as 5.
    for (const Case& c : {Case{90.0, "1"}, Case{300.0, "5"}}) {
        clearDefaults();
        UserDefaults::standard().setObject(c.stored, P::AutoSaveIntervalKey);
        P p;
        p.window();
        EXPECT_TRUE(p.button("autoSaveButton")->isChecked());
        EXPECT_TRUE(p.autoSaveIntervalTextField()->isEnabled());
        EXPECT_EQ(p.autoSaveIntervalTextField()->text(), c.shown);
    }

    clearDefaults();
    int reinstalls = 0;
    P p([&] { ++reinstalls; });
    p.window();
    p.autoSaveIntervalTextField()->setText("0");
    p.button("autoSaveButton")->click();
    EXPECT_EQ(UserDefaults::standard().doubleForKey(P::AutoSaveIntervalKey), 300.0) << "ticking with 0 stores 300";
    EXPECT_EQ(p.autoSaveIntervalTextField()->text(), "5");
    // One click gives one call, although it both stored a value and rewrote the field.
    EXPECT_EQ(reinstalls, 1);

    p.button("autoSaveButton")->click();
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue(P::AutoSaveIntervalKey));
    p.autoSaveIntervalTextField()->setText("10");
    p.button("autoSaveButton")->click();
    // Ticking again reads the field: 10 minutes times 60 is 600 seconds.
    EXPECT_EQ(UserDefaults::standard().doubleForKey(P::AutoSaveIntervalKey), 600.0);

    p.autoSaveIntervalTextField()->setText("0");
    // Setting the text from code is not a user's edit to QLineEdit, so the action is called
    // directly. Unlike ticking the box, it keeps a zero as typed.
    p.takeAutoSaveIntervalFromSender(p.autoSaveIntervalTextField());
    EXPECT_EQ(UserDefaults::standard().doubleForKey(P::AutoSaveIntervalKey), 0.0) << "typing 0 stores 0";
    EXPECT_TRUE(p.button("autoSaveButton")->isChecked());
}

TEST(PreferencesWindowController, ResetKeepsTheFourPrefixesAndNothingElse) {
    clearDefaults();
    UserDefaults& d = UserDefaults::standard();
    // The last key is no setting's exact name. It is kept because keys are matched by how they
    // begin.
    const QStringList kept{"AcceptedEULA", "LastDocumentURL", "WrenfoldVersion", RecentDocuments::RecentDocumentsKey,
                           "LastDocumentURL Extra"};
    const QStringList removed{"NSWindow Frame ReleaseNotes", "TableColumns ScheduledTransactionsMessageWindow",
                              P::SuppressClearedWarningKey, P::AutoSaveIntervalKey, "TipWindowController Suppress X"};
    for (const QString& key : kept + removed)
        d.setObject(QStringLiteral("x"), key);
    // Registered and not stored. The key is in neither list, so the last check can only get its
    // true from here.
    d.registerDefaults({{P::CheckUpdatesKey, true}});

    P p;
    {
        // The block ends this presenter before the one for the second reset is made.
        ScriptedSheetPresenter presenter(failTest());
        presenter.expectAlert("Reset user settings", Alert::SecondButton);
        p.resetUserDefaults();
        // Nothing pending means the question was really asked, so the untouched keys are due to
        // Cancel.
        EXPECT_EQ(presenter.pendingCount(), 0);
    }
    for (const QString& key : kept + removed)
        EXPECT_TRUE(d.hasStoredValue(key)) << "Cancel resets nothing: " << key.toStdString();

    ScriptedSheetPresenter presenter(failTest());
    presenter.expectAlert("Reset user settings", Alert::FirstButton);
    p.resetUserDefaults();
    for (const QString& key : kept)
        EXPECT_TRUE(d.hasStoredValue(key)) << key.toStdString();
    for (const QString& key : removed)
        EXPECT_FALSE(d.hasStoredValue(key)) << key.toStdString();
    EXPECT_TRUE(d.boolForKey(P::CheckUpdatesKey)) << "registered defaults are effective again";
}
