/*
 * Answers questions about an account type from one constant table. find() scans the table for the
 * type's code, and the class, side, liquidity and title lookups each go through it and fall back
 * to a neutral value when it gives null. classTitle() stands apart, as it takes a class code and
 * not a type.
 */
#include "model/AccountType.h"

#include <array>

namespace wf {

namespace {
using Info = AccountType::Info;
// The row order is the order table() hands out. The size is fixed at 13: an extra row fails to
// compile, while a missing one would leave a zeroed entry at the end that find(0) would match.
// Levels may repeat within a class, as Credit Card and Credit Line both have 2.
constexpr std::array<Info, 13> Types = {{
    {AccountType::Cash, "Cash", AccountType::AssetClass, AccountType::Debit, AccountType::Credit, 1},
    {AccountType::Bank, "Bank", AccountType::AssetClass, AccountType::Debit, AccountType::Credit, 2},
    {AccountType::Investment, "Investment", AccountType::AssetClass, AccountType::Debit, AccountType::Credit, 3},
    {AccountType::Receivable, "Receivable", AccountType::AssetClass, AccountType::Debit, AccountType::Credit, 4},
    {AccountType::OtherAsset, "Other Asset", AccountType::AssetClass, AccountType::Debit, AccountType::Credit, 5},
    {AccountType::CreditCard, "Credit Card", AccountType::LiabilityClass, AccountType::Credit, AccountType::Debit, 2},
    {AccountType::CreditLine, "Credit Line", AccountType::LiabilityClass, AccountType::Credit, AccountType::Debit, 2},
    {AccountType::Loan, "Loan", AccountType::LiabilityClass, AccountType::Credit, AccountType::Debit, 3},
    {AccountType::Payable, "Payable", AccountType::LiabilityClass, AccountType::Credit, AccountType::Debit, 3},
    {AccountType::OtherLiability, "Other Liability", AccountType::LiabilityClass, AccountType::Credit,
     AccountType::Debit, 4},
    {AccountType::Equity, "Equity", AccountType::EquityClass, AccountType::Credit, AccountType::Debit, 3},
    {AccountType::Income, "Income", AccountType::EquityClass, AccountType::Credit, AccountType::Debit, 1},
    {AccountType::Expense, "Expense", AccountType::EquityClass, AccountType::Debit, AccountType::Credit, 2},
}};
} // namespace

std::span<const AccountType::Info> AccountType::table() { return Types; }

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const AccountType::Info* AccountType::find(FourCharCode type) {
    for (const Info& info : Types)
        if (info.type == type)
            return &info;
    return nullptr;
}

FourCharCode AccountType::classOf(FourCharCode type) {
    const Info* info = find(type);
    return info ? info->accountClass : 0;
}

// The side comes from the row and not from the class: Income and Expense share EquityClass, yet
// default to Credit and Debit. A contra account takes the opposite side, so a Loan gives Credit,
// and Debit as a contra account.
FourCharCode AccountType::defaultSide(FourCharCode type, bool isContraAccount) {
    const Info* info = find(type);
    if (!info)
        return NoSide;
    return isContraAccount ? info->contraSide : info->defaultSide;
}

int AccountType::liquidityLevel(FourCharCode type) {
    const Info* info = find(type);
    return info ? info->liquidityLevel : 0;
}

QString AccountType::title(FourCharCode type) {
    const Info* info = find(type);
    return info ? QString::fromLatin1(info->title) : QString();
}

QString AccountType::classTitle(FourCharCode accountClass) {
    switch (accountClass) {
    case AssetClass:
        return QStringLiteral("Asset");
    case LiabilityClass:
        return QStringLiteral("Liability");
    case EquityClass:
        return QStringLiteral("Equity");
    default:
        // An unknown class code gives a null string.
        return {};
    }
}

} // namespace wf
