#pragma once

#include "platform/core/Exception.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace wf {

// What a guarded call threw.
struct GuardFailure {
    QString name;   // the Exception's name, "std::exception" or "unknown exception"
    QString reason; // the Exception's reason or what()
    QString where;  // the entry point given to the guard
};

// Told of a failure after it has been logged, e.g. to end a task with status 2.
using GuardFailureHandler = std::function<void(const GuardFailure&)>;

namespace detail {
// Logs "Error: <name>: <reason>" (with " (in <where>)" when given) and calls the handler,
// whose own exceptions are logged and swallowed too.
void reportGuardFailure(const GuardFailure& failure, const GuardFailureHandler& onFailure) noexcept;
} // namespace detail

// Every entry from the event loop (slot, timer, event handler) runs through this: nothing it throws
// reaches Qt. Answers true when f returned normally.
template <class F> bool guarded(F&& f, const char* where, const GuardFailureHandler& onFailure = {}) noexcept {
    try {
        std::forward<F>(f)();
        return true;
    } catch (const Exception& e) {
        detail::reportGuardFailure({e.name(), e.reason(), QString::fromUtf8(where)}, onFailure);
    } catch (const std::exception& e) {
        detail::reportGuardFailure(
            {QStringLiteral("std::exception"), QString::fromUtf8(e.what()), QString::fromUtf8(where)}, onFailure);
    } catch (...) {
        detail::reportGuardFailure(
            {QStringLiteral("unknown exception"), QStringLiteral("not a std::exception"), QString::fromUtf8(where)},
            onFailure);
    }
    return false;
}

namespace detail {
template <class F, class Tuple, std::size_t... I> constexpr bool invocableWithFirst(std::index_sequence<I...>) {
    return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
}

// Calls f with the longest prefix of the arguments it accepts, as Qt does for slots.
template <std::size_t N, class F, class Tuple> void callWithPrefix(F& f, Tuple& args) {
    if constexpr (invocableWithFirst<F, Tuple>(std::make_index_sequence<N>())) {
        [&]<std::size_t... I>(std::index_sequence<I...>) { f(std::get<I>(args)...); }
        (std::make_index_sequence<N>());
    } else {
        static_assert(N > 0, "the functor accepts no prefix of the signal's arguments");
        if constexpr (N > 0)
            callWithPrefix<N - 1>(f, args);
    }
}
} // namespace detail

// QObject::connect whose functor runs through the guard. The connection ends with context.
template <class Sender, class Signal, class Functor>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, const QObject* context, Functor functor,
                                       const char* where, GuardFailureHandler onFailure = {}) {
    return QObject::connect(
        sender, signal, context,
        [functor = std::move(functor), where, onFailure = std::move(onFailure)](const auto&... args) mutable -> void {
            auto tuple = std::forward_as_tuple(args...);
            guarded([&] { detail::callWithPrefix<sizeof...(args)>(functor, tuple); }, where, onFailure);
        });
}

// QTimer::singleShot through the guard; nothing runs once context (not null) is gone.
template <class Functor>
void singleShotGuarded(int msec, const QObject* context, Functor functor, const char* where,
                       GuardFailureHandler onFailure = {}) {
    QTimer::singleShot(msec, context,
                       [functor = std::move(functor), where, onFailure = std::move(onFailure)]() mutable {
                           guarded(functor, where, onFailure);
                       });
}

} // namespace wf
