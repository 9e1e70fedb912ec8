#pragma once

#include "platform/core/FourCharCode.h"

#include <QString>
#include <span>

namespace wf {

// The thirteen account types the whole program uses, with the class, sides and liquidity each implies.
class AccountType {
public:
    static constexpr FourCharCode Cash = fourCC("Cash");
    static constexpr FourCharCode Bank = fourCC("Bank");
    static constexpr FourCharCode Investment = fourCC("Invs");
    static constexpr FourCharCode Receivable = fourCC("Rcvb");
    static constexpr FourCharCode OtherAsset = fourCC("GnrA");
    static constexpr FourCharCode CreditCard = fourCC("CrCr");
    static constexpr FourCharCode CreditLine = fourCC("CrLn");
    static constexpr FourCharCode Loan = fourCC("Loan");
    static constexpr FourCharCode Payable = fourCC("Pybl");
    static constexpr FourCharCode OtherLiability = fourCC("GnrL");
    static constexpr FourCharCode Equity = fourCC("GnEq");
    static constexpr FourCharCode Income = fourCC("Incm");
    static constexpr FourCharCode Expense = fourCC("Expn");

    static constexpr FourCharCode AssetClass = fourCC("Asst");
    static constexpr FourCharCode LiabilityClass = fourCC("Lblt");
    static constexpr FourCharCode EquityClass = fourCC("Eqty");

    static constexpr FourCharCode Debit = fourCC("Dbit");
    static constexpr FourCharCode Credit = fourCC("Crdt");
    static constexpr FourCharCode NoSide = fourCC("None");

    struct Info {
        FourCharCode type;
        const char* title;
        FourCharCode accountClass;
        FourCharCode defaultSide;
        FourCharCode contraSide; // the side when the account is the contra account of another
        int liquidityLevel;      // 1 is the most liquid within the class
    };

    // The types in menu order.
    static std::span<const Info> table();
    // Null for a code that is none of the thirteen.
    static const Info* find(FourCharCode type);

    // 0 for an unknown type.
    static FourCharCode classOf(FourCharCode type);
    // NoSide for an unknown type.
    static FourCharCode defaultSide(FourCharCode type, bool isContraAccount);
    // 0 for an unknown type.
    static int liquidityLevel(FourCharCode type);
    // Empty for an unknown code.
    static QString title(FourCharCode type);
    static QString classTitle(FourCharCode accountClass);
};

} // namespace wf
