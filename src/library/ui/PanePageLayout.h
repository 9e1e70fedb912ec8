#pragma once

#include "platform/core/PrintInfo.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace wf {

class AccountingDocument;
class ManagedObject;

// A pane's own page layout: the document's print info with what the pane keeps in its settings over it, and the
// Page Layout sheet, whose OK stores the choice there. A pane holds one and tells it where its settings are,
// asked anew each time since the pane's target may change; a sheet answered after the holder went does nothing.
class PanePageLayout {
public:
    struct Place {
        AccountingDocument* document = nullptr; // none: the pane is gone, nothing is read or stored
        QString domain;
        ManagedObject* target = nullptr;
    };

    explicit PanePageLayout(std::function<Place()> place);
    ~PanePageLayout();
    PanePageLayout(const PanePageLayout&) = delete;
    PanePageLayout& operator=(const PanePageLayout&) = delete;

    PrintInfo printInfo() const;
    // The sheet on the window at the pane's page layout; OK stores the choice, then calls chosen.
    void run(QWidget* window, std::function<void()> chosen);

private:
    std::function<Place()> m_place;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace wf
