#include "model/CapitalGainsManager.h"

#include "model/CapitalGainsManagerStub.h"

namespace wf {

namespace {
std::unique_ptr<CapitalGainsManager>& installed() {
    static std::unique_ptr<CapitalGainsManager> manager = std::make_unique<CapitalGainsManagerStub>();
    return manager;
}
} // namespace

CapitalGainsManager& CapitalGainsManager::sharedCapitalGainsManager() { return *installed(); }

std::unique_ptr<CapitalGainsManager> CapitalGainsManager::install(std::unique_ptr<CapitalGainsManager> manager) {
    if (!manager)
        manager = std::make_unique<CapitalGainsManagerStub>();
    std::swap(installed(), manager);
    return manager;
}

} // namespace wf
