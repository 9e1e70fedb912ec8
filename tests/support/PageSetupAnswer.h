#pragma once
// Answers the toolkit's own page setup dialog as a user does: the paper picked by name, the orientation, the
// margins typed in points, then OK; or Cancel. For tests of the real panel, not a scripted one.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace wf::test {

struct PageSetupChoice {
    QString paper; // as the dialog lists it: "A4", "Letter"
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins; // left, top, right, bottom, in points
};

// Answers the next page setup dialog that opens while it lives: with the choice and OK, or with Cancel when
// there is none. Polls from the event loop by a zero-interval timer, so it answers a dialog run by exec().
class PageSetupAnswer {
public:
    static constexpr int TurnBound = 20000;

    explicit PageSetupAnswer(std::optional<PageSetupChoice> choice) : m_choice(std::move(choice)) {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    bool answered() const { return m_answered; }

private:
    static QPageSetupDialog* openDialog() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QPageSetupDialog*>(window); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    template <class T> static T* part(QWidget* dialog, const char* name) {
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << "the page setup dialog has no " << name;
        return found;
    }

    void choose(QPageSetupDialog* dialog) {
        const PageSetupChoice& choice = *m_choice;
        // Margins are typed in points.
        if (auto* units = part<QComboBox>(dialog, "unitCombo"))
            for (int i = 0; i < units->count(); ++i)
                if (units->itemData(i).value<QPageLayout::Unit>() == QPageLayout::Point ||
                    units->itemText(i).startsWith(QLatin1String("Point"))) {
                    // The dialog follows the user's pick of a unit (activated), not a set index.
                    units->setCurrentIndex(i);
                    emit units->activated(i);
                }
        if (auto* paper = part<QComboBox>(dialog, "pageSizeCombo")) {
            int index = paper->findText(choice.paper);
            if (index < 0)
                index = paper->findText(choice.paper, Qt::MatchStartsWith);
            EXPECT_GE(index, 0) << "no paper named " << choice.paper.toStdString();
            paper->setCurrentIndex(index);
        }
        const char* turn = choice.orientation == QPageLayout::Landscape ? "landscape" : "portrait";
        if (auto* button = part<QAbstractButton>(dialog, turn))
            button->click();
        const std::pair<const char*, double> margins[] = {{"leftMargin", choice.margins.left()},
                                                          {"topMargin", choice.margins.top()},
                                                          {"rightMargin", choice.margins.right()},
                                                          {"bottomMargin", choice.margins.bottom()}};
        for (const auto& [name, value] : margins)
            if (auto* box = part<QDoubleSpinBox>(dialog, name))
                box->setValue(value);
    }

    void poll() {
        if (++m_turns > TurnBound) {
            m_timer.stop();
            ADD_FAILURE() << "no page setup dialog opened";
            return;
        }
        QPageSetupDialog* dialog = openDialog();
        if (!dialog)
            return;
        m_timer.stop();
        m_answered = true;
        if (!m_choice) {
            dialog->reject();
            return;
        }
        choose(dialog);
        dialog->accept();
    }

    std::optional<PageSetupChoice> m_choice;
    QTimer m_timer;
    int m_turns = 0;
    bool m_answered = false;
};

} // namespace wf::test
