/*
 * Prints a pane's list, shows its page breaks and runs its page layout, all on the print info that
 * m_pageLayout gives. The list is asked for anew through m_list at each use, so the pane may
 * replace it between calls. The object is itself the heading source for the printed pages and for
 * the breaks, so both leave the same room for the title.
 */
#include "library/ui/ListPanePages.h"

#include "document/AccountingDocument.h"
#include "document/ui/AccountingLibraryViewController.h"
#include "platform/core/CommandNames.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/Responder.h"
#include "uikit/ui/PagesView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTreeView>

namespace wf {

ListPanePages::ListPanePages(AccountingLibraryViewController* pane, std::function<QAbstractItemView*()> list,
                             std::function<QString()> title)
    : m_pane(pane), m_list(std::move(list)), m_title(std::move(title)), m_pageLayout([this] {
          // The place is worked out when the layout asks for it, not stored here; a pane that has
          // gone gives an empty place.
          if (!m_pane)
              return PanePageLayout::Place{};
          return PanePageLayout::Place{m_pane->document(), m_pane->userDefaultsDomain(), m_pane->userDefaultsTarget()};
      }) {}

ListPanePages::~ListPanePages() { *m_alive = false; }

QLabel* ListPanePages::makeHeading(const QString& title) {
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("headingCaption"));
    QFont font = heading->font();
    font.setPointSizeF(14);
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

void ListPanePages::registerPageActions() {
    m_pane->registerAction(cmd::Print, [this](const ActionSender&) { print({}); });
    m_pane->registerAction(cmd::RunPageLayout, [this](const ActionSender&) { runPageLayout(); });
    m_pane->registerAction(
        cmd::TogglePageBreaksShown, [this](const ActionSender&) { togglePageBreaksShown(); },
        [this](const ActionSender& sender) {
            sender.showChecked(pageBreaksShown());
            return true;
        });
}

PrintInfo ListPanePages::printInfo() const { return m_pageLayout.printInfo(); }

void ListPanePages::runPageLayout() {
    QAbstractItemView* list = m_list();
    m_pageLayout.run(list ? list->window() : nullptr, [this] { followPageBreaks(true); });
}

// The height of 36 is 12 of space above the title and 24 for the title itself: in a frame starting
// at y = 50 the text lies from 62 to 86.
std::optional<PageHeading> ListPanePages::pageHeading(const QRectF& frame) {
    PageHeading heading;
    heading.height = 36;
    QFont font = QApplication::font();
    font.setPointSizeF(14);
    font.setBold(true);
    heading.texts.append({QRectF(frame.x(), frame.y() + 12, frame.width(), 24), m_title(), font});
    return heading;
}

void ListPanePages::print(std::function<void(const PrintResult&)> completion) {
    QAbstractItemView* list = m_list();
    auto* tree = qobject_cast<QTreeView*>(list);
    auto* table = qobject_cast<QTableView*>(list);
    if (!tree && !table)
        return;
    ListPrinting printing = tree ? ListPrinting(tree) : ListPrinting(table);
    printing.setHeadingSource(this);
    m_printedPages = printing.paginatedView(printInfo());
    // m_printedPages keeps the pages alive after this method returns. The weak pointer and the
    // QPointer let the callback notice that this object or the pane has gone meanwhile.
    std::weak_ptr<bool> alive = m_alive;
    QPointer<AccountingLibraryViewController> pane = m_pane;
    m_printedPages->print([this, alive, pane, completion](const PrintResult& result) {
        if (completion)
            completion(result);
        // The pages go after the print has returned to them.
        if (!alive.expired() && pane)
            QMetaObject::invokeMethod(
                pane,
                [this, alive] {
                    // Asked again because this object may go between the posting of the call and
                    // its run.
                    if (!alive.expired())
                        m_printedPages.reset();
                },
                Qt::QueuedConnection);
    });
}

void ListPanePages::togglePageBreaksShown() {
    if (m_pageBreaks.shown()) {
        m_pageBreaks.remove();
        return;
    }
    m_pageBreaks.show(m_list());
    // Gives the new overlay its size, origin and pages at once.
    followPageBreaks(true);
}

void ListPanePages::followPageBreaks(bool recalculate) {
    m_pageBreaks.follow(m_list(), printInfo(), this, recalculate);
}

} // namespace wf
