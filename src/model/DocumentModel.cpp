/*
 * Ties the entities of the document model to their C++ classes and loads the model itself.
 * documentModel() is the entry point: its first call fills the shared registry, sets up the
 * account value transformers, and then reads the model from the resources. Later calls return the
 * same model. The two registration functions differ in their target: one fills whichever registry
 * it is given, the other fills the shared one, once.
 */
#include "model/DocumentModel.h"

#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/Calendar.h"
#include "model/CalendarDateRange.h"
#include "model/CalendarEvent.h"
#include "model/ChequeTemplate.h"
#include "model/Currency.h"
#include "model/CurrencyLotAllocation.h"
#include "model/DebtSecurity.h"
#include "model/GenericGroup.h"
#include "model/InvestmentLotAllocation.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerAccountBalance.h"
#include "model/LedgerTransaction.h"
#include "model/LedgerTransactionGroup.h"
#include "model/MutualFundSecurity.h"
#include "model/OptionSecurity.h"
#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/QueryGroupKey.h"
#include "model/QueryPredicate.h"
#include "model/QueryProjection.h"
#include "model/ReportChartOutlet.h"
#include "model/ReportFormatter.h"
#include "model/ReportImageOutlet.h"
#include "model/ReportOutlet.h"
#include "model/ReportOutletBorder.h"
#include "model/ReportOutletParameter.h"
#include "model/ReportPageSegment.h"
#include "model/ReportParameter.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "model/ReportTextFieldOutlet.h"
#include "model/ScheduledTransaction.h"
#include "model/ScheduledTransactionGroup.h"
#include "model/Security.h"
#include "model/StockSecurity.h"
#include "model/TemplateTransaction.h"
#include "model/TemplateTransactionGroup.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/Exception.h"
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/ObjectModel.h"

namespace wf {

// Each line pairs a class with the EntityName that the class itself declares, so the name is spelt
// in one place. This overload has no once-only protection of its own: every call registers the
// whole list again in the registry it is given.
void registerDocumentEntityClasses(EntityClassRegistry& registry) {
    registry.registerClass<AccountingLibrary>(AccountingLibrary::EntityName);
    registry.registerClass<Currency>(Currency::EntityName);
    registry.registerClass<CurrencyLotAllocation>(CurrencyLotAllocation::EntityName);
    registry.registerClass<InvestmentLotAllocation>(InvestmentLotAllocation::EntityName);
    registry.registerClass<InvestmentTransaction>(InvestmentTransaction::EntityName);
    registry.registerClass<Journal>(Journal::EntityName);
    registry.registerClass<JournalEntry>(JournalEntry::EntityName);
    registry.registerClass<Ledger>(Ledger::EntityName);
    registry.registerClass<LedgerAccount>(LedgerAccount::EntityName);
    registry.registerClass<LedgerTransaction>(LedgerTransaction::EntityName);
    registry.registerClass<UserDefaultsValue>(UserDefaultsValue::EntityName);
    registry.registerClass<ChequeTemplate>(ChequeTemplate::EntityName);
    registry.registerClass<Query>(Query::EntityName);
    registry.registerClass<QueryExpression>(QueryExpression::EntityName);
    registry.registerClass<QueryGroupKey>(QueryGroupKey::EntityName);
    registry.registerClass<QueryPredicate>(QueryPredicate::EntityName);
    registry.registerClass<QueryProjection>(QueryProjection::EntityName);
    registry.registerClass<ReportChartOutlet>(ReportChartOutlet::EntityName);
    registry.registerClass<ReportFormatter>(ReportFormatter::EntityName);
    registry.registerClass<ReportImageOutlet>(ReportImageOutlet::EntityName);
    registry.registerClass<ReportOutlet>(ReportOutlet::EntityName);
    registry.registerClass<ReportOutletBorder>(ReportOutletBorder::EntityName);
    registry.registerClass<ReportOutletParameter>(ReportOutletParameter::EntityName);
    registry.registerClass<ReportPageSegment>(ReportPageSegment::EntityName);
    registry.registerClass<ReportParameter>(ReportParameter::EntityName);
    registry.registerClass<ReportSection>(ReportSection::EntityName);
    registry.registerClass<ReportTemplate>(ReportTemplate::EntityName);
    registry.registerClass<ReportTextFieldOutlet>(ReportTextFieldOutlet::EntityName);
    registry.registerClass<Budget>(Budget::EntityName);
    registry.registerClass<BudgetAmount>(BudgetAmount::EntityName);
    registry.registerClass<LedgerAccountBalance>(LedgerAccountBalance::EntityName);
    registry.registerClass<Calendar>(Calendar::EntityName);
    registry.registerClass<CalendarEvent>(CalendarEvent::EntityName);
    registry.registerClass<ScheduledTransaction>(ScheduledTransaction::EntityName);
    registry.registerClass<TemplateTransaction>(TemplateTransaction::EntityName);
    // The plain groups (accounts, budgets, calendars, cheque templates, currencies, report templates,
    // securities) are made as generic groups of their own entities.
    registry.registerClass<GenericGroup>(GenericGroup::EntityName);
    // These three kinds of groups need their own classes, and so their own lines, because they do
    // more than a plain group: they push their account down.
    registry.registerClass<LedgerTransactionGroup>(LedgerTransactionGroup::EntityName);
    registry.registerClass<ScheduledTransactionGroup>(ScheduledTransactionGroup::EntityName);
    registry.registerClass<TemplateTransactionGroup>(TemplateTransactionGroup::EntityName);
    registry.registerClass<CalendarDateRange>(CalendarDateRange::EntityName);
    registry.registerClass<Security>(Security::EntityName);
    registry.registerClass<StockSecurity>(StockSecurity::EntityName);
    // DebtSecurity adds no behaviour but must declare its own EntityName. Without it, the name
    // would resolve to the one inherited from Security, and this line would register DebtSecurity
    // under the entity of its base class.
    registry.registerClass<DebtSecurity>(DebtSecurity::EntityName);
    registry.registerClass<MutualFundSecurity>(MutualFundSecurity::EntityName);
    registry.registerClass<OptionSecurity>(OptionSecurity::EntityName);
}

void registerDocumentEntityClasses() {
    // The static exists only to run the lambda once; its value is never used. C++ guards the
    // initialisation of local statics, so even simultaneous first calls run it a single time, and
    // the others wait. The call inside has an argument and therefore picks the other overload, not
    // this function again.
    static const bool registered = [] {
        registerDocumentEntityClasses(EntityClassRegistry::shared());
        return true;
    }();
    (void)registered;
}

std::shared_ptr<const ObjectModel> documentModel() {
    // Should the lambda raise, the static stays uninitialised and the next call runs all the steps
    // again, so a failed load is not remembered as a null model.
    static const std::shared_ptr<const ObjectModel> model = [] {
        // Comes before the load, so that whoever receives the model finds its classes already
        // registered. Repeating it after a failed load does no harm, as the registration has its
        // own once-only static.
        registerDocumentEntityClasses();
        // Reports and lists name account types and classes through these wherever a document is made, not
        // only where the program's menus are.
        LedgerAccount::initializeValueTransformers();
        // Filled in by the load below and read only for the text of the exception.
        Error error;
        // The ":/" prefix names a Qt resource built into the program, not a file on the user's
        // disk.
        std::shared_ptr<const ObjectModel> m =
            ObjectModel::fromFile(QStringLiteral(":/model/AccountingDocument.json"), &error);
        // Checked inside the initialiser, so that the static never takes a null pointer.
        if (!m)
            Exception::raise(ExceptionName::InternalInconsistency,
                             QStringLiteral("The document model does not read: %1").arg(error.localizedDescription()));
        return m;
    }();
    // The caller gets its own shared pointer, while the static keeps one reference; the model
    // therefore outlives any caller that lets go of it.
    return model;
}

} // namespace wf
