#pragma once

#include <QVariant>
#include <functional>
#include <memory>

namespace wf {

class LedgerTransactionsViewController;

// The progress runner of the register's long commands: performs a call on each item with a context, and every
// 0.33 s reports the index just done and lets the window handle its events under its modal session.
class RegisterProgressRunner {
public:
    using PerformSelector = std::function<void(const QVariant& item, const QVariant& context)>;
    using PerformProgress = std::function<void(const QVariantList& items, int index)>;

    explicit RegisterProgressRunner(LedgerTransactionsViewController& pane);
    RegisterProgressRunner(const RegisterProgressRunner&) = delete;
    RegisterProgressRunner& operator=(const RegisterProgressRunner&) = delete;

    // Performs the selector on each item (the last first in reverse). Ends with the last index. False, with no
    // end report, when the pane went away meanwhile.
    bool performSelector(const PerformSelector& selector, const QVariantList& items, bool inReverse,
                         const PerformProgress& didSuspend, const PerformProgress& didEnd,
                         const QVariant& context = {});
    bool isPerformingSelector() const { return m_isPerformingSelector; }

private:
    LedgerTransactionsViewController& m_pane;
    bool m_isPerformingSelector = false;
    // The window may close while its events are handled: the run then touches nothing of the pane.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace wf
