#pragma once

#include "foundation/NumberFormatter.h"

namespace wf {

// A number of seconds left as a rough waiting time: "Less than a minute", "About a minute",
// "About 3 minutes". Reads plain numbers.
class CountdownFormatter : public NumberFormatter {
public:
    QString stringForObjectValue(const QVariant& value) const override;
};

} // namespace wf
