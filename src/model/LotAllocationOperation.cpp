/*
 * Matches sold units with purchased lots, one object at a time. The constructor sorts the objects;
 * each processNextObject call then turns a purchase into a lot, listed by date and by cost, or a
 * sale into planned instructions that draw those lots down. A sale short of units waits in
 * m_unallocated and is retried when a purchase arrives, and the lots it gains that way are noted
 * in m_laterLots. Once the objects run out, processPendingInstructions writes the plans as
 * allocations and has valueOfSale work out the book values from what was written.
 */
#include "model/LotAllocationOperation.h"

#include "platform/core/Decimal.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/ManagedObject.h"

#include <algorithm>
#include <cmath>

namespace wf {

namespace {

// Stands in for a sale with no entry in m_laterLots, so that a reference can be passed on without
// inserting an empty entry.
const std::vector<CapitalGainsObject*> NoLots;

bool isGone(CapitalGainsObject* object) { return object->capitalGainsManagedObject()->isDeleted(); }

// Days are local calendar days, so the time of day plays no part in the order. An invalid date
// gives the smallest value and sorts before every real day.
qint64 dayNumber(const QDateTime& date) {
    return date.isValid() ? date.toLocalTime().date().toJulianDay() : std::numeric_limits<qint64>::min();
}

// Not a number sorts first and equals itself, as key-path comparison has it.
int compareCosts(double a, double b) {
    const bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    // Plain < and > are both false for a NaN, which would make it equal to every cost and spoil
    // the order the binary search relies on.
    if (aNaN || bNaN)
        return aNaN == bNaN ? 0 : (aNaN ? -1 : 1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareKeys(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The insertion index of the sorted-array search: an element equal to the new one that the binary search meets
// gets the new one in front of it.
template <class Compare> size_t sortedIndex(const std::vector<CapitalGainsAvailableLot*>& list, Compare compare) {
    // compare tells how a list element stands to the new one: negative if it sorts before. For
    // days 1, 3, 5 and a new 4, the search meets 3 (before), then 5 (after), and returns 2. An
    // empty list gives 0.
    qsizetype n = qsizetype(list.size()), lo = 0, mid = 0;
    int last = 0;
    while (n != 0) {
        const qsizetype half = n / 2;
        mid = lo + half;
        last = compare(list[size_t(mid)]);
        if (last < 0) {
            // For an even n the middle element stays in the range, so that exactly half the
            // elements remain; for an odd n it is passed.
            lo = mid + (n % 2);
            n = half;
        } else if (last > 0) {
            n = half;
        } else {
            // Among several equals the place depends on which one the search meets, not on
            // arrival: a second lot of the same day goes in front of the first, a third between
            // the two.
            break;
        }
    }
    return size_t(last < 0 ? mid + 1 : mid);
}

} // namespace

// At scale 2, 0.125 is scaled to 12.5, rounded to 13 and returned as 0.13; -0.125 gives -0.13.
// Infinities and NaN come back as they are.
double LotAllocationOperation::roundAtScale(long double value, int scale) {
    if (!std::isfinite(value))
        return double(value);
    const long double factor = std::pow(10.0L, scale);
    const long double scaled = value * factor;
    // Past 2^63 at this scale the value has no digits left to round.
    if (std::fabs(scaled) >= 9.2e18L)
        return double(value);
    return double(std::round(scaled) / factor);
}

int LotAllocationOperation::scaleOf(const DecimalBehavior* behavior) {
    if (!behavior || behavior->scale() == DecimalBehavior::NoScale)
        return DefaultScale;
    // A negative scale counts as 0, so nothing is rounded to tens or hundreds.
    return std::clamp(behavior->scale(), 0, 18);
}

// On one day a purchase, a sale of 5 and a sale of 10 come in that order. The constructor's sort
// applies the same rules to values it has already read, so a change to one belongs in the other
// too.
int LotAllocationOperation::compareCapitalGainsObjects(const CapitalGainsObject* a, const CapitalGainsObject* b) {
    const qint64 dayA = dayNumber(a->date()), dayB = dayNumber(b->date());
    if (dayA != dayB)
        return dayA < dayB ? -1 : 1;
    const double soldA = a->unitsSold(), soldB = b->unitsSold();
    const bool sellsA = soldA > 0, sellsB = soldB > 0;
    if (sellsA && sellsB)
        return soldA < soldB ? -1 : (soldA > soldB ? 1 : 0);
    if (sellsA != sellsB)
        return sellsA ? 1 : -1;
    return 0;
}

LotAllocationOperation::LotAllocationOperation(const QList<CapitalGainsObject*>& objects)
    : CapitalGainsOperation(objects) {
    struct Keyed {
        CapitalGainsObject* object;
        qint64 day;
        double sold;
        quint64 serial;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(objects.size()));
    // Day, units and serial are read once per object here, so the sort compares plain values
    // instead of asking the objects again at each comparison.
    for (CapitalGainsObject* o : objects)
        keyed.push_back({o, dayNumber(o->date()), o->unitsSold(), o->capitalGainsManagedObject()->serial()});
    // Ties go by serial, so a rerun over the same books (also after reopening) takes the same order.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.day != b.day)
            return a.day < b.day;
        const bool sellsA = a.sold > 0, sellsB = b.sold > 0;
        if (sellsA != sellsB)
            return sellsB;
        if (sellsA && a.sold != b.sold)
            return a.sold < b.sold;
        return a.serial < b.serial;
    });
    m_objects.reserve(keyed.size());
    for (const Keyed& k : keyed)
        m_objects.push_back(k.object);
}

// Null means no plan: the sale has not been reached, its method is unknown, or the last step has
// used the plan up. An empty list means the sale was planned but found no units.
const std::vector<CapitalGainsLotInstruction>*
LotAllocationOperation::plannedInstructions(CapitalGainsObject* sale) const {
    auto it = m_instructions.find(sale);
    return it == m_instructions.end() ? nullptr : &it->second;
}

// Returns true once the plans have been written. That takes a call of its own after the last
// object, so three live objects need four calls. Deleted objects are passed over within a call and
// do not count as steps.
bool LotAllocationOperation::processNextObject() {
    CapitalGainsObject* object = nullptr;
    while (m_next < m_objects.size() && !object) {
        CapitalGainsObject* candidate = m_objects[m_next++];
        if (!isGone(candidate))
            object = candidate;
    }
    if (!object) {
        processPendingInstructions();
        return true;
    }
    ++m_steps;
    // An object may both purchase and sell, as a split does. Its lot is added first and offered to
    // the sales already waiting; only then is its own sale allocated.
    if (object->unitsPurchased() > 0) {
        addLot(object);
        if (!m_unallocated.empty())
            retryWaitingSales();
    }
    if (object->unitsSold() > 0)
        allocateObject(object);
    return false;
}

void LotAllocationOperation::addLot(CapitalGainsObject* object) {
    // A deque does not move its elements when it grows at the end, so the pointers in both lists
    // stay valid. Both point to the same lot, and units taken through one list are gone from the
    // other as well.
    CapitalGainsAvailableLot* lot = &m_lots.emplace_back(object);
    const qint64 date = lot->dateKey();
    m_lotsByDate.insert(
        m_lotsByDate.begin() +
            qsizetype(sortedIndex(m_lotsByDate, [date](auto* e) { return compareKeys(e->dateKey(), date); })),
        lot);
    const double cost = lot->unitCost();
    m_lotsByPrice.insert(
        m_lotsByPrice.begin() +
            qsizetype(sortedIndex(m_lotsByPrice, [cost](auto* e) { return compareCosts(e->unitCost(), cost); })),
        lot);
}

void LotAllocationOperation::retryWaitingSales() {
    // A copy, because allocateObject removes a sale from m_unallocated once it is filled.
    const std::vector<CapitalGainsObject*> waiting = m_unallocated;
    for (size_t i = 0; i < waiting.size(); ++i) {
        CapitalGainsObject* sale = waiting[i];
        if (isGone(sale) || allocateObject(sale))
            continue;
        // A sale still short stops the retry, unless the next one waiting is of the same day.
        if (i + 1 >= waiting.size() || dayNumber(waiting[i + 1]->date()) != dayNumber(sale->date()))
            break;
    }
}

// Only the list entries go. The lot itself stays in m_lots, so a pointer held by a running
// allocation loop remains valid.
void LotAllocationOperation::removeLot(CapitalGainsAvailableLot* lot) {
    m_lotsByDate.erase(std::remove(m_lotsByDate.begin(), m_lotsByDate.end(), lot), m_lotsByDate.end());
    m_lotsByPrice.erase(std::remove(m_lotsByPrice.begin(), m_lotsByPrice.end(), lot), m_lotsByPrice.end());
}

// The first call plans the whole sale, later calls only what is still short. A sale of 10 that
// finds 6 units plans 6, joins the waiting sales and returns false; when a lot of 8 arrives, the
// next call takes 4 of it, notes the lot as a later one, and returns true.
bool LotAllocationOperation::allocateObject(CapitalGainsObject* sale) {
    const int scale = scaleOf(sale->unitsBehaviour());
    const double sold = sale->unitsSold();
    const FourCharCode method = sale->capitalGainsMethod();
    auto planned = m_instructions.find(sale);
    if (planned != m_instructions.end()) {
        long double taken = 0;
        for (const CapitalGainsLotInstruction& i : planned->second)
            taken += i.units();
        const double needed = roundAtScale(sold - taken, scale);
        std::optional<std::vector<CapitalGainsLotInstruction>> more =
            allocationInstructionsForObject(sale, needed, method);
        if (!more)
            return true;
        // A sale is first allocated at its own step: what it takes afterwards comes from lots bought after it.
        std::vector<CapitalGainsObject*>& later = m_laterLots[sale];
        for (const CapitalGainsLotInstruction& i : *more)
            later.push_back(i.buyTransaction());
        planned->second.insert(planned->second.end(), more->begin(), more->end());
    } else {
        std::optional<std::vector<CapitalGainsLotInstruction>> fresh =
            allocationInstructionsForObject(sale, sold, method);
        // With an unknown method the sale gets no plan and does not wait, so the last step leaves
        // its allocations and book value alone.
        if (!fresh)
            return true;
        // An empty plan is stored too. It marks the sale as already tried, so the next call counts
        // as a retry, and it brings the sale to the last step to be valued even without lots.
        planned = m_instructions.emplace(sale, std::move(*fresh)).first;
        m_planOrder.push_back(sale);
    }
    long double taken = 0;
    for (const CapitalGainsLotInstruction& i : planned->second)
        taken += i.units();
    // Judged at the scale of the units: at scale 2, a sale of 10 with 9.996 taken is full, since
    // 0.004 rounds to zero.
    const bool full = roundAtScale(std::fabs(taken - sold), scale) == 0.0;
    auto waiting = std::find(m_unallocated.begin(), m_unallocated.end(), sale);
    if (full && waiting != m_unallocated.end())
        m_unallocated.erase(waiting);
    else if (!full && waiting == m_unallocated.end())
        m_unallocated.push_back(sale);
    return full;
}

// These must be the same methods that the switch in allocationInstructionsForObject handles; a new
// one has to be added to both.
bool LotAllocationOperation::isKnownMethod(FourCharCode method) {
    return method == FirstInFirstOut || method == LastInFirstOut || method == LowestCostFirst ||
           method == HighestCostFirst;
}

// Takes units lot by lot in the method's order and draws the lots down at once, so a call is no
// trial run: the units are gone for the next sale. A need of 10 against lots of 6 and 8 gives
// instructions for 6 and 4; the first lot leaves the lists and the second keeps 4. When the lots
// run out, the instructions cover less than was asked.
std::optional<std::vector<CapitalGainsLotInstruction>>
LotAllocationOperation::allocationInstructionsForObject(CapitalGainsObject* sale, double unitsNeeded,
                                                        FourCharCode method) {
    const int scale = scaleOf(sale->unitsBehaviour());
    // A copy of the list, because removeLot changes the originals while the loop below runs.
    std::vector<CapitalGainsAvailableLot*> lots;
    switch (method) {
    case FirstInFirstOut:
        lots = m_lotsByDate;
        break;
    case LastInFirstOut:
        lots.assign(m_lotsByDate.rbegin(), m_lotsByDate.rend());
        break;
    case LowestCostFirst:
        lots = m_lotsByPrice;
        break;
    case HighestCostFirst:
        lots.assign(m_lotsByPrice.rbegin(), m_lotsByPrice.rend());
        break;
    default:
        // Different from an empty list, which says that the method is known but no lot had units
        // to give.
        return std::nullopt;
    }
    std::vector<CapitalGainsLotInstruction> instructions;
    double remaining = unitsNeeded;
    for (CapitalGainsAvailableLot* lot : lots) {
        // A split never takes its own new units, nor anything past them.
        if (!(remaining > 0) || lot->capitalGainsObject() == sale)
            break;
        const double available = lot->availableUnits();
        // The lot of a purchase deleted since it was added is still listed; it is skipped here.
        if (!(available > 0) || isGone(lot->capitalGainsObject()))
            continue;
        const double units = available < remaining ? available : remaining;
        instructions.emplace_back(lot->capitalGainsObject(), sale, units);
        // Rounded at the scale, so a binary leftover never reaches another lot.
        remaining = roundAtScale(static_cast<long double>(remaining) - units, scale);
        lot->setAvailableUnits(roundAtScale(static_cast<long double>(available) - units, scale));
        if (!(lot->availableUnits() > 0))
            removeLot(lot);
    }
    return instructions;
}

// The order of the allocations does not matter, but units must be exactly equal. A rerun that
// arrives at the stored allocations therefore rewrites none of them.
bool LotAllocationOperation::shouldReplaceLotAllocations(const QList<CapitalGainsLotAllocation*>& stored,
                                                         const std::vector<CapitalGainsLotInstruction>& instructions) {
    if (instructions.empty())
        return !stored.isEmpty();
    if (size_t(stored.size()) != instructions.size())
        return true;
    for (const CapitalGainsLotInstruction& i : instructions) {
        const bool found = std::any_of(stored.begin(), stored.end(), [&i](const CapitalGainsLotAllocation* a) {
            return a->buyTransaction() == i.buyTransaction() && a->sellTransaction() == i.sellTransaction() &&
                   a->units() == i.units();
        });
        if (!found)
            return true;
    }
    return false;
}

// An allocation without a buyer adds nothing. Without a behaviour the sum stays unrounded, which
// lets valueOfSale add up partial sums and round only the result.
double LotAllocationOperation::bookValueForLotAllocations(const QList<CapitalGainsLotAllocation*>& allocations,
                                                          const DecimalBehavior* behavior) {
    long double sum = 0;
    for (CapitalGainsLotAllocation* a : allocations)
        if (CapitalGainsObject* buyer = a->buyTransaction())
            sum += static_cast<long double>(a->units()) * buyer->unitCost();
    return behavior ? roundAtScale(sum, scaleOf(behavior)) : double(sum);
}

// Reads the sale's stored allocations, so they must be written first. Take a sale of 10 at an own
// cost of 4, with 6 units from earlier lots at 2 and 3 from a later lot at 5. The book value is 12
// + 15 + 1 × 4 = 31; the worth when paid is 12 + 4 × 4 = 28, as the 4 units without an earlier lot
// left at the sale's own cost.
LotAllocationOperation::SaleValue
LotAllocationOperation::valueOfSale(CapitalGainsObject* sale, const std::vector<CapitalGainsObject*>& laterLots) {
    const QList<CapitalGainsLotAllocation*> allocations = sale->lotAllocations();
    const DecimalBehavior* behavior = sale->bookValueBehaviour();
    const auto whole = [&] {
        const double book = bookValueForLotAllocations(allocations, behavior);
        return SaleValue{book, book};
    };
    if (!sale->valuesUnmatchedUnitsAtOwnCost())
        return whole();
    QList<CapitalGainsLotAllocation*> earlier, later;
    long double earlierUnits = 0, laterUnits = 0;
    for (CapitalGainsLotAllocation* a : allocations) {
        const bool isLater = std::find(laterLots.begin(), laterLots.end(), a->buyTransaction()) != laterLots.end();
        (isLater ? later : earlier).append(a);
        (isLater ? laterUnits : earlierUnits) += a->units();
    }
    const int scale = scaleOf(sale->unitsBehaviour());
    // Rounded at the scale, so that a binary leftover is not reported as an unmatched unit.
    const double unmatched =
        roundAtScale(static_cast<long double>(sale->unitsSold()) - earlierUnits - laterUnits, scale);
    // Later lots alone are reason enough to go on: even with every unit matched, the two values
    // can differ.
    if (!(unmatched > 0) && later.isEmpty())
        return whole();
    if (unmatched > 0) {
        // Whoever shows the books tells the user, once: each match of the group would tell again.
        ManagedObject* object = sale->capitalGainsManagedObject();
        NotificationCenter::defaultCenter().post(UnmatchedUnitsNotification, object->managedObjectContext(),
                                                 {{QStringLiteral("object"), objectValue(object)},
                                                  {QStringLiteral("units"), unmatched},
                                                  {QStringLiteral("group"), sale->capitalGainsGroup().description()}});
    }
    // The sale's own cost follows from what it paid and the earlier lots alone, never from the later lots, whose
    // cost may follow from this very sale's entry.
    const double earlierCost = bookValueForLotAllocations(earlier, nullptr);
    const long double ownCost = sale->unmatchedUnitCost(double(earlierUnits), earlierCost);
    // Should the allocations exceed the units sold, the negative rest counts as zero and does not
    // lower the book value.
    const long double book = static_cast<long double>(earlierCost) + bookValueForLotAllocations(later, nullptr) +
                             static_cast<long double>(unmatched > 0 ? unmatched : 0.0) * ownCost;
    const long double whenPaid =
        static_cast<long double>(earlierCost) + (static_cast<long double>(sale->unitsSold()) - earlierUnits) * ownCost;
    if (!behavior)
        return {double(book), double(whenPaid)};
    return {roundAtScale(book, scaleOf(behavior)), roundAtScale(whenPaid, scaleOf(behavior))};
}

// Sales are handled in the order they were first allocated. This matters because valuing reads
// each buyer's current unit cost, which may follow from the entry of a sale handled before.
void LotAllocationOperation::processPendingInstructions() {
    const std::vector<CapitalGainsObject*> sellers = std::move(m_planOrder);
    m_planOrder.clear();
    for (CapitalGainsObject* sale : sellers) {
        auto planned = m_instructions.find(sale);
        const std::vector<CapitalGainsLotInstruction> instructions = std::move(planned->second);
        // The plan is dropped before the check for deletion, so a deleted sale leaves none behind.
        m_instructions.erase(planned);
        if (isGone(sale))
            continue;
        if (shouldReplaceLotAllocations(sale->lotAllocations(), instructions)) {
            for (CapitalGainsLotAllocation* stored : sale->lotAllocations()) {
                sale->deleteLotAllocationObject(stored);
                ++m_deleted;
            }
            for (const CapitalGainsLotInstruction& i : instructions) {
                // The units of a buyer deleted since the planning get no allocation. As
                // valueOfSale goes by what is stored, they count as unmatched where the sale
                // values such units at its own cost.
                if (isGone(i.buyTransaction()))
                    continue;
                CapitalGainsLotAllocation* allocation = sale->newLotAllocationObject();
                allocation->setBuyTransaction(i.buyTransaction());
                allocation->setSellTransaction(sale);
                allocation->setUnits(i.units());
                ++m_inserted;
            }
        }
        const auto later = m_laterLots.find(sale);
        // The value is worked out even when the allocations were left as they are, since a buyer's
        // unit cost may have changed in the meantime.
        const SaleValue value = valueOfSale(sale, later == m_laterLots.end() ? NoLots : later->second);
        // The cost leaves with the units sold, hence the minus sign. Negating zero gives -0.0,
        // which the calls below replace with plain 0.0.
        const double book = -value.book, whenPaid = -value.whenPaid;
        if (book == whenPaid)
            sale->setBookValue(book == 0.0 ? 0.0 : book);
        else
            sale->setBookValueCoveredLater(book == 0.0 ? 0.0 : book, whenPaid == 0.0 ? 0.0 : whenPaid);
    }
    // No stale lots: an object that sold before and sells nothing now keeps neither allocations nor gain.
    for (CapitalGainsObject* object : m_objects) {
        // A sale by an unknown method is passed over here because it still sells, and so keeps its
        // allocations.
        if (isGone(object) || object->unitsSold() > 0 || object->lotAllocationCount() == 0)
            continue;
        m_deleted += object->lotAllocationCount();
        object->clearFormerSale();
    }
}

} // namespace wf
