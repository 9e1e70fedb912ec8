#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace wf {

struct Notification {
    QString name;
    const void* sender = nullptr; // the posting object, compared by identity
    QVariantMap userInfo;
};

// Synchronous delivery on the main thread. Observers may add or remove observers (themselves
// included) while a notification is delivered; one removed during delivery is not called after.
class NotificationCenter {
public:
    using Token = uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // An empty name matches every name; a null sender matches every sender.
    Token addObserver(const QString& name, const void* sender, Handler handler);
    void removeObserver(Token token);
    // Whether an observer, of any sender, would see a notification of this name: lets posters skip building
    // user info nobody reads.
    bool hasObservers(const QString& name) const;
    // The same for a notification of this name from this sender.
    bool hasObservers(const QString& name, const void* sender) const;
    // Grows with every observer added or removed: an answer of hasObservers holds while it stays the same.
    quint64 observersGeneration() const { return m_generation; }
    void post(const Notification& notification);
    void post(const QString& name, const void* sender, const QVariantMap& userInfo = {}) {
        post(Notification{name, sender, userInfo});
    }

private:
    struct Slot {
        Handler handler;
        bool alive = true;
    };
    struct Entry {
        Token token;
        const void* sender;
        std::shared_ptr<Slot> slot;
    };
    // Observers by name, in registration order; the null name holds those that observe every name.
    QHash<QString, std::vector<Entry>> m_byName;
    QHash<Token, QString> m_nameOfToken;
    Token m_next = 1;
    quint64 m_generation = 0;
};

// Removes its observation when it goes away.
class NotificationObservation {
public:
    NotificationObservation() = default;
    NotificationObservation(const QString& name, const void* sender, NotificationCenter::Handler handler,
                            NotificationCenter& center = NotificationCenter::defaultCenter())
        : m_center(&center), m_token(center.addObserver(name, sender, std::move(handler))) {}
    NotificationObservation(NotificationObservation&& o) noexcept { *this = std::move(o); }
    NotificationObservation& operator=(NotificationObservation&& o) noexcept {
        reset();
        m_center = o.m_center;
        m_token = o.m_token;
        o.m_center = nullptr;
        return *this;
    }
    ~NotificationObservation() { reset(); }
    void reset() {
        if (m_center)
            m_center->removeObserver(m_token);
        m_center = nullptr;
    }

private:
    NotificationCenter* m_center = nullptr;
    NotificationCenter::Token m_token = 0;
};

} // namespace wf
