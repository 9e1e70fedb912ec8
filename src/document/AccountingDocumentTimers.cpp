/*
 * Runs the document's unattended work: auto-saves, the entry of calendar events that have fallen
 * due, and the remote backup queued after a save. Both repeating timers come from one helper and
 * belong to the document, which drops them in close(). Their ticks check for a locked or closed
 * document before touching the books. An auto-save raises m_isAutoSaving around the save, and
 * keepBackupFile() and writeToURL() read that flag.
 */
#include "document/AccountingDocument.h"

#include "document/CalendarEventProcessor.h"
#include "document/CalendarEventSource.h"
#include "document/DocumentInteraction.h"
#include "document/RemoteBackup.h"
#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"

namespace wf {

namespace {

constexpr double MinimumAutoSaveSeconds = 60.0;
constexpr double MinimumCalendarSeconds = 60.0;

std::unique_ptr<QTimer> repeatingTimer(double seconds, QObject* owner, std::function<void()> tick, const char* where) {
    auto timer = std::make_unique<QTimer>();
    // QTimer counts whole milliseconds in an int, so the product is capped before the cast:
    // 3,000,000 seconds would overflow and becomes 2,147,483,647 ms, about 24.8 days.
    timer->setInterval(int(qMin(seconds * 1000.0, double(std::numeric_limits<int>::max()))));
    // A tick that meets an open sheet or menu is dropped, not queued; the next chance comes one
    // full interval later.
    connectGuarded(
        timer.get(), &QTimer::timeout, owner,
        [owner, tick = std::move(tick)] {
            // Default-mode timers wait while a sheet, alert or menu of the document's windows is open.
            if (ModalDepth::depth(ModalScope::documentWork(owner)) == 0)
                tick();
        },
        where);
    timer->start();
    return timer;
}

} // namespace

void AccountingDocument::installAutoSaveTimer() {
    // The old timer goes first, so an unset, zero or negative interval leaves auto-save off. A
    // positive one is raised to at least 60 seconds: 10 becomes 60.
    m_autoSaveTimer.reset();
    const QVariant value = UserDefaults::standard().objectForKey(AutoSaveIntervalKey);
    const double seconds = UserDefaults::standard().doubleForKey(AutoSaveIntervalKey);
    if (!value.isValid() || !(seconds > 0))
        return;
    m_autoSaveTimer = repeatingTimer(
        qMax(seconds, MinimumAutoSaveSeconds), this, [this] { handleAutoSaveTimer(); },
        "AccountingDocument::handleAutoSaveTimer");
}

void AccountingDocument::installCalendarEventsTimer() {
    // The setting is in minutes: the registered 10 gives 600 seconds. Zero or less falls back to
    // 60 seconds instead of switching the timer off.
    double seconds = UserDefaults::standard().doubleForKey(CalendarEventsCheckIntervalKey) * 60.0;
    if (!(seconds > 0))
        seconds = MinimumCalendarSeconds;
    m_calendarEventTimer = repeatingTimer(
        seconds, this, [this] { processPendingCalendarEvents(); }, "AccountingDocument::runCalendarEventTimer");
}

void AccountingDocument::handleAutoSaveTimer() {
    if (m_locked || isClosed() || fileURL().isEmpty() || !isDocumentEdited())
        return;
    m_isAutoSaving = true;
    Error error;
    const bool saved = saveToURL(fileURL(), fileType(), SaveOperation::AutoSave, &error);
    m_isAutoSaving = false;
    if (!saved)
        log::error(QStringLiteral("Auto-save of \"%1\" failed: %2").arg(displayName(), error.localizedDescription()));
}

void AccountingDocument::setCalendarEventSource(std::unique_ptr<CalendarEventSource> source) {
    m_calendarEventSource = std::move(source);
}

int AccountingDocument::processPendingCalendarEvents() {
    // A locked document enters nothing until its password is given.
    if (m_locked || isClosed() || !m_calendarEventSource)
        return 0;
    CalendarEventProcessor processor(*m_calendarEventSource);
    processor.setOnEntered([this](ManagedObject* event) { m_interaction->listCalendarEvent(event); });
    int entered = 0;
    {
        // What falls due is entered by the books' calendar, not by a step of the user's: an Undo of it would take the
        // entry out of the books but not out of the list, and the next tick would enter the occurrence again.
        const UndoManager::Paused paused(undoManager());
        entered = processor.run(Clock::current().currentDateTime());
    }
    // Undo was paused during the run, so the edit is noted by hand.
    if (entered > 0) {
        noteEditWithoutUndo();
        m_interaction->showScheduledTransactionsMessages();
    }
    // The remainder runs from the event loop, so the returned count covers this pass alone.
    if (processor.more())
        singleShotGuarded(
            0, this, [this] { processPendingCalendarEvents(); }, "AccountingDocument::processPendingCalendarEvents");
    return entered;
}

RemoteBackup& AccountingDocument::remoteBackup() {
    if (!m_remoteBackup)
        m_remoteBackup = std::make_unique<RemoteBackup>(*this);
    return *m_remoteBackup;
}

void AccountingDocument::scheduleRemoteBackup() {
    // Set before the shot fires, so another save meanwhile queues no second backup; a guarded
    // failure clears it, or later saves would schedule none.
    m_remoteBackupPending = true;
    singleShotGuarded(
        0, this, [this] { remoteBackup().backupToDotMac(); }, "AccountingDocument::backupToDotMac",
        [this](const GuardFailure&) { m_remoteBackupPending = false; });
}

} // namespace wf
