/*
 * Finds help pages by searching their HTML and shows them in one window made when first needed.
 * urlForAnchor looks for an id or name attribute and urlForTerm for the words of a heading; both
 * fall back to the book's index, or to an empty URL without one. showUrl takes the result of
 * either: it turns down an empty URL, builds the window if necessary, then loads the page and
 * scrolls to the anchor.
 */
#include "platform/desktop/HelpService.h"

#include "platform/core/Error.h"
#include "platform/core/PropertyList.h"
#include "platform/desktop/WindowController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace wf {

namespace {
class HelpWindowController : public WindowController {
public:
    HelpWindowController() { setExcludedFromWindowsMenu(true); }
    // Null until makeWindow has run.
    QTextBrowser* browser() const { return m_browser; }

protected:
    QWidget* makeWindow() override {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("HelpWindow"));
        window->setWindowTitle(QCoreApplication::translate("HelpService", "Wrenfold Help"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_browser = new QTextBrowser(window);
        m_browser->setObjectName(QStringLiteral("HelpViewer"));
        m_browser->setOpenExternalLinks(true);
        layout->addWidget(m_browser);
        // Focus given to the window goes on to the browser, so the keys scroll the page.
        window->setFocusProxy(m_browser);
        window->resize(640, 560);
        return window;
    }

private:
    QTextBrowser* m_browser = nullptr;
};
} // namespace

HelpService::HelpService(QString root) : m_root(std::move(root)) {}

HelpService::~HelpService() = default;

HelpService& HelpService::shared() {
    // Lives as long as the program: its window must not outlive the application object in a destructor.
    static HelpService* service = new HelpService;
    return *service;
}

namespace {
// ":/help/index.html" becomes "qrc:/help/index.html"; a path without the colon becomes a file URL,
// so the root may also be a folder on disk.
QUrl resourceUrl(const QString& path) {
    // Resource paths ":/x" become "qrc:/x", which the text browser resolves relative links against.
    return path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
}
} // namespace

QUrl HelpService::urlForAnchor(const QString& anchor, const QString& book) const {
    const QDir folder(m_root + QLatin1Char('/') + book);
    const QString index = folder.filePath(QStringLiteral("index.html"));
    if (!anchor.isEmpty()) {
        // The anchor is escaped so that a dot in it matches only a dot. The word boundary keeps an
        // attribute such as grid="x" from being taken for an id. The value must stand in double
        // quotes and match in case.
        const QRegularExpression target(
            QStringLiteral("\\b(?:id|name)\\s*=\\s*\"%1\"").arg(QRegularExpression::escape(anchor)));
        // Pages are read in order of name, so when two hold the same anchor the first by name is
        // taken.
        for (const QString& name : folder.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
            QFile page(folder.filePath(name));
            if (page.open(QIODevice::ReadOnly) && QString::fromUtf8(page.readAll()).contains(target)) {
                QUrl url = resourceUrl(folder.filePath(name));
                url.setFragment(anchor);
                return url;
            }
        }
    }
    return QFile::exists(index) ? resourceUrl(index) : QUrl();
}

QUrl HelpService::urlForTerm(const QString& term, const QString& book) const {
    const QDir folder(m_root + QLatin1Char('/') + book);
    // Captures the level, the id and the content of a heading. The closing tag must repeat the
    // level, the content ends at the first such tag, and it may run over several lines. Headings
    // without an id are not found.
    static const QRegularExpression heading(
        QStringLiteral("<h([1-3])\\b[^>]*\\bid\\s*=\\s*\"([^\"]+)\"[^>]*>(.*?)</h\\1>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // Trims the term and folds runs of white space into one space. Headings get the same treatment
    // below, so a line break inside one does not prevent a match.
    const QString wanted = term.simplified();
    if (!wanted.isEmpty())
        for (const QString& name : folder.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
            QFile page(folder.filePath(name));
            if (!page.open(QIODevice::ReadOnly))
                continue;
            const QString html = QString::fromUtf8(page.readAll());
            for (auto found = heading.globalMatch(html); found.hasNext();) {
                const QRegularExpressionMatch match = found.next();
                QString text = match.captured(3);
                // Markup goes before the comparison: <h2 id="grid">Snap &amp; <em>Grid</em></h2>
                // reads "Snap & Grid", which the term "snap & grid" matches, and the URL gets the
                // fragment "grid".
                text.remove(tag);
                text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
                if (text.simplified().compare(wanted, Qt::CaseInsensitive) == 0) {
                    QUrl url = resourceUrl(folder.filePath(name));
                    url.setFragment(match.captured(2));
                    return url;
                }
            }
        }
    // An empty anchor skips the search of the pages and goes straight to the index.
    return urlForAnchor({}, book);
}

QString HelpService::programBookName() {
    Error error;
    const QString name =
        PropertyList::readFile(QStringLiteral(":/Info.plist"), &error).toMap().value("CFBundleHelpBookName").toString();
    // A list that cannot be read gives an empty name too, and so ends at the same default.
    return name.isEmpty() ? QStringLiteral("Wrenfold") : name;
}

QPushButton* HelpService::makeHelpButton(const QString& objectName, const QString& topic, QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("?"), parent);
    button->setObjectName(objectName);
    button->setToolTip(topic);
    return button;
}

bool HelpService::openHelpTopic(const QString& term) {
    const QString book = programBookName();
    return showUrl(urlForTerm(term, book));
}

bool HelpService::openHelpAnchor(const QString& anchor, const QString& book) {
    return showUrl(urlForAnchor(anchor, book));
}

bool HelpService::showUrl(const QUrl& url) {
    if (url.isEmpty())
        return false;
    if (!m_window || !m_window->isWindowLoaded()) {
        auto controller = std::make_unique<HelpWindowController>();
        // Must come before browser(), which has nothing to return until the window has been made.
        QWidget* window = controller->window();
        m_browser = controller->browser();
        // Only the ownership moves; the window and browser pointers taken above still refer to the
        // same objects.
        m_window = std::move(controller);
        // On the screen of the window it was asked from, in the middle.
        QWidget* front = QApplication::activeWindow();
        QScreen* screen = front ? front->screen() : QGuiApplication::primaryScreen();
        // On a free area of 1920 by 1080 at the origin, the window of 640 by 560 goes to (959,
        // 539) minus (319, 279), which is (640, 260).
        if (screen)
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
    // Reached for a new and an existing window alike, so a later request changes the page and
    // leaves the window where the user put it.
    m_browser->setSource(url);
    if (!url.fragment().isEmpty())
        m_browser->scrollToAnchor(url.fragment());
    m_window->showWindow();
    m_browser->setFocus(Qt::ActiveWindowFocusReason);
    return true;
}

} // namespace wf
