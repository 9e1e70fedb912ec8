#pragma once

#include "model/Security.h"

namespace wf {

// A security of the option kind; it behaves as any security.
class OptionSecurity : public Security {
public:
    static inline const QString EntityName = QStringLiteral("OptionSecurity");
    using Security::Security;
};

} // namespace wf
