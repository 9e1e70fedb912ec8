/*
 * Connects a page of the export assistant to ExportAssistantFlow, which decides from the shared
 * state whether a page may be left, which one follows and whether it enters the history.
 */
#include "translators/ui/ExportAssistantPage.h"

#include "translators/ui/ExportDateRangePage.h"
#include "translators/ui/ExportWindowController.h"

#include <QTimer>

namespace wf {

ExportAssistantPage::ExportAssistantPage(ExportWindowController& assistant, ExportPage page, QString title)
    : AssistantPage(std::move(title), &assistant), m_assistant(assistant), m_page(page) {}

bool ExportAssistantPage::validate(int) { return mayLeave(m_assistant.flowState()); }

bool ExportAssistantPage::mayLeave(const ExportFlowState& state) {
    switch (ExportAssistantFlow::shouldLoadPage(m_page, state)) {
    case ExportPageGuard::Allow:
        return true;
    case ExportPageGuard::RefuseAndChooseFile:
        // The zero timer runs chooseExportFile from the event loop, after this check has returned
        // its refusal. Other pages are let through on the same answer.
        if (m_page == ExportPage::Format)
            QTimer::singleShot(0, &m_assistant, [assistant = &m_assistant] { assistant->chooseExportFile(); });
        return m_page != ExportPage::Format;
    case ExportPageGuard::RefuseInvalidRange:
        m_assistant.dateRangePage().selectedDateRangeIsValid(); // tells the user why
        return false;
    }
    return true;
}

std::optional<int> ExportAssistantPage::next() {
    const auto next = ExportAssistantFlow::nextPage(m_page, m_assistant.flowState());
    // The end of the flow is returned as -1, so the result is never an empty optional.
    return next ? int(*next) : -1;
}

std::optional<bool> ExportAssistantPage::entersHistory() { return ExportAssistantFlow::addsPageToHistory(m_page); }

} // namespace wf
