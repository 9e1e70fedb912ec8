#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace wf {

class Object;

enum class KeyValueChangeKind { Setting = 1, Insertion, Removal, Replacement };

// How a to-many set is being changed; maps onto a change kind: union → insertion,
// minus and intersect → removal, set → replacement.
enum class SetMutation { Union = 1, Minus, Intersect, Set };

// What an observer is told. For a setting, oldValue and newValue are the key's values before and
// after. For a set mutation they are QVariantLists of the objects removed (oldValue) and added
// (newValue); a list the change kind does not have is left nil.
struct KeyValueChange {
    Object* object = nullptr;
    QString key;
    KeyValueChangeKind kind = KeyValueChangeKind::Setting;
    QVariant oldValue;
    QVariant newValue;
};

using KeyValueCallback = std::function<void(const KeyValueChange&)>;

struct KeyValueObserverSlot;

// Ends its observation when it goes away or on remove(); safe to outlive the observed object.
class [[nodiscard]] ObservationToken {
public:
    ObservationToken() = default;
    explicit ObservationToken(std::shared_ptr<KeyValueObserverSlot> slot) : m_slot(std::move(slot)) {}
    ObservationToken(ObservationToken&&) noexcept = default;
    ObservationToken& operator=(ObservationToken&& other) noexcept {
        if (this != &other) {
            remove();
            m_slot = std::move(other.m_slot);
        }
        return *this;
    }
    ObservationToken(const ObservationToken&) = delete;
    ObservationToken& operator=(const ObservationToken&) = delete;
    ~ObservationToken() { remove(); }

    void remove();
    // False once removed or once the observed object is gone.
    bool isActive() const;

private:
    std::shared_ptr<KeyValueObserverSlot> m_slot;
};

} // namespace wf
