#include "model/TransactionType.h"

#include "model/AccountingLibrary.h"

namespace wf {

QList<FourCharCode> TransactionType::allTypes() {
    QList<FourCharCode> types{General,           RealizedGain, OpeningBalance, Interest,    Dividend,         Fee,
                              ServiceCharge,     Deposit,      CashMachine,    PointOfSale, Transfer,         Cheque,
                              ElectronicPayment, Cash,         DirectDeposit,  DirectDebit, RepeatingPayment, Other};
    for (FourCharCode t : InvestmentTypes)
        types << t;
    return types;
}

QString TransactionType::title(FourCharCode code) {
    const QString number = QString::number(qint32(code));
    const QString name = AccountingLibrary::localisedStringForConstantValue(qint32(code));
    // A code from another program's file has no name of ours; its code would mean nothing to the user.
    return name.isEmpty() || name == number ? AccountingLibrary::localisedStringForConstantValue(qint32(Other)) : name;
}

} // namespace wf
