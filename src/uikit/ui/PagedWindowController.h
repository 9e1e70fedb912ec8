#pragma once

#include "platform/desktop/WindowController.h"
#include "uikit/PagedNavigation.h"
#include "uikit/ui/AssistantPage.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace wf {

class PagedWindowController;

// Decides an assistant's path; every method is optional: no answer leaves the controller's own.
class PagedWindowControllerDelegate {
public:
    virtual ~PagedWindowControllerDelegate() = default;
    virtual std::optional<int> nextPageAfterPage(PagedWindowController& controller, int page) { return {}; }
    virtual std::optional<bool> shouldLoadPage(PagedWindowController& controller, int page) { return {}; }
    virtual std::optional<bool> shouldAddPageToHistory(PagedWindowController& controller, int page) { return {}; }
    virtual void didLoadPage(PagedWindowController& controller, int page) {}
    virtual void didFinishLastPage(PagedWindowController& controller) {}
};

// The base of the assistant windows: one page at a time in a box under its title, with Next and Previous.
// Subclasses give their pages before the window loads, as (title, widget) or as AssistantPage objects; the
// pages stay theirs, never deleted here. The path is decided by the page shown, then by the delegate set when
// the window loads (see PagedNavigation).
class PagedWindowController : public WindowController, public PagedNavigation {
    Q_OBJECT
public:
    explicit PagedWindowController(QObject* parent = nullptr);
    ~PagedWindowController() override;

    // Adds a page at the end.
    void addPage(const QString& title, QWidget* page);
    void addPage(AssistantPage* page);
    QWidget* pageView(int page) const { return m_pages.value(page).view; }
    // The page's object; null for a page given as a widget.
    AssistantPage* pageObject(int page) const { return m_pages.value(page).object; }

    PagedWindowControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(PagedWindowControllerDelegate* delegate) { m_delegate = delegate; }

    void setPreviousPageButtonShown(bool shown) override;
    void setNextPageButtonEnabled(bool enabled) override;
    void setNextPageButtonTitle(const QString& title);

    QPushButton* nextPageButton() const { return m_nextButton; }
    QPushButton* previousPageButton() const { return m_previousButton; }
    QLabel* pageTitle() const { return m_pageTitle; }
    QStackedWidget* pageBox() const { return m_pageBox; }

    // Turns to the next page a second later by the clock, if the page that asked is still the one shown: the
    // assistants show a finished step for a moment before they move on.
    void turnPageAfterDelay(int fromPage);

protected:
    // A page's text: plain, never read as markup, wrapped to the page's width.
    static QLabel* plainLabel(const QString& text, QWidget* parent) { return AssistantPage::plainLabel(text, parent); }
    QWidget* makeWindow() override;
    void windowDidLoad() override;

    int nextPageAfterPage(int page) override;
    bool shouldLoadPage(int page) override;
    bool shouldAddPageToHistory(int page) override;
    void didLoadPage(int page) override;
    void didFinishLastPage() override;
    void showPage(int page) override;
    void finish() override;

private:
    struct Page {
        QString title;
        QPointer<QWidget> view;
        QPointer<AssistantPage> object;
    };
    void release(QWidget* view);

    QList<Page> m_pages;
    PagedWindowControllerDelegate* m_delegate = nullptr;
    QLabel* m_pageTitle = nullptr;
    QStackedWidget* m_pageBox = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_previousButton = nullptr;
    QPointer<QWidget> m_shown;
    QTimer* m_turnTimer = nullptr;
    double m_turnAt = 0;
    int m_turnFromPage = -1;
};

} // namespace wf
