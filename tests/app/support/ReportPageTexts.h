#pragma once

#include "reports/ui/PageContentView.h"
#include "reports/ui/ReportViewController.h"
#include "uikit/ui/PagesView.h"

#include <QGraphicsItem>
#include <QStringList>

namespace wf::test {

// Every text the report pane's pages show, page by page, as they are painted.
inline QStringList reportPageTexts(ReportViewController& pane) {
    QStringList out;
    PagesView* pages = pane.reportView();
    for (int i = 0; i < pages->pageCount(); ++i)
        for (QGraphicsItem* item : pages->pages()[i]->contentView()->childItems())
            if (auto* content = dynamic_cast<PageContentView*>(item))
                out << content->texts();
    return out;
}

} // namespace wf::test
