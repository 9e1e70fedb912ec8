/*
 * Checks where windows open, first as plain arithmetic and then with real panels.
 * WindowPlacement::frameFor gets a list of screens, a size, an owner and perhaps a saved frame, so
 * its cases need no real display layout. The second test opens an alert, a sheet, a print panel
 * and a save panel over a window and compares the frames they really get. In both, the result must
 * lie wholly on one screen, which takes precedence over being centred.
 */
#include "platform/core/Alert.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/desktop/WindowPlacement.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace wf;

namespace {
// Comparing rectangles as text makes a failure print readable numbers.
std::string text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}
} // namespace

TEST(WindowPlacement, WindowsOpenWholeOnTheirOwnersScreenCentredOnTheOwner) {
    const QRect wide(0, 0, 1440, 900), small(0, 0, 1024, 768);
    const QRect beside(1440, 0, 1920, 1080);
    const QRect underBar(0, 30, 1024, 738); // a desktop panel takes the top 30 pixels
    // Centring example: an owner at 200,100 of 800x600 has its middle at 600,400, so a 400x300
    // window goes to 400,250. With the owner at the right edge, 1220 - 300 = 920 would run off a
    // 1440 wide screen, so a 600 wide window is pulled back to 1440 - 600 = 840.
    const struct {
        const char* name;
        QList<QRect> screens;
        // An empty rectangle means no owner. The first screen in the list then counts as the
        // primary one, giving 720 - 200 = 520 across and 450 - 150 = 300 down.
        QRect owner;
        // A size larger than the screen is cut down to it: 1200x900 on the 1024x768 screen fills
        // that screen exactly.
        QSize size;
        // A saved frame wins over centring but is still moved onto a screen: 400x250 saved at
        // 1100,600 comes back at 1024 - 400 = 624 and 768 - 250 = 518. One that touches no screen
        // goes to the owner's: 5000,5000 becomes 3360 - 400 = 2960 and 1080 - 300 = 780.
        std::optional<QRect> frame;
        QRect expected;
    } cases[] = {
        {"centred on its owner", {wide}, QRect(200, 100, 800, 600), {400, 300}, {}, QRect(400, 250, 400, 300)},
        {"owner at the right edge: pulled back onto the screen",
         {wide},
         QRect(1000, 100, 440, 400),
         {600, 300},
         {},
         QRect(840, 150, 600, 300)},
        {"owner at the bottom edge of the smaller screen",
         {small},
         QRect(100, 500, 600, 268),
         {500, 400},
         {},
         QRect(150, 368, 500, 400)},
        {"owner partly off the top-left corner",
         {wide},
         QRect(-50, -20, 300, 200),
         {400, 300},
         {},
         QRect(0, 0, 400, 300)},
        {"owner under a desktop panel: kept below it",
         {underBar},
         QRect(0, 30, 600, 300),
         {500, 400},
         {},
         QRect(50, 30, 500, 400)},
        {"larger than its owner: still centred on it",
         {wide},
         QRect(600, 300, 200, 150),
         {800, 500},
         {},
         QRect(300, 125, 800, 500)},
        {"bigger than the screen: shrunk to it", {small}, QRect(0, 0, 1024, 768), {1200, 900}, {}, small},
        {"no owner: centred on the primary screen", {wide, beside}, {}, {400, 300}, {}, QRect(520, 300, 400, 300)},
        {"owner on the second screen: centred there",
         {wide, beside},
         QRect(1600, 100, 1200, 800),
         {400, 300},
         {},
         QRect(2000, 350, 400, 300)},
        {"a saved frame on the screen is kept",
         {wide},
         QRect(200, 100, 800, 600),
         {500, 400},
         QRect(50, 60, 500, 400),
         QRect(50, 60, 500, 400)},
        {"a frame saved on the wider screen comes back whole on the smaller",
         {small},
         QRect(0, 0, 800, 600),
         {400, 250},
         QRect(1100, 600, 400, 250),
         QRect(624, 518, 400, 250)},
        {"a frame saved at the wider screen's size shrinks to the smaller", {small}, {}, {1440, 900}, wide, small},
        {"a saved frame on the second screen stays there",
         {wide, beside},
         QRect(200, 100, 800, 600),
         {500, 400},
         QRect(1500, 100, 500, 400),
         QRect(1500, 100, 500, 400)},
        {"a saved frame off every screen goes onto the owner's",
         {wide, beside},
         QRect(1600, 100, 1200, 800),
         {400, 300},
         QRect(5000, 5000, 400, 300),
         QRect(2960, 780, 400, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = WindowPlacement::frameFor(c.screens, {c.size, c.owner, c.frame});
        EXPECT_EQ(text(frame), text(c.expected));
        // Each screen is asked on its own, so a frame lying across two neighbouring screens does
        // not pass.
        bool onAScreen = false;
        for (const QRect& screen : c.screens)
            onAScreen = onAScreen || screen.contains(frame);
        EXPECT_TRUE(onAScreen) << "wholly on one screen";
    }
}

// The toolkit's own panels, opened through the presenter as every sheet, alert, print and file panel is, open
// centred on their window and whole on the screen, also with the window in the screen's corner.
TEST(WindowPlacement, ThePresentersPanelsOpenCentredOnTheirWindowAndWholeOnTheScreen) {
    // The available geometry leaves out the space taken by desktop bars.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QtSheetPresenter presenter;
    QPrinter printer;
    const struct {
        const char* name;
        std::function<void(QWidget*)> open;
    } panels[] = {
        {"alert", [&](QWidget* w) { presenter.beginAlert(Alert{.title = "Delete?"}, w, [](auto) {}); }},
        {"sheet",
         [&](QWidget* w) {
             auto* sheet = new QDialog;
             // Nothing here keeps the sheet, so it deletes itself when it is dismissed.
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             sheet->resize(320, 180);
             presenter.beginSheet(sheet, w, [](auto) {});
         }},
        {"print panel", [&](QWidget* w) { presenter.beginPrintPanel(&printer, w, [](bool) {}); }},
        {"save panel", [&](QWidget* w) { presenter.runSavePanel({.title = "Export"}, w); }},
    };
    const struct {
        const char* name;
        QRect frame;
        // False for the corner window: a panel centred there would leave the screen, so only lying
        // wholly on the screen is asked for.
        bool centred;
    } windows[] = {
        {"window in the middle", QRect(screen.center() - QPoint(260, 200), QSize(520, 400)), true},
        {"window in the bottom-right corner", QRect(screen.bottomRight() - QPoint(200, 120), QSize(200, 120)), false},
    };
    for (const auto& where : windows) {
        for (const auto& panel : panels) {
            SCOPED_TRACE(std::string(where.name) + ", " + panel.name);
            QWidget window;
            window.setGeometry(where.frame);
            window.show();
            // Read and dismissed from the event loop, which a file panel runs inside its own call.
            std::optional<QRect> opened;
            // Fires on every turn of whichever event loop is running, including the one inside
            // runSavePanel, which would otherwise wait for a user.
            QTimer look;
            look.setInterval(0);
            QObject::connect(&look, &QTimer::timeout, [&] {
                // Dialogs with a parent are still top-level widgets, so all four kinds are found
                // here. Once a frame has been recorded no further dialog is touched.
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible() && !opened) {
                        // Read before the dialog is dismissed, and with the window frame included,
                        // so a title bar off the screen would count.
                        opened = dialog->frameGeometry();
                        dialog->reject();
                    }
            });
            look.start();
            panel.open(&window);
            // For the save panel this already holds, as its call returns only after the dialog is
            // dismissed; the others may still have to appear.
            ASSERT_TRUE(runEventLoopUntil([&] { return opened.has_value(); }));
            look.stop();
            EXPECT_TRUE(screen.contains(*opened));
            if (where.centred) {
                const QPoint off = opened->center() - window.frameGeometry().center();
                // Centres are whole pixels, so halving odd sizes can put each axis one pixel off.
                EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
            }
            test::runTurns(2); // the completion
        }
    }
}
