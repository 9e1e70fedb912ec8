/*
 * Connects a page of the import assistant to the rules that decide the page order. The decisions
 * are made by ImportAssistantFlow from the page's own number and the shared flow state, and the
 * methods here turn its answers into what the assistant's base class expects. It also holds the
 * menu grouping that pages with an account menu share.
 */
#include "translators/ui/ImportAssistantPage.h"

#include "foundation/ValueTransformerRegistry.h"
#include "model/AccountType.h"
#include "platform/core/Exception.h"
#include "translators/ui/ImportWindowController.h"
#include "uikit/ui/GroupedMenu.h"

#include <QTimer>

namespace wf {

ImportAssistantPage::ImportAssistantPage(ImportWindowController& assistant, ImportPage page, QString title)
    : AssistantPage(std::move(title), &assistant), m_assistant(assistant), m_page(page) {}

bool ImportAssistantPage::isShown() const { return m_assistant.currentPage() == int(m_page); }

bool ImportAssistantPage::validate(int toPage) {
    switch (ImportAssistantFlow::shouldLoadPage(m_page, ImportPage(toPage), m_assistant.flowState())) {
    case ImportPageGuard::RefuseAndChooseFiles:
        // The file chooser opens from the event loop, after this refusal has been returned to the
        // caller. The assistant is the timer's context, so the call is dropped if the assistant is
        // destroyed first.
        QTimer::singleShot(0, &m_assistant, [assistant = &m_assistant] { assistant->chooseImportFiles(); });
        return false;
    case ImportPageGuard::AllowAfterEmptyingImport:
    case ImportPageGuard::Allow:
        return true;
    }
    return true;
}

std::optional<int> ImportAssistantPage::next() {
    const auto next = ImportAssistantFlow::nextPage(m_page, m_assistant.flowState());
    // The end of the flow is reported as -1 inside a filled optional, not as an empty optional.
    return next ? int(*next) : -1;
}

void ImportAssistantPage::groupByAccountType(GroupedMenu* menu) {
    menu->setGroupKey(QStringLiteral("type"));
    menu->setTitleKey(QStringLiteral("name"));
    QVariantList groups;
    // The order of this list is the order of the groups: assets first, then liabilities, then
    // equity. A type added here also needs the count in the assertion below changed.
    for (FourCharCode type :
         {AccountType::Cash, AccountType::Bank, AccountType::Investment, AccountType::Receivable,
          AccountType::OtherAsset, AccountType::CreditCard, AccountType::CreditLine, AccountType::Loan,
          AccountType::Payable, AccountType::OtherLiability, AccountType::Equity})
        groups.append(QVariant::fromValue(type));
    WF_ASSERT(groups.size() == 11);
    menu->setGroupValues(groups);
    menu->setValueTransformer(
        ValueTransformerRegistry::shared().valueTransformerForName(QStringLiteral("AccountTypeValueTransformer")));
}

std::optional<bool> ImportAssistantPage::entersHistory() { return ImportAssistantFlow::addsPageToHistory(m_page); }

} // namespace wf
