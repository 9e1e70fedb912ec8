#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include <QTextBrowser>

namespace wf {

// The program's help: HTML pages of the resources (":/help/<book>/") shown in a text browser window. Topics
// are anchors (id or name attributes) on any page of the book.
class HelpService {
public:
    explicit HelpService(QString root = QStringLiteral(":/help"));
    ~HelpService();
    static HelpService& shared();

    // The page of the book holding the anchor (with the anchor as fragment); the book's index without one
    // or when no page has it; empty when the book has no index either.
    QUrl urlForAnchor(const QString& anchor, const QString& book) const;
    // Shows the help window at the anchor; false when the book has no pages.
    bool openHelpAnchor(const QString& anchor, const QString& book);
    bool showHelp(const QString& book) { return openHelpAnchor({}, book); }

    // The window's browser, or null before help was first shown.
    QTextBrowser* browser() const { return m_browser; }

private:
    QString m_root;
    QPointer<QTextBrowser> m_browser;
};

} // namespace wf
