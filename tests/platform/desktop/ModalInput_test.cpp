/*
 * Checks that while one window holds the input, clicks, keys and closing are refused elsewhere,
 * and that this ends with the hold. Events are sent through the application object, where the hold
 * can stop them before a widget sees them. Counters and the field's text show which events got
 * through.
 */
#include "platform/desktop/ModalInput.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

using namespace wf;

namespace {

// Through the application, as the window system's input arrives.
void click(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The last button argument is the state after the event, so a release carries NoButton where
    // the press carries LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // The key code is 0; the line edit inserts the text the event carries.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

} // namespace

// While a window holds the input, another window's button, field and close refuse the user; the holding window
// and the dialogs it owns take input as before; once the hold ends, so does the refusal.
TEST(ModalInput, OnlyTheHoldingWindowAndItsOwnWindowsTakeInput) {
    QWidget progress;
    auto* stop = new QPushButton(QStringLiteral("Stop"), &progress);
    // Its parent is the progress window, which makes it one of the holder's own dialogs.
    QDialog sheet(&progress);
    auto* answer = new QPushButton(QStringLiteral("OK"), &sheet);
    QWidget books;
    auto* layout = new QVBoxLayout(&books);
    auto* edit = new QPushButton(QStringLiteral("Edit"), &books);
    auto* field = new QLineEdit(&books);
    layout->addWidget(edit);
    layout->addWidget(field);
    for (QWidget* w : {&progress, static_cast<QWidget*>(&sheet), &books})
        w->show();
    int stops = 0, answers = 0, edits = 0;
    QObject::connect(stop, &QPushButton::clicked, [&] { ++stops; });
    QObject::connect(answer, &QPushButton::clicked, [&] { ++answers; });
    QObject::connect(edit, &QPushButton::clicked, [&] { ++edits; });

    // An optional lets the test end the hold midway with reset() and try the same clicks again.
    std::optional<ModalInput> hold;
    hold.emplace(&progress);
    click(edit);
    type(field, QStringLiteral("typed"));
    // close() returns false when the closing is refused.
    EXPECT_FALSE(books.close());
    EXPECT_TRUE(books.isVisible());
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(field->text(), QString());
    click(stop);
    click(answer);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(answers, 1);

    hold.reset();
    click(edit);
    type(field, QStringLiteral("typed"));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(field->text(), QStringLiteral("typed"));
    EXPECT_TRUE(books.close());
}
