#include "platform/core/SliceTimer.h"

#include "platform/core/ModalDepth.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <algorithm>

namespace wf {

namespace {

// A turn of the event loop starts with the first tick after the last turn's marker was delivered: the marker is
// posted by that first tick, and posted events are sent only between passes over the due timers.
class TurnMarker : public QObject {
public:
    static constexpr QEvent::Type Type = QEvent::Type(QEvent::User + 0x5174);
    bool pending = false;
    double spent = 0; // by the ticks of this turn so far
    int depth = 0;    // ticks running, a nested event loop's inside an outer one

    bool event(QEvent* event) override {
        if (event->type() != Type)
            return QObject::event(event);
        pending = false;
        return true;
    }
};

TurnMarker* turnMarker() {
    static QPointer<TurnMarker> marker;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    if (!marker) {
        marker = new TurnMarker;
        marker->setParent(app);
    }
    return marker;
}

} // namespace

double SliceTimer::turnShare(double seconds) {
    const TurnMarker* marker = turnMarker();
    // The first tick of a turn is given all it asks for: alone, a worker keeps its own length.
    if (!marker || marker->depth == 0 || marker->spent <= 0)
        return seconds;
    return std::min(seconds, std::max(MinimumShare, TurnSeconds - marker->spent));
}

SliceTimer::SliceTimer(Tick tick, const char* where, GuardFailureHandler onFailure)
    : m_tick(std::move(tick)), m_where(where), m_onFailure(std::move(onFailure)) {
    m_timer.setSingleShot(false);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fire(); });
}

void SliceTimer::start() {
    if (!m_timer.isActive())
        m_timer.start(waits() ? ModalPollInterval : 0);
}

void SliceTimer::stop() { m_timer.stop(); }

void SliceTimer::deferNextTick(int milliseconds) {
    if (m_timer.isActive() && !waits())
        m_timer.setInterval(milliseconds);
}

bool SliceTimer::waits() const { return ModalDepth::depth(m_scope) > m_depthAllowed; }

void SliceTimer::fire() {
    if (waits()) {
        if (m_timer.interval() != ModalPollInterval)
            m_timer.setInterval(ModalPollInterval);
        return;
    }
    if (m_timer.interval() != 0)
        m_timer.setInterval(0);
    // Copies, so that a tick that destroys this timer's owner leaves nothing dangling.
    Tick tick = m_tick;
    GuardFailureHandler onFailure = m_onFailure;
    TurnMarker* marker = turnMarker();
    if (!marker) {
        guarded(tick, m_where, onFailure);
        return;
    }
    QPointer<TurnMarker> alive(marker);
    if (!marker->pending) {
        marker->pending = true;
        marker->spent = 0;
        QCoreApplication::postEvent(marker, new QEvent(TurnMarker::Type));
    }
    const double began = Clock::current().now();
    ++marker->depth;
    guarded(tick, m_where, onFailure);
    if (!alive)
        return;
    // A tick inside another's nested event loop is already part of the outer tick's time.
    if (--marker->depth == 0)
        marker->spent += Clock::current().now() - began;
}

} // namespace wf
