#pragma once

#include "model/Security.h"

namespace wf {

// A security of the stock kind; it behaves as any security.
class StockSecurity : public Security {
public:
    static inline const QString EntityName = QStringLiteral("StockSecurity");
    using Security::Security;
};

} // namespace wf
