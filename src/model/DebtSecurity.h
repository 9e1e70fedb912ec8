#pragma once

#include "model/Security.h"

namespace wf {

// A security of the debt kind (bonds, certificates of deposit); it behaves as any security.
class DebtSecurity : public Security {
public:
    static inline const QString EntityName = QStringLiteral("DebtSecurity");
    using Security::Security;
};

} // namespace wf
