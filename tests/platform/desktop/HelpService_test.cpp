/*
 * Checks how a help request is turned into a page address, by anchor or by the words of a heading,
 * and opened in a browser. Small books written to a temporary folder show the matching rules: a
 * hit gives the page with the anchor as fragment, a miss gives the book's index, and an unknown
 * book gives an empty address. The last two tests ask the program's own book for the topics the
 * program uses.
 */
#include "platform/desktop/HelpService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace wf;

namespace {
// A failed ASSERT returns from this helper only; the calling test goes on.
void writePage(const QString& path, const QByteArray& html) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html);
}
} // namespace

TEST(HelpService, FindsTheAnchorsPageElseTheIndex) {
    QTemporaryDir root;
    QDir().mkpath(root.filePath("Book"));
    writePage(root.filePath("Book/index.html"), "<html><body><h1>Contents</h1></body></html>");
    // The anchor is an id on a page other than the index, so it can be found only by looking
    // inside the book's pages.
    writePage(root.filePath("Book/backups.html"), "<html><body><h1 id=\"dotMacSignUp\">Backups</h1></body></html>");
    HelpService help(root.path());

    const QUrl topic = help.urlForAnchor("dotMacSignUp", "Book");
    EXPECT_EQ(topic.fileName(), "backups.html");
    EXPECT_EQ(topic.fragment(), "dotMacSignUp");
    EXPECT_EQ(help.urlForAnchor("nowhere", "Book").fileName(), "index.html");
    EXPECT_EQ(help.urlForAnchor({}, "Book").fileName(), "index.html");
    EXPECT_TRUE(help.urlForAnchor("dotMacSignUp", "Missing").isEmpty());
    EXPECT_FALSE(help.openHelpAnchor("dotMacSignUp", "Missing"));

    ASSERT_TRUE(help.openHelpAnchor("dotMacSignUp", "Book"));
    ASSERT_NE(help.browser(), nullptr);
    EXPECT_TRUE(help.browser()->isVisible());
    EXPECT_TRUE(help.browser()->toPlainText().contains("Backups"));
}

TEST(HelpService, FindsTheHeadingThatReadsATermElseTheIndex) {
    QTemporaryDir root;
    QDir().mkpath(root.filePath("Book"));
    writePage(root.filePath("Book/index.html"), "<html><body><h1>Contents</h1></body></html>");
    // The second heading spans two lines and has markup within it, and a class before its id, so a
    // match has to read past all three.
    writePage(root.filePath("Book/cheques.html"),
              "<html><body><h1 id=\"top\">Cheques</h1>\n<h2 class=\"x\" id=\"printing\">Printing\n  <i>cheques</i></h2>"
              "<h2>Untitled heading</h2></body></html>");
    HelpService help(root.path());
    // Case and line breaks aside, the heading's words; markup inside it is not part of them.
    const QUrl topic = help.urlForTerm("printing cheques", "Book");
    EXPECT_EQ(topic.fileName(), "cheques.html");
    EXPECT_EQ(topic.fragment(), "printing");
    // "Printing" is only part of a heading, "Untitled heading" has no id to point to, and the
    // empty term names nothing, so all three fall back to the index.
    for (const char* other : {"Printing", "Untitled heading", ""})
        EXPECT_EQ(help.urlForTerm(other, "Book").fileName(), "index.html") << other;
    EXPECT_TRUE(help.urlForTerm("Cheques", "Missing").isEmpty());
}

// Every topic a window's help button names has its heading in the program's book.
TEST(HelpService, TheProgramsBookHasTheTopicsItsWindowsAskFor) {
    HelpService help;
    EXPECT_EQ(HelpService::programBookName(), "Wrenfold");
    for (const char* term : {"Creating a new document", "Fixing validation errors when saving", "Printing cheques",
                             "Importing financial data", "Exporting financial data"}) {
        SCOPED_TRACE(term);
        const QUrl url = help.urlForTerm(term, HelpService::programBookName());
        // Landing on the index is the sign of a miss, so a heading that is reworded in the book
        // fails here.
        EXPECT_NE(url.fileName(), "index.html");
        EXPECT_FALSE(url.fragment().isEmpty());
    }
}

TEST(HelpService, TheProgramsBookHasItsTopics) {
    HelpService help;
    for (const char* anchor : {"dotMacSignUp", "support", "scheduledTransactions"}) {
        SCOPED_TRACE(anchor);
        const QUrl url = help.urlForAnchor(anchor, "Wrenfold");
        // Without a root path the book comes from the resources built into the program.
        EXPECT_EQ(url.scheme(), "qrc");
        EXPECT_EQ(url.fragment(), anchor);
    }
}
