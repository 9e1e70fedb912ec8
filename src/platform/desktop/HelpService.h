#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include <QTextBrowser>
#include <memory>

class QPushButton;

namespace wf {

class WindowController;

// The program's help: HTML pages of the resources (":/help/<book>/") shown in a text browser, in a window of its
// own controller ("Wrenfold Help"), so that Close and Escape close it as they close any window. Topics are anchors
// (id or name attributes) on any page of the book.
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

    // The page of the book with a heading (h1 to h3) that reads the term, ignoring case, at that heading's id;
    // the book's index when no heading does; empty when the book has no index either.
    QUrl urlForTerm(const QString& term, const QString& book) const;
    // What a window's help button does: shows the program's own book (Info.plist "CFBundleHelpBookName") at the
    // topic of the term; false when the book has no pages.
    bool openHelpTopic(const QString& term);
    // The program's book.
    static QString programBookName();
    // A window's "?" button, named after the window's help action and showing the topic as its tool tip; the
    // window connects it to that action.
    static QPushButton* makeHelpButton(const QString& objectName, const QString& topic, QWidget* parent);

    // The window's browser, or null before help was first shown.
    QTextBrowser* browser() const { return m_browser; }

private:
    bool showUrl(const QUrl& url);

    QString m_root;
    std::unique_ptr<WindowController> m_window;
    QPointer<QTextBrowser> m_browser;
};

} // namespace wf
