#pragma once

#include <QString>
#include <atomic>

namespace wf {

// A property key held in a constant by an entity class (its Key struct): a QString everywhere, and remembers the
// slot its typed accessors last found for it, together with the layout it was found in, so that a typed getter
// or setter indexes the slot directly instead of looking the name up on every call. A layout's id is never given
// to another, so a remembered slot never answers for a layout it was not found in.
class PropertyKey : public QString {
public:
    explicit PropertyKey(const QString& name) : QString(name) {}
    PropertyKey(const PropertyKey& other) : QString(other) {}
    PropertyKey& operator=(const PropertyKey&) = delete;

    // The slot remembered for the layout with this id, -1 when none is.
    int slotIn(quint64 layoutId) const {
        const quint64 packed = m_slot.load(std::memory_order_relaxed);
        return (packed >> SlotBits) == layoutId ? int(packed & SlotMask) : -1;
    }
    void remember(quint64 layoutId, int slot) const {
        if (quint64(slot) <= SlotMask)
            m_slot.store((layoutId << SlotBits) | quint64(slot), std::memory_order_relaxed);
    }

private:
    static constexpr int SlotBits = 20;
    static constexpr quint64 SlotMask = (quint64(1) << SlotBits) - 1;
    // The layout's id in the high bits, the slot in the low ones; ids start at 1, so 0 remembers nothing.
    mutable std::atomic<quint64> m_slot{0};
};

} // namespace wf
