#pragma once

#include "model/Security.h"

namespace wf {

// A security of the mutual-fund kind; it behaves as any security.
class MutualFundSecurity : public Security {
public:
    static inline const QString EntityName = QStringLiteral("MutualFundSecurity");
    using Security::Security;
};

} // namespace wf
