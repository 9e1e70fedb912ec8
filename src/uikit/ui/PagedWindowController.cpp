/*
 * Runs a window that shows one page at a time under a title, with buttons that call nextPage and
 * previousPage. The overrides that choose the path ask the page object, then the delegate, then
 * fall back to a default. Page views are borrowed: showPage puts one into the stack, and release
 * detaches it when another takes its place or the controller is destroyed, so that the window does
 * not delete it.
 */
#include "uikit/ui/PagedWindowController.h"

#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace wf {

PagedWindowController::PagedWindowController(QObject* parent) : WindowController(parent) {}

// Polls the current clock every 20 ms instead of leaving the full second to the timer: a call at
// clock time 10.0 sets the deadline to 11.0. There is one timer, one deadline and one page, so a
// second call before then replaces the pending turn.
void PagedWindowController::turnPageAfterDelay(int fromPage) {
    if (!m_turnTimer) {
        m_turnTimer = new QTimer(this);
        m_turnTimer->setInterval(20);
        connect(m_turnTimer, &QTimer::timeout, this, [this] {
            if (Clock::current().now() < m_turnAt)
                return;
            // Stopped before the turn: if nextPage leads to another call of turnPageAfterDelay,
            // stopping afterwards would cancel the new wait.
            m_turnTimer->stop();
            if (currentPage() == m_turnFromPage)
                nextPage();
        });
    }
    m_turnAt = Clock::current().now() + 1.0;
    m_turnFromPage = fromPage;
    m_turnTimer->start();
}

PagedWindowController::~PagedWindowController() {
    if (m_shown)
        release(m_shown);
}

void PagedWindowController::addPage(const QString& title, QWidget* page) { m_pages.append({title, page, nullptr}); }

void PagedWindowController::addPage(AssistantPage* page) { m_pages.append({page->title(), page->view(), page}); }

QWidget* PagedWindowController::makeWindow() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("PagedWindowController"));
    auto* layout = new QVBoxLayout(window);
    m_pageTitle = new QLabel(window);
    m_pageTitle->setObjectName(QStringLiteral("pageTitle"));
    m_pageTitle->setTextFormat(Qt::PlainText);
    QFont bold = m_pageTitle->font();
    bold.setBold(true);
    m_pageTitle->setFont(bold);
    layout->addWidget(m_pageTitle);
    m_pageBox = new QStackedWidget(window);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_pageBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_previousButton = new QPushButton(tr("Previous"), window);
    m_previousButton->setObjectName(QStringLiteral("previousPageButton"));
    // Hidden, Previous keeps its place so Next does not move.
    QSizePolicy policy = m_previousButton->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_previousButton->setSizePolicy(policy);
    m_nextButton = new QPushButton(tr("Next"), window);
    m_nextButton->setObjectName(QStringLiteral("nextPageButton"));
    m_nextButton->setDefault(true);
    buttons->addWidget(m_previousButton);
    buttons->addWidget(m_nextButton);
    layout->addLayout(buttons);
    connectGuarded(
        m_nextButton, &QPushButton::clicked, this, [this] { nextPage(); }, "PagedWindowController::nextPage");
    connectGuarded(
        m_previousButton, &QPushButton::clicked, this, [this] { previousPage(); },
        "PagedWindowController::previousPage");
    return window;
}

void PagedWindowController::windowDidLoad() { initialisePages(int(m_pages.size())); }

// An empty optional passes the question on, while a contained value settles it, 0 included.
int PagedWindowController::nextPageAfterPage(int page) {
    if (AssistantPage* left = pageObject(page))
        if (const std::optional<int> next = left->next())
            return *next;
    if (m_delegate)
        if (const std::optional<int> next = m_delegate->nextPageAfterPage(*this, page))
            return *next;
    return PagedNavigation::nextPageAfterPage(page);
}

// The page tested for a view is the one to be shown, but the one validated is the page now on
// show. An index out of range gives a default entry with a null view and is refused. The delegate
// is asked only if validation did not refuse, so it cannot overrule a refusal.
bool PagedWindowController::shouldLoadPage(int page) {
    if (!m_pages.value(page).view)
        return false; // a page its owner destroyed cannot be shown
    if (AssistantPage* shown = pageObject(currentPage()))
        if (!shown->validate(page))
            return false;
    if (m_delegate)
        if (const std::optional<bool> load = m_delegate->shouldLoadPage(*this, page))
            return *load;
    return true;
}

bool PagedWindowController::shouldAddPageToHistory(int page) {
    if (AssistantPage* left = pageObject(page))
        if (const std::optional<bool> enters = left->entersHistory())
            return *enters;
    if (m_delegate)
        if (const std::optional<bool> add = m_delegate->shouldAddPageToHistory(*this, page))
            return *add;
    return true;
}

void PagedWindowController::didLoadPage(int page) {
    // The page object loads first, so the delegate is told once load has returned.
    if (AssistantPage* shown = pageObject(page))
        shown->load();
    if (m_delegate)
        m_delegate->didLoadPage(*this, page);
}

void PagedWindowController::didFinishLastPage() {
    if (m_delegate)
        m_delegate->didFinishLastPage(*this);
}

// removeWidget leaves the view a child of the stack, so the parent is cleared too; otherwise the
// stack would delete the view along with itself.
void PagedWindowController::release(QWidget* view) {
    if (isWindowLoaded() && m_pageBox)
        m_pageBox->removeWidget(view);
    view->hide();
    view->setParent(nullptr);
}

// The index must lie within the list, as it is used unchecked. If the view is gone, the previous
// page and its title stay.
void PagedWindowController::showPage(int page) {
    QWidget* view = m_pages[page].view;
    if (!view)
        return;
    if (m_shown && m_shown != view)
        release(m_shown);
    if (m_pageBox->indexOf(view) < 0)
        m_pageBox->addWidget(view);
    m_pageBox->setCurrentWidget(view);
    m_shown = view;
    m_pageTitle->setText(m_pages[page].title);
}

void PagedWindowController::finish() { close(); }

void PagedWindowController::setPreviousPageButtonShown(bool shown) {
    // Until makeWindow has run there is no button, and the call does nothing.
    if (!m_previousButton)
        return;
    m_previousButton->setDown(false);
    m_previousButton->setEnabled(shown);
    m_previousButton->setVisible(shown);
}

void PagedWindowController::setNextPageButtonEnabled(bool enabled) {
    if (m_nextButton)
        m_nextButton->setEnabled(enabled);
}

void PagedWindowController::setNextPageButtonTitle(const QString& title) {
    if (m_nextButton)
        m_nextButton->setText(title);
}

} // namespace wf
