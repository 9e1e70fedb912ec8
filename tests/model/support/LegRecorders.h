/*
 * Stands in for the shared capital-gains manager and listens to one context's change
 * notifications, so that a test can read afterwards what the model reported. Scope swaps the
 * recorder in and puts the previous manager back; the log subscribes when it is built and picks
 * out entries by key on request. Both keep plain object pointers, good only while those objects
 * live.
 */
#pragma once

#include "model/CapitalGainsManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/Notifying.h"

#include <QList>
#include <memory>

namespace wf::test {

// Installed for its lifetime in place of the shared capital-gains manager; records what is handed over.
class RecordingCapitalGainsManager : public CapitalGainsManager {
public:
    struct Scope {
        Scope() {
            auto owned = std::make_unique<RecordingCapitalGainsManager>();
            // The raw pointer is taken before the move, since install takes over the ownership; it
            // is good only while the recorder stays installed.
            manager = owned.get();
            previous = CapitalGainsManager::install(std::move(owned));
        }
        ~Scope() { CapitalGainsManager::install(std::move(previous)); }
        RecordingCapitalGainsManager* manager;
        std::unique_ptr<CapitalGainsManager> previous;
    };

    void invalidateCapitalGainsObject(ManagedObject* object) override { objects.append(object); }
    void invalidateCapitalGainsGroup(const CapitalGainsGroup& group) override { groups.append(group); }
    void processPendingCapitalGainsObjects() override {}
    void disableCapitalGainCalculations() override {}
    void enableCapitalGainCalculations() override {}
    // Stays true even after a disable, so a caller that asks first still hands its objects over.
    bool capitalGainCalculationsEnabled() const override { return true; }

    QList<ManagedObject*> objects;
    QList<CapitalGainsGroup> groups;
};

// Every change notification one context posts, in order.
class NotificationLog {
public:
    struct Entry {
        QString name;
        ManagedObject* object;
        QString key;
        QVariantMap userInfo;
    };

    explicit NotificationLog(const void* context) {
        // The callback holds this, so the log has to stay at one address while it observes.
        for (const QString& name :
             {Notifying::DidUpdateNotification, Notifying::DidInsertNotification, Notifying::DidRemoveNotification})
            m_observations.emplace_back(name, context, [this](const Notification& n) {
                entries.append({n.name, objectAs<ManagedObject>(n.userInfo.value(Notifying::ObjectKey)),
                                n.userInfo.value(Notifying::KeyKey).toString(), n.userInfo});
            });
    }

    // Without an object, entries of any object match; the order of posting is kept.
    QList<Entry> forKey(const QString& key, const ManagedObject* object = nullptr) const {
        QList<Entry> out;
        for (const Entry& e : entries)
            if (e.key == key && (!object || e.object == object))
                out.append(e);
        return out;
    }

    QList<Entry> entries;

private:
    std::vector<NotificationObservation> m_observations;
};

} // namespace wf::test
