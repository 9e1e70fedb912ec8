#pragma once

#include "platform/core/FourCharCode.h"

#include <QList>
#include <QString>
#include <array>

namespace wf {

// The codes of a leg's transactionType; their display names are in the books' constants strings table.
class TransactionType {
public:
    static constexpr FourCharCode General = fourCC("Gnrc");
    static constexpr FourCharCode RealizedGain = fourCC("RlGn");
    static constexpr FourCharCode OpeningBalance = fourCC("OpBl");
    static constexpr FourCharCode Interest = fourCC("Intr");
    static constexpr FourCharCode Dividend = fourCC("Dvdn");
    static constexpr FourCharCode Fee = fourCC("Fee ");
    static constexpr FourCharCode ServiceCharge = fourCC("SrCh");
    static constexpr FourCharCode Deposit = fourCC("Dpst");
    static constexpr FourCharCode CashMachine = fourCC("ATM ");
    static constexpr FourCharCode PointOfSale = fourCC("POS ");
    static constexpr FourCharCode Transfer = fourCC("Trns");
    static constexpr FourCharCode Cheque = fourCC("Cheq");
    static constexpr FourCharCode ElectronicPayment = fourCC("EPym");
    static constexpr FourCharCode Cash = fourCC("Cash");
    static constexpr FourCharCode DirectDeposit = fourCC("DrDp");
    static constexpr FourCharCode DirectDebit = fourCC("DrDb");
    static constexpr FourCharCode RepeatingPayment = fourCC("RpPy");
    static constexpr FourCharCode Other = fourCC("Othr");
    // Investment types: a leg that takes one of them gets investment details.
    static constexpr FourCharCode TradeShares = fourCC("TrSh");
    static constexpr FourCharCode TransferShares = fourCC("TnSh");
    static constexpr FourCharCode StockSplit = fourCC("StSp");
    static constexpr FourCharCode Reinvestment = fourCC("RnIn");
    static constexpr FourCharCode ReturnOfCapital = fourCC("RtCp");

    static constexpr std::array<FourCharCode, 12> InvestmentTypes = {
        TradeShares,    TransferShares, StockSplit,     Reinvestment,   ReturnOfCapital, fourCC("InIn"),
        fourCC("InEx"), fourCC("JrFn"), fourCC("ClOp"), fourCC("ESGr"), fourCC("ESEx"),  fourCC("ESVs")};

    // Every type, in the order the tables list them.
    static QList<FourCharCode> allTypes();
    // The type as the user reads it ("Cheque", "Buy or Sell Shares"); a code no table names reads "Other".
    static QString title(FourCharCode code);

    static constexpr bool isInvestmentType(FourCharCode code) {
        for (FourCharCode t : InvestmentTypes)
            if (t == code)
                return true;
        return false;
    }
};

} // namespace wf
