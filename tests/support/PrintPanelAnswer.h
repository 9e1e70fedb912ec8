#pragma once
// Answers the toolkit's own print panel as a user does: "Print to File (PDF)" chosen, the file's path typed, then
// a click on Print, from the event loop. For tests of the real panel, not a scripted one.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QTimer>
#include <gtest/gtest.h>

namespace wf::test {

// Answers each print panel that opens while it lives, printing to the path. Polls from the event loop by a
// zero-interval timer, as the user's click comes from it.
class PrintPanelAnswer {
public:
    static constexpr int TurnBound = 20000;

    explicit PrintPanelAnswer(QString pdfPath) : m_path(std::move(pdfPath)) {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    // How many panels were answered.
    int answered() const { return m_answered; }

private:
    static QPrintDialog* openDialog() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPrintDialog*>(window); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    static void click(QAbstractButton* button) {
        const QPoint at = button->rect().center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, button->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(button, &event);
        }
    }

    void poll() {
        QPrintDialog* dialog = openDialog();
        if (!dialog) {
            if (m_answered == 0 && ++m_idleTurns > TurnBound) {
                m_timer.stop();
                ADD_FAILURE() << "no print panel opened";
            }
            return;
        }
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QAbstractButton* print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        if (!printers || !file || !print) {
            m_timer.stop();
            ADD_FAILURE() << "the print panel has no printer list, file field or Print button";
            dialog->reject();
            return;
        }
        const int pdf = printers->findText(QStringLiteral("PDF"), Qt::MatchContains);
        EXPECT_GE(pdf, 0) << "the print panel offers no PDF file";
        printers->setCurrentIndex(pdf);
        file->setText(m_path);
        ++m_answered;
        click(print);
    }

    QString m_path;
    QTimer m_timer;
    int m_idleTurns = 0;
    int m_answered = 0;
};

} // namespace wf::test
