#include "platform/desktop/HelpService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace wf;

namespace {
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

TEST(HelpService, TheProgramsBookHasItsTopics) {
    HelpService help;
    for (const char* anchor : {"dotMacSignUp", "support", "scheduledTransactions"}) {
        SCOPED_TRACE(anchor);
        const QUrl url = help.urlForAnchor(anchor, "Wrenfold");
        EXPECT_EQ(url.scheme(), "qrc");
        EXPECT_EQ(url.fragment(), anchor);
    }
}
