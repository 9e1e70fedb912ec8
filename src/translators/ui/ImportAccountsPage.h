#pragma once

#include "translators/ui/ImportMatchingPage.h"

class QLabel;

namespace wf {

// The import's accounts page: each account of the file matched with one of the books, or made new.
class ImportAccountsPage : public ImportMatchingPage {
    Q_OBJECT
public:
    explicit ImportAccountsPage(ImportWindowController& assistant);

    void load() override;
    QLabel* caption() const { return m_caption; }

private:
    QLabel* m_caption = nullptr;
};

} // namespace wf
