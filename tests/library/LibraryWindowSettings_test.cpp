/*
 * Checks how the library window's settings are stored and read back, and the arithmetic that lays
 * the window out. The settings tests write through LibraryWindowSettings and then look directly
 * into the two places a value can live: the document's own defaults and the application-wide
 * UserDefaults. The layout tests need no document or window; they pass plain numbers and
 * rectangles to functions and compare the results. Since UserDefaults is shared by the whole
 * process, the tests remove the keys they leave there.
 */
#include "document/AccountingDocument.h"
#include "library/LibraryWindowLayout.h"
#include "library/LibraryWindowSettings.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"

#include <gtest/gtest.h>

using namespace wf;
namespace Layout = LibraryWindowLayout;

namespace {

using Key = LibraryWindowSettings::Key;
// In UserDefaults a key is this domain, a space and the setting's name, as in Domain + "
// WindowFrame"; in the document the domain and the key are passed separately.
const QString Domain = LibraryWindowSettings::Domain;

TEST(LibraryWindowSettings, ANewDocumentKeepsTheWindowSettingsItselfUnlessItSaysNo) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    AccountingLibrary* library = document->accountingLibrary();
    UndoManager* undo = document->managedObjectContext()->undoManager();
    // Lets the changes from making the document settle first, so that the undo state read next is
    // a fair baseline for the comparison below.
    document->managedObjectContext()->processPendingChanges();
    const bool couldUndo = undo && undo->canUndo();
    LibraryWindowSettings settings(library);
    EXPECT_TRUE(settings.savesLocally());
    settings.setValue(QStringLiteral("10 20 900 600"), Key::windowFrame);
    settings.setValue(250, Key::browserWidth);
    settings.setValue(QStringLiteral("NO"), Key::browserShown);
    // While saving locally, the frame must be found in the document and must be absent from the
    // application-wide defaults.
    EXPECT_EQ(ManagedObjectUserDefaults::userDefaultsValueForKey(library, Key::windowFrame, Domain).toString(),
              "10 20 900 600");
    EXPECT_FALSE(UserDefaults::standard().objectForKey(Domain + " WindowFrame").isValid());
    EXPECT_EQ(settings.windowFrame(), QRect(10, 20, 900, 600));
    EXPECT_EQ(settings.browserWidth(), 250.0);
    EXPECT_FALSE(settings.browserShown());
    // Resizing is no edit of the books: nothing to undo.
    if (undo)
        EXPECT_EQ(undo->canUndo(), couldUndo);

    // With local saving off, the next frame goes to the application-wide defaults, and the copy
    // written to the document earlier must be gone, so the two can't disagree.
    settings.setSavesLocally(false);
    EXPECT_FALSE(settings.savesLocally());
    settings.setValue(QStringLiteral("0 0 800 500"), Key::windowFrame);
    EXPECT_EQ(UserDefaults::standard().objectForKey(Domain + " WindowFrame").toString(), "0 0 800 500");
    EXPECT_FALSE(ManagedObjectUserDefaults::userDefaultsValueForKey(library, Key::windowFrame, Domain).isValid());
    settings.setSavesLocally(true);
    EXPECT_TRUE(settings.savesLocally());
    // Cleans up the shared store, or the frame would still be there for whatever runs next in this
    // process.
    UserDefaults::standard().removeObject(Domain + " WindowFrame");
}

TEST(LibraryWindowSettings, StoredValuesThatDoNotReadGiveTheDefaults) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    LibraryWindowSettings settings(document->accountingLibrary());
    const QList<FourCharCode> defaultGroups = LibraryWindowSettings::defaultAccountGroups();
    EXPECT_EQ(defaultGroups.size(), 11);

    struct Case {
        QString key;
        QVariant stored;
    };
    // A frame needs four numbers and a usable size: the first has three, the second has no numbers
    // and the third has a width of −5. The lists fail either as a whole or through an element that
    // can't be read.
    const Case junk[] = {
        {Key::windowFrame, QStringLiteral("10 20 900")},
        {Key::windowFrame, QStringLiteral("a b c d")},
        {Key::windowFrame, QStringLiteral("0 0 -5 400")},
        {Key::browserWidth, QStringLiteral("wide")},
        {Key::accountGroups, QStringLiteral("Bank")},
        {Key::accountGroups, QVariantList{QStringLiteral("x")}},
        {Key::browserItems, 7},
        {Key::browserItems, QVariantList{QVariantMap{{"a", 1}}}},
    };
    for (const Case& c : junk) {
        // All four getters are checked for each bad value: the one it belongs to must fall back,
        // and the others must be unaffected. For frame and width the fallback is no value; for the
        // two lists it is the default list.
        settings.setValue(c.stored, c.key);
        EXPECT_FALSE(settings.windowFrame().has_value()) << c.key.toStdString();
        EXPECT_FALSE(settings.browserWidth().has_value()) << c.key.toStdString();
        EXPECT_EQ(settings.accountGroups(), defaultGroups) << c.key.toStdString();
        EXPECT_EQ(settings.browserItems(), LibraryWindowSettings::defaultBrowserItems()) << c.key.toStdString();
        // An invalid QVariant clears the key, so the next case starts without this one's junk.
        settings.setValue(QVariant(), c.key);
    }
    // Codes kept in the document come back as text and still compare by value.
    settings.setValue(QVariantList{QString::number(AccountType::Bank), qint64(AccountType::Cash)}, Key::accountGroups);
    EXPECT_EQ(settings.accountGroups(), (QList<FourCharCode>{AccountType::Bank, AccountType::Cash}));
    settings.setValue(QStringLiteral("350"), Key::browserWidth);
    EXPECT_EQ(settings.browserWidth(), 350.0);

    // Sizes from 8 to 72 are accepted with both ends included, so 7 and 73 give no value instead
    // of being clamped. Numeric text such as "12" counts as a number.
    for (auto [stored, expected] :
         std::initializer_list<std::pair<QVariant, std::optional<double>>>{{7, std::nullopt},
                                                                           {73, std::nullopt},
                                                                           {8, 8.0},
                                                                           {72, 72.0},
                                                                           {QStringLiteral("12"), 12.0},
                                                                           {QStringLiteral("big"), std::nullopt}}) {
        // Written straight to the application-wide defaults: the font size is read from there even
        // though these settings save in the document.
        UserDefaults::standard().setObject(stored, Domain + " BrowserFontSize");
        EXPECT_EQ(settings.browserFontSize(), expected) << stored.toString().toStdString();
    }
    UserDefaults::standard().removeObject(Domain + " BrowserFontSize");

    settings.setTypeGroupExpanded(AccountType::Bank, true);
    // The key ends in the account type's code in decimal, so each type group has an expansion
    // entry of its own.
    EXPECT_EQ(settings.value("BrowserItemExpanded 1113681515").toString(), "YES");
    EXPECT_TRUE(settings.isTypeGroupExpanded(AccountType::Bank));
    settings.setTypeGroupExpanded(AccountType::Bank, false);
    // Collapsing removes the entry instead of storing "NO"; a missing entry means collapsed.
    EXPECT_FALSE(settings.value("BrowserItemExpanded 1113681515").isValid());
}

TEST(LibraryWindowLayout, RestoreArithmetic) {
    struct Case {
        double window;
        std::optional<double> stored;
        double browser, content;
    };
    // In each row the content is the window less the browser less 2. For the first, 900 − 350 − 2
    // = 548 is too narrow, so the browser falls back to 200 and the content gets 900 − 200 − 2 =
    // 698. Without a stored width the browser also gets 200.
    const Case cases[] = {
        {900, 350, 200, 698}, // 548 < 600: back to 200
        {1200, 350, 350, 848},
        {900, std::nullopt, 200, 698},
        {700, std::nullopt, 200, 498}, // already 200: stays below 600
    };
    for (const Case& c : cases) {
        const Layout::Widths widths = Layout::restoredWidths(c.window, c.stored, 1);
        EXPECT_EQ(widths.browser, c.browser) << c.window;
        EXPECT_EQ(widths.content, c.content) << c.window;
    }
}

TEST(LibraryWindowLayout, DividerLimits) {
    // A divider 1 wide is hard to hit, so its area grows by 2 on each side: x from 200 to 198,
    // width from 1 to 5. One that is 6 wide keeps its rectangle, and passing true gives a null
    // one.
    EXPECT_EQ(Layout::effectiveDividerRect(QRectF(200, 0, 1, 500), false), QRectF(198, 0, 5, 500));
    EXPECT_EQ(Layout::effectiveDividerRect(QRectF(200, 0, 6, 500), false), QRectF(200, 0, 6, 500));
    EXPECT_TRUE(Layout::effectiveDividerRect(QRectF(200, 0, 1, 500), true).isNull());
    EXPECT_EQ(Layout::constrainMaxCoordinate(500, 1000), 400);
    EXPECT_EQ(Layout::constrainMaxCoordinate(300, 1000), 300);
    EXPECT_EQ(Layout::constrainSplitPosition(100, 150, 1000), 150);
    EXPECT_EQ(Layout::constrainSplitPosition(700, 150, 1000), 600);
    EXPECT_EQ(Layout::constrainSplitPosition(300, 150, 1000), 300);
    EXPECT_EQ(Layout::constrainSplitPosition(100, 150, 500), 150); // the lower bound wins
    // The change from old to new size is added to the content: 1000 − 900 and 700 − 600 turn 600 ×
    // 560 into 700 × 660. The next two would leave a width of 200 and a height of 160, and both
    // are refused.
    EXPECT_EQ(Layout::resizedContentSize(QSizeF(1000, 700), QSizeF(900, 600), QSizeF(600, 560)), QSizeF(700, 660));
    EXPECT_FALSE(Layout::resizedContentSize(QSizeF(500, 700), QSizeF(900, 600), QSizeF(600, 560)).has_value());
    EXPECT_FALSE(Layout::resizedContentSize(QSizeF(900, 200), QSizeF(900, 600), QSizeF(600, 560)).has_value());
    const QList<QRect> screens{QRect(0, 0, 1400, 900), QRect(1400, 0, 1200, 900)};
    EXPECT_EQ(Layout::frameOnScreens(QRect(1500, 10, 800, 600), screens), QRect(1500, 10, 800, 600));
    // A frame on no screen is centred on the first one: (1400 − 800) / 2 = 300 and (900 − 600) / 2
    // = 150. One too large for it is also cut down to the screen's size.
    EXPECT_EQ(Layout::frameOnScreens(QRect(5000, 4000, 800, 600), screens), QRect(300, 150, 800, 600));
    EXPECT_EQ(Layout::frameOnScreens(QRect(-5000, 0, 3000, 2000), screens).size(), QSize(1400, 900));
}

} // namespace
