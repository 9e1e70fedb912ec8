/*
 * Builds an assistant's progress page and keeps it current from the notifications a translator
 * posts. makePage creates the widgets and must run before the show methods, which use the stored
 * pointers without a null check. An update's range and start time are turned into a fraction and
 * elapsed seconds, and show puts these on the bar and the countdown. A failed run ends in a sheet
 * instead.
 */
#include "translators/ui/AssistantProgress.h"

#include "foundation/CountdownFormatter.h"
#include "platform/core/Alert.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/SheetPresenter.h"
#include "translators/ImportAssistantFlow.h"
#include "translators/Translator.h"
#include "uikit/ui/AssistantPage.h"
#include "uikit/ui/PagedWindowController.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace wf {

QWidget* AssistantProgress::makePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    caption = AssistantPage::plainLabel(QString(), page);
    bar = new QProgressBar(page);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    countdown = AssistantPage::plainLabel(QString(), page);
    layout->addStretch(1);
    layout->addWidget(caption);
    layout->addWidget(bar);
    layout->addWidget(countdown);
    layout->addStretch(1);
    return page;
}

// The countdown is cleared when no estimate comes back, so an old figure does not linger.
void AssistantProgress::show(float fraction, double elapsedSeconds, const QString& text) const {
    if (const auto left = ImportAssistantFlow::secondsLeft(elapsedSeconds, fraction))
        countdown->setText(CountdownFormatter().stringForObjectValue(double(*left)));
    else
        countdown->clear();
    // The product is cut to a whole number: a fraction of 0.25 gives 250 of the bar's 1000.
    bar->setValue(int(fraction * 1000));
    caption->setText(text);
}

// A range that is not a pair counts as no progress, and a missing start time as no time elapsed.
void AssistantProgress::showTranslatorUpdate(const Notification& update) const {
    const QVariantList range = update.userInfo.value(Translator::ProgressRangeKey).toList();
    const float fraction =
        range.size() == 2 ? ImportAssistantFlow::progressFraction(range[0].toDouble(), range[1].toDouble()) : 0.0f;
    const QDateTime start = update.userInfo.value(Translator::StartTimeKey).toDateTime();
    const double elapsed = start.isValid() ? start.msecsTo(Clock::current().currentDateTime()) / 1000.0 : 0.0;
    show(fraction, elapsed, update.userInfo.value(Translator::CaptionKey).toString());
}

void AssistantProgress::showDone() const {
    countdown->setText(CountdownFormatter().stringForObjectValue(0.0));
    bar->setValue(1000);
}

// Whatever the answer, the assistant closes; the callback holds it by reference, so it must still
// exist then.
void alertTranslatorFailure(PagedWindowController& assistant, const QString& title, const Notification& finish) {
    Alert alert;
    alert.title = title;
    alert.message = finish.userInfo.value(Translator::ReasonKey).toString();
    SheetPresenter::current().beginAlert(alert, assistant.window(), &assistant,
                                         [&assistant](SheetPresenter::Answer) { assistant.close(); });
}

} // namespace wf
