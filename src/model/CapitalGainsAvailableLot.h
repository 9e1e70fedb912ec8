#pragma once

#include "model/CapitalGainsObject.h"

#include <QDateTime>
#include <limits>

namespace wf {

// A purchase during one matching, with the units not yet allocated (from its units purchased, not its stored
// available units). Its date and unit cost are read once: nothing changes them while the group is matched,
// and a change to the books queues the group again, which starts the matching over.
class CapitalGainsAvailableLot {
public:
    explicit CapitalGainsAvailableLot(CapitalGainsObject* object)
        : m_object(object), m_availableUnits(object->unitsPurchased()), m_date(object->date()),
          m_unitCost(object->unitCost()) {
        const QDateTime date = object->date();
        m_dateKey = date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    }

    CapitalGainsObject* capitalGainsObject() const { return m_object; }
    double availableUnits() const { return m_availableUnits; }
    void setAvailableUnits(double units) { m_availableUnits = units; }
    const QDateTime& date() const { return m_date; }
    // The date as a number, for the sorted lists.
    qint64 dateKey() const { return m_dateKey; }
    double unitCost() const { return m_unitCost; }

private:
    CapitalGainsObject* m_object;
    double m_availableUnits;
    QDateTime m_date;
    qint64 m_dateKey;
    double m_unitCost;
};

} // namespace wf
