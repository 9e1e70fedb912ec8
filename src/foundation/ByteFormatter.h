#pragma once

#include "foundation/NumberFormatter.h"

namespace wf {

// A byte count in bytes, KB (1024 bytes) or MB (1,024,000 bytes). Reads plain numbers.
class ByteFormatter : public NumberFormatter {
public:
    QString stringForObjectValue(const QVariant& value) const override;
};

} // namespace wf
