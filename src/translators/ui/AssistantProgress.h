#pragma once

#include <QString>

class QLabel;
class QProgressBar;
class QWidget;

namespace wf {

struct Notification;
class PagedWindowController;

// The bar, seconds-left and caption of an import or export assistant's progress page.
struct AssistantProgress {
    QProgressBar* bar = nullptr;
    QLabel* countdown = nullptr;
    QLabel* caption = nullptr;

    // A page of the caption, the bar and the seconds left, centred one under another; fills the three.
    QWidget* makePage();

    // A fraction done after so many seconds: the bar in thousandths, the seconds left once they can be told.
    void show(float fraction, double elapsedSeconds, const QString& text) const;
    // From a translator's update notification: its range, start time and caption.
    void showTranslatorUpdate(const Notification& update) const;
    void showDone() const;
};

// The sheet of a translator that failed, its reason under the title; the assistant closes once it is answered.
void alertTranslatorFailure(PagedWindowController& assistant, const QString& title, const Notification& finish);

} // namespace wf
