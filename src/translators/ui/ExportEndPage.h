#pragma once

#include "translators/ui/ExportAssistantPage.h"

class QLabel;

namespace wf {

// The export's last page: where the file was written; its button is "Done".
class ExportEndPage : public ExportAssistantPage {
    Q_OBJECT
public:
    explicit ExportEndPage(ExportWindowController& assistant);

    void load() override;
    QLabel* finishMessage() const { return m_finishMessage; }

private:
    QLabel* m_finishMessage = nullptr;
};

} // namespace wf
