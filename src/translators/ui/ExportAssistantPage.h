#pragma once

#include "translators/ExportAssistantFlow.h"
#include "uikit/ui/AssistantPage.h"

namespace wf {

class ExportWindowController;

// A page of the export assistant: its place in the assistant's order, which ExportAssistantFlow decides from
// the state the assistant shares among its pages.
class ExportAssistantPage : public AssistantPage {
    Q_OBJECT
public:
    ExportAssistantPage(ExportWindowController& assistant, ExportPage page, QString title);

    ExportPage page() const { return m_page; }

    bool validate(int toPage) override;
    std::optional<int> next() override;
    std::optional<bool> entersHistory() override;

protected:
    // The kinds of item of the column layouts' and the account sets' pop-ups.
    enum SetsItem {
        CustomSetItem = 1,
        SavedSetItem,
        SaveSetItem,
        RenameSetItem,
        DeleteSetItem,
        AllAccountsItem,
        NoAccountsItem
    };
    static constexpr int SetKindRole = Qt::UserRole + 1;

    // Whether the flow lets this page be left in that state; a refusal says why.
    bool mayLeave(const ExportFlowState& state);

    ExportWindowController& m_assistant;

private:
    ExportPage m_page;
};

} // namespace wf
