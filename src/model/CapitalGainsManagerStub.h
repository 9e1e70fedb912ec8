#pragma once

#include "model/CapitalGainsManager.h"

namespace wf {

// Stands in until lot matching exists: it takes every object and matches nothing. It keeps the
// disable count so that callers' disable/enable pairs are checked all the same.
class CapitalGainsManagerStub : public CapitalGainsManager {
public:
    void invalidateCapitalGainsObject(ManagedObject* object) override {}
    void processPendingCapitalGainsObjects() override {}
    void disableCapitalGainCalculations() override { ++m_disabled; }
    // Raises when there was no matching disable.
    void enableCapitalGainCalculations() override;
    bool capitalGainCalculationsEnabled() const override { return m_disabled == 0; }

private:
    int m_disabled = 0;
};

} // namespace wf
