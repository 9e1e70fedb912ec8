#pragma once

#include <QtGlobal>
#include <memory>
#include <random>

namespace wf {
class AccountingDocument;
class LedgerAccount;
} // namespace wf

namespace wf::bench {

// A bank account of the given number of legs against twenty expense accounts, twelve entries a day; one payee
// in ten is flagged, so a search finds one row in ten; a third of the legs are cleared.
struct RegisterBook {
    std::unique_ptr<AccountingDocument> document;
    LedgerAccount* bank = nullptr;
    double buildSeconds = 0;
};

RegisterBook makeRegisterBook(std::mt19937_64& random, int legs);

} // namespace wf::bench
