/*
 * Builds the about box, release notes, tip and license windows, and prints the text of the notes
 * and the license. Each makeWindow creates the widgets and keeps pointers to those that are filled
 * in later, by windowDidLoad or, for the tip, by its setters. Those pointers are null until the
 * window has been made, which is why methods using them call window() first. Printing works
 * through one shared PrintInfo, while the tip's suppression and the license's acceptance live in
 * the user defaults.
 */
#include "app/InfoWindows.h"

#include "app/BundleInfo.h"
#include "platform/core/CommandNames.h"
#include "platform/core/Error.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace wf {

namespace {
// Windows without minimize or zoom buttons.
QWidget* plainWindow(const QString& name, const QString& title) {
    // Naming the hints explicitly replaces the default set of title bar buttons, which leaves only
    // the close button. The null parent makes it a top-level window.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName(name);
    window->setWindowTitle(title);
    return window;
}

QString readText(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty string, so callers cannot tell it from an
    // empty file.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

// --- About box ---

QWidget* AboutBoxController::makeWindow() {
    QWidget* window = plainWindow(QStringLiteral("AboutBoxController"), tr("About Wrenfold"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(40, 28, 40, 28);
    auto* name = new QLabel(QStringLiteral("Wrenfold"));
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 2.2);
    font.setBold(true);
    name->setFont(font);
    name->setAlignment(Qt::AlignCenter);
    m_version = new QLabel(tr("Version %1"));
    m_version->setObjectName(QStringLiteral("versionOutlet"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setTextFormat(Qt::PlainText);
    m_copyright = new QLabel;
    m_copyright->setObjectName(QStringLiteral("copyrightText"));
    m_copyright->setAlignment(Qt::AlignCenter);
    // Plain text keeps Qt from guessing at rich text, so characters such as angle brackets appear
    // as written.
    m_copyright->setTextFormat(Qt::PlainText);
    m_copyright->setWordWrap(true);
    auto* about = new QLabel(tr("Double-entry bookkeeping for your own books."));
    about->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    layout->addWidget(m_version);
    layout->addSpacing(12);
    layout->addWidget(about);
    layout->addWidget(m_copyright);
    return window;
}

void AboutBoxController::windowDidLoad() {
    setupVersionOutlet();
    setExcludedFromWindowsMenu(true);
}

void AboutBoxController::setupVersionOutlet() {
    window();
    // The label's own text is the format: with version 2.5, "Version %1" becomes "Version 2.5".
    // The placeholder is used up by this, so a repeated call leaves the shown version as it is.
    m_version->setText(m_version->text().arg(BundleInfo::shortVersionString()));
    m_copyright->setText(BundleInfo::copyright());
}

// --- Release notes ---

PrintInfo& applicationPrintInfo() {
    static PrintInfo info;
    return info;
}

void printTextView(const QTextBrowser* text, const PrintInfo& info, QWidget* window,
                   PrintOperation::Completion completion) {
    const QMarginsF margins = info.margins();
    // Paper of 595 by 842 with margins of 72 on each side leaves an area of 451 by 698.
    const QSizeF area(info.paperSize().width() - margins.left() - margins.right(),
                      info.paperSize().height() - margins.top() - margins.bottom());
    // A copy laid out as pages, so the window's own view keeps its layout.
    std::shared_ptr<QTextDocument> pages(text->document()->clone());
    // Setting the page size makes the copy wrap its lines at the area's width and break into pages
    // of the area's height; the page count below depends on it.
    pages->setPageSize(area);
    const int count = std::max(1, pages->pageCount());
    // The page painter shares ownership of the copied document, so the copy lives as long as the
    // painter does and not just until this function returns.
    auto operation = std::make_shared<PrintOperation>(
        count,
        [pages, area, margins](QPainter& painter, int page) {
            // Pages count from 1, and each is a strip of one tall document. With an area 698 high,
            // page 3 shows 1396 to 2094; a top margin of 72 then gives a vertical shift of 72 -
            // 1396 = -1324, which puts the strip's top at the margin.
            const QRectF shown(0, (page - 1) * area.height(), area.width(), area.height());
            // Saving and restoring the painter keeps one page's shift from adding to the next
            // one's.
            painter.save();
            painter.translate(margins.left(), margins.top() - shown.top());
            pages->drawContents(&painter, shown);
            painter.restore();
        },
        info);
    operation->run(window, std::move(completion));
}

ReleaseNotesController::ReleaseNotesController(QObject* parent) : WindowController(parent) {
    setFrameAutosaveName(QStringLiteral("ReleaseNotes"));
    registerAction(cmd::PrintDocument, [this](const ActionSender&) { printDocument(); });
}

void ReleaseNotesController::printDocument(PrintOperation::Completion completion) {
    PrintInfo& info = applicationPrintInfo();
    info.setHorizontalPagination(PrintInfo::FitPagination);
    info.setVerticallyCentered(false);
    // The window is fetched in a statement of its own because C++ leaves the order of evaluating
    // arguments open: textView() inside the call below could otherwise be read while it is still
    // null.
    QWidget* sheetWindow = window();
    printTextView(textView(), info, sheetWindow, std::move(completion));
}

QWidget* ReleaseNotesController::makeWindow() {
    QWidget* window = plainWindow(QStringLiteral("ReleaseNotesController"), tr("Release Notes"));
    // Unlike the other windows here, this one gets its minimize and maximize buttons back.
    window->setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    auto* layout = new QVBoxLayout(window);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Release:")));
    m_popUp = new QComboBox;
    m_popUp->setObjectName(QStringLiteral("versionPopUp"));
    m_popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_popUp);
    row->addStretch();
    layout->addLayout(row);
    m_text = new QTextBrowser;
    m_text->setObjectName(QStringLiteral("textView"));
    m_text->setOpenExternalLinks(true);
    layout->addWidget(m_text);
    // The activated signal comes only from the user's choice, not from setCurrentIndex, so
    // windowDidLoad has to call showReleaseNotes itself for the first release.
    connect(m_popUp, &QComboBox::activated, this, [this] { showReleaseNotes(); });
    window->resize(560, 460);
    return window;
}

void ReleaseNotesController::windowDidLoad() {
    buildVersionPopUpWithContentsOfFile(QStringLiteral(":/ReleaseNotesController.plist"));
    // The first entry is shown at the start. With no entries the index is -1, the current data is
    // invalid and the text stays blank.
    m_popUp->setCurrentIndex(m_popUp->count() > 0 ? 0 : -1);
    showReleaseNotes();
    m_text->setFocus();
}

void ReleaseNotesController::buildVersionPopUpWithContentsOfFile(const QString& path) {
    window();
    m_popUp->clear();
    Error error;
    const QVariantList releases = PropertyList::readFile(path, &error).toList();
    for (const QVariant& release : releases) {
        const QVariantMap entry = release.toMap();
        const QString title = entry.value(QStringLiteral("title")).toString();
        if (title.isEmpty())
            continue;
        const QString page =
            QStringLiteral(":/release-notes/%1.html").arg(entry.value(QStringLiteral("rtfFile")).toString());
        // The page's path travels as the item's data, where showReleaseNotes reads it back; an
        // empty path marks a missing page.
        m_popUp->addItem(title, QFile::exists(page) ? page : QString());
    }
    m_popUp->adjustSize();
}

void ReleaseNotesController::showReleaseNotes() {
    window();
    const QString page = m_popUp->currentData().toString();
    m_text->setHtml(page.isEmpty() ? QString() : readText(page));
    m_text->moveCursor(QTextCursor::Start);
}

// --- Tip ---

TipWindowController& TipWindowController::shared() {
    // Never deleted, so no static destructor touches the window after the application object is
    // gone.
    static TipWindowController* tip = new TipWindowController; // one for the run
    return *tip;
}

TipWindowController::TipWindowController() {
    // The checkbox is evaluated as the window closes, so the OK button and the title bar's close
    // button have the same effect.
    connect(this, &WindowController::windowWillClose, this, [this] { windowClosing(); });
}

QWidget* TipWindowController::makeWindow() {
    QWidget* window = plainWindow(QStringLiteral("TipWindowController"), tr("Tip"));
    // A tip only tells, often while the user types: it never takes the keys (its box and close button answer the
    // mouse).
    window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    // Lets eventFilter see when this window is activated, so that it can give the focus back.
    window->installEventFilter(this);
    auto* layout = new QVBoxLayout(window);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("titleOutlet"));
    QFont font = m_title->font();
    font.setBold(true);
    m_title->setFont(font);
    m_title->setTextFormat(Qt::PlainText);
    m_description = new QLabel;
    m_description->setObjectName(QStringLiteral("descriptionOutlet"));
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    m_suppression = new QCheckBox(tr("Do not show this tip again"));
    m_suppression->setObjectName(QStringLiteral("suppressionButton"));
    auto* ok = new QPushButton(tr("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { close(); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_suppression);
    row->addStretch();
    row->addWidget(ok);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addLayout(row);
    window->resize(420, 160);
    return window;
}

void TipWindowController::setTipTitle(const QString& title) {
    window();
    m_title->setText(title);
}

void TipWindowController::setTipDescription(const QString& description) {
    window();
    m_description->setText(description);
}

QString TipWindowController::userDefaultsKey() const {
    return m_identifier.isEmpty() ? QString() : QStringLiteral("TipWindowController Suppress %1").arg(m_identifier);
}

bool TipWindowController::suppressed() const {
    const QString key = userDefaultsKey();
    // A tip without an identifier has no key and therefore cannot be suppressed.
    return !key.isEmpty() && UserDefaults::standard().boolForKey(key);
}

void TipWindowController::showWindow() {
    // The identifier must be set before this call, because the key is built from it. It must also
    // stay the same until the window closes, since windowClosing stores the choice under the
    // identifier current at that time.
    if (suppressed())
        return;
    QWidget* tip = window();
    // All tips share one checkbox, so a tick left from the previous tip must not carry over and
    // suppress this one.
    m_suppression->setChecked(false);
    // A tip tells while the user types: the keys stay in the row or field being typed.
    if (QApplication::activeWindow() != tip)
        m_keyBefore = QApplication::activeWindow();
    showWindowWithoutActivating();
}

bool TipWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The remembered window may have been destroyed since, which clears the QPointer, or hidden;
    // in both cases the focus stays where it is. The event is still passed on to the base class.
    if (event->type() == QEvent::WindowActivate && watched == window() && m_keyBefore && m_keyBefore->isVisible())
        m_keyBefore->activateWindow();
    return WindowController::eventFilter(watched, event);
}

void TipWindowController::windowClosing() {
    const QString key = userDefaultsKey();
    if (key.isEmpty())
        return;
    // An unticked box removes the entry instead of storing false, so only suppressed tips leave a
    // key behind.
    if (m_suppression->isChecked())
        UserDefaults::standard().setBool(true, key);
    else
        UserDefaults::standard().removeObject(key);
}

// --- License agreement ---

bool EULAWindowController::hasAcceptedEULA() { return UserDefaults::standard().boolForKey(AcceptedKey); }

// The layout is chosen once, at construction. Accepting the agreement later does not change this
// controller's window; a controller constructed afterwards gets the layout without the button.
EULAWindowController::EULAWindowController(QObject* parent)
    : WindowController(parent), m_layout(hasAcceptedEULA() ? QStringLiteral("FullEULAWindowController")
                                                           : QStringLiteral("EULAWindowController")) {
    registerAction(cmd::PrintDocument, [this](const ActionSender&) { printDocument(); });
}

void EULAWindowController::printDocument(PrintOperation::Completion completion) {
    PrintInfo& info = applicationPrintInfo();
    // Only the vertical centring is set here. The horizontal pagination stays as the shared
    // settings have it, for example as a print of the release notes left it.
    info.setVerticallyCentered(false);
    QWidget* sheetWindow = window();
    printTextView(textView(), info, sheetWindow, std::move(completion));
}

QWidget* EULAWindowController::makeWindow() {
    QWidget* window = plainWindow(m_layout, tr("License Agreement"));
    auto* layout = new QVBoxLayout(window);
    m_text = new QTextBrowser;
    m_text->setObjectName(QStringLiteral("textView"));
    layout->addWidget(m_text);
    // The layout's name doubles as the window's object name and as the switch for the Accept
    // button.
    if (m_layout == QLatin1String("EULAWindowController")) {
        auto* accept = new QPushButton(tr("Accept"));
        accept->setObjectName(QStringLiteral("acceptButton"));
        connect(accept, &QPushButton::clicked, this, [this] { acceptEULA(); });
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(accept);
        layout->addLayout(row);
    }
    window->resize(520, 480);
    return window;
}

void EULAWindowController::windowDidLoad() {
    QString text = readText(QStringLiteral(":/EULA.html"));
    // The window without an Accept button does not ask for a click on one.
    static const QRegularExpression askToAccept(QStringLiteral("<!--accept-->.*<!--/accept-->"),
                                                QRegularExpression::DotMatchesEverythingOption |
                                                    QRegularExpression::InvertedGreedinessOption);
    // The dot also matches newlines, so a marked passage may span several lines. The inverted
    // greediness ends a match at the first closing mark, so with two marked passages the text
    // between them stays.
    if (m_layout != QLatin1String("EULAWindowController"))
        text.replace(askToAccept, tr("You have accepted these terms."));
    m_text->setHtml(text);
    m_text->moveCursor(QTextCursor::Start);
    m_text->setFocus();
}

// Stores the key that hasAcceptedEULA reads, which is what makes the next controller leave out the
// button.
void EULAWindowController::acceptEULA() {
    close();
    UserDefaults::standard().setBool(true, AcceptedKey);
}

} // namespace wf
