#include "translators/Translator.h"

#include "legacy/KXTimerTask.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreFile.h"

namespace wf {

namespace {

QVariantList rangeValue(const Translator::Range& range) { return {range.location, range.length}; }

// The write's cursor, kept in the task's user info.
const QString SegmentsKey = QStringLiteral("segments");
const QString ObjectsKey = QStringLiteral("objects");
const QString RangeKey = QStringLiteral("progressRange");

} // namespace

void Translator::internaliseInBackground(bool background) {
    auto task =
        KXTimerTask::create(shared_from_this(), &Translator::internaliseStep, &Translator::internaliseDidTerminate);
    setTimerTask(task);
    m_completed = false;
    beginRead();
    task->runInBackground(background);
}

bool Translator::internaliseStep(KXTimerTask& task, bool willYield) {
    const UndoManager::Step::Slice slice(m_undoStep ? m_undoStep() : nullptr);
    const bool more = m_progressRange.location < m_progressRange.length;
    Object* object = more ? internaliseNext() : nullptr;
    if (willYield)
        NotificationCenter::defaultCenter().post(DidUpdateNotification, this,
                                                 {{StartTimeKey, task.startTime()},
                                                  {ProgressRangeKey, rangeValue(m_progressRange)},
                                                  {CaptionKey, captionForObject(object)}});
    return more;
}

void Translator::internaliseDidTerminate(KXTimerTask& task) {
    // The clean-up is still part of the read.
    std::optional<UndoManager::Step::Slice> slice(std::in_place, m_undoStep ? m_undoStep() : nullptr);
    // Undo comes back on whatever the status, after the clean-up that is still part of the read. A failing
    // clean-up is logged: the finish notification must go out all the same.
    try {
        // The reader drops its unfinished records first, so their legs do not make an untitled account.
        readDidTerminate(task);
        fixOrphanedTransactions();
    } catch (const Exception& e) {
        log::error(e.reason());
    } catch (const std::exception& e) {
        log::error(QString::fromUtf8(e.what()));
    }
    endRead();
    // Set aside before the finish is told: its observers may keep or take back the step.
    slice.reset();
    if (m_timerTask.get() == &task)
        m_timerTask.reset();
    m_completed = task.terminationStatus() == KXTimerTask::StatusSuccess;
    postFinish(task);
}

uint32_t Translator::numberOfObjectsForSegment(const QVariant& segment) {
    return uint32_t(objectsForSegment(segment).size());
}

void Translator::externaliseSegments(const QVariantList& segments) {
    resetExternalRepresentation();
    m_writeError.clear();
    uint32_t total = 0;
    for (const QVariant& segment : segments)
        total += numberOfObjectsForSegment(segment);
    QVariantList cursorSegments{QVariant()}; // the null marker stands first
    cursorSegments.append(segments);
    auto task =
        KXTimerTask::create(shared_from_this(), &Translator::externaliseStep, &Translator::externaliseDidTerminate);
    task->setUserInfo(
        QVariantMap{{SegmentsKey, cursorSegments}, {ObjectsKey, QVariantList()}, {RangeKey, rangeValue({0, total})}});
    setTimerTask(task);
    m_completed = false;
    task->launch();
}

bool Translator::externaliseStep(KXTimerTask& task, bool willYield) {
    // The lists are taken out of the user info, so no step copies them: a step stays constant time.
    QVariantMap cursor = task.userInfo().toMap();
    task.setUserInfo(QVariant());
    QVariantList segments = cursor.take(SegmentsKey).toList();
    QVariantList objects = cursor.take(ObjectsKey).toList();
    const QVariantList range = cursor.value(RangeKey).toList();
    Range progress{range.value(0).toUInt(), range.value(1).toUInt()};
    QVariant segment = segments.value(0);
    bool notify = willYield;
    auto store = [&] {
        cursor.insert(SegmentsKey, QVariant(std::move(segments)));
        cursor.insert(ObjectsKey, QVariant(std::move(objects)));
        cursor.insert(RangeKey, rangeValue(progress));
        task.setUserInfo(std::move(cursor));
    };
    if (objects.isEmpty()) {
        if (segment.isValid())
            didExternaliseObjects(objectsForSegment(segment), segment);
        if (!segments.isEmpty())
            segments.removeFirst();
        bool finished = true;
        notify = true;
        if (!segments.isEmpty()) {
            segment = segments.first();
            objects = objectsForSegment(segment);
            willExternaliseObjects(objectsForSegment(segment), segment);
            finished = false;
        }
        if (objects.isEmpty()) {
            store();
            return !finished;
        }
    }
    const QVariant object = objects.takeFirst();
    externaliseObject(object, segment);
    ++progress.location;
    store();
    if (notify) {
        QVariantMap info{{StartTimeKey, task.startTime()},
                         {ProgressRangeKey, rangeValue(progress)},
                         {CaptionKey, captionForValue(object)}};
        const QString subcaption = subcaptionForValue(object);
        if (!subcaption.isNull())
            info.insert(SubcaptionKey, subcaption);
        NotificationCenter::defaultCenter().post(DidUpdateNotification, this, info);
    }
    return true;
}

void Translator::externaliseDidTerminate(KXTimerTask& task) {
    if (m_timerTask.get() == &task)
        m_timerTask.reset();
    m_completed = task.terminationStatus() == KXTimerTask::StatusSuccess;
    if (m_completed) {
        // UTF-8, the Linux 8-bit default; written beside the target, flushed and renamed over it, so a failed
        // or cut-short write leaves the old file as it was.
        const QByteArray bytes = m_externalRepresentation.toUtf8();
        Error error;
        const bool written = StoreFile::writeAtomically(
            exportFile(),
            [&](QIODevice& out, QString* reason) {
                if (out.write(bytes) == bytes.size())
                    return true;
                *reason = out.errorString();
                return false;
            },
            &error);
        if (!written) {
            QString failure = StoreError::reason(error);
            if (failure.isEmpty())
                failure = error.localizedDescription();
            m_completed = false;
            m_writeError = QStringLiteral("The file \"%1\" could not be written: %2").arg(exportFile(), failure);
            log::error(m_writeError);
            QVariantMap info{{StatusKey, int(KXTimerTask::StatusFailure)}, {ReasonKey, m_writeError}};
            NotificationCenter::defaultCenter().post(DidFinishNotification, this, info);
            return;
        }
    }
    postFinish(task);
}

} // namespace wf
