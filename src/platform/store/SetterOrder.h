#pragma once

#include "platform/core/KeyValueObservers.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/Notifying.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <type_traits>

namespace wf {

enum class Posting { None, Update };

// The one setter order of every entity attribute and to-one relationship:
//   1. the old value (the primitive value, which is what every getter answers);
//   2. willChangeValueForKey;
//   3. the will-hook with the proposed value, answering the value to store;
//   4. the primitive store (inverse relationships kept, change tracked, undo registered);
//   5. the did-hook with the old value;
//   6. didChangeValueForKey;
//   7. with Posting::Update, the update notification with the old and the stored value.
// Hooks are member functions of the entity or callables; pass nullptr for a hook the key does not have.
//
//   void LedgerTransaction::setAmount(double amount) {
//       SetterOrder::set(this, QStringLiteral("amount"), amount, Posting::Update,
//                        &LedgerTransaction::willSetAmount, &LedgerTransaction::didSetAmount);
//   }
//
// Register such setters in the key table with KeyNotification::Manual: the setter brackets itself.
class SetterOrder {
public:
    // Key is a QString, or the PropertyKey constant of the entity's class (whose slot is remembered).
    template <class Self, class T, class Will = std::nullptr_t, class Did = std::nullptr_t, class Key = QString>
    static T set(Self* self, const Key& key, const T& proposed, Posting posting, Will will = nullptr,
                 Did did = nullptr) {
        const T oldValue = self->template primitive<T>(key);
        self->willChangeValueForKey(key);
        T value = proposed;
        try {
            if constexpr (!std::is_null_pointer_v<Will>)
                value = callHook<T>(self, will, proposed);
            if (!self->storePrimitive(value, key))
                self->setPrimitiveValueForKey(keyvalue_detail::toVariant<T>(value), key);
            if constexpr (!std::is_null_pointer_v<Did>)
                callHook<void>(self, did, oldValue);
        } catch (...) {
            KeyValueObservers::abandonChange(*self, key);
            throw;
        }
        self->didChangeValueForKey(key);
        if (posting == Posting::Update && Notifying::updatesObserved(self))
            self->postUpdateForKey(key, keyvalue_detail::toVariant<T>(oldValue), keyvalue_detail::toVariant<T>(value));
        return value;
    }

private:
    template <class R, class Self, class Hook, class T> static R callHook(Self* self, Hook hook, const T& value) {
        if constexpr (std::is_member_function_pointer_v<Hook>)
            return static_cast<R>(std::invoke(hook, *self, value));
        else
            return static_cast<R>(std::invoke(hook, value));
    }
};

} // namespace wf
