/*
 * Lets the user pick a date format or put one together from leading zeros, century and separator,
 * with a sample beside it. The state lives in m_choices and the widgets mirror it: each edit goes
 * to m_choices first, then showChoices redraws the controls and the sample from it. Menu commands
 * take the same path as the widgets. The signals connected here are those Qt sends for user
 * actions, so a redraw does not set off another edit.
 */
#include "translators/ui/DateFormatsViewController.h"

#include "foundation/CalendarDateFormatter.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>

namespace wf {

// Without a system short format the choices start from their own defaults. The controls are
// children of m_view and are deleted with it.
DateFormatsViewController::DateFormatsViewController(QWidget* parent,
                                                     const std::optional<QString>& systemShortDateFormat)
    : m_choices(systemShortDateFormat ? DateFormatChoices(*systemShortDateFormat) : DateFormatChoices()) {
    m_view = new QWidget(parent);
    m_view->setObjectName(QStringLiteral("dateFormatsView"));
    m_popUp = new QComboBox(m_view);
    m_popUp->setObjectName(QStringLiteral("dateFormatPopUpButton"));
    m_dayZero = new QCheckBox(tr("Leading zero for day"), m_view);
    m_dayZero->setObjectName(QStringLiteral("leadingZeroForDayButton"));
    m_monthZero = new QCheckBox(tr("Leading zero for month"), m_view);
    m_monthZero->setObjectName(QStringLiteral("leadingZeroForMonthButton"));
    m_century = new QCheckBox(tr("Show century"), m_view);
    m_century->setObjectName(QStringLiteral("showCenturyButton"));
    m_separator = new QLineEdit(m_view);
    m_separator->setObjectName(QStringLiteral("separatorTextField"));
    m_separator->setMaximumWidth(m_separator->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")));
    m_sample = new QLabel(m_view);
    m_sample->setObjectName(QStringLiteral("sampleDateTextField"));
    // Plain text keeps a typed separator such as < from being read as markup.
    m_sample->setTextFormat(Qt::PlainText);
    m_sampleInfo = new QLabel(m_view);
    m_sampleInfo->setObjectName(QStringLiteral("sampleDateInfoTextField"));
    m_sampleInfo->setTextFormat(Qt::PlainText);

    auto* form = new QFormLayout(m_view);
    form->addRow(tr("Date format:"), m_popUp);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_dayZero);
    boxes->addWidget(m_monthZero);
    boxes->addWidget(m_century);
    boxes->addStretch(1);
    form->addRow(QString(), boxes);
    form->addRow(tr("Separator:"), m_separator);
    auto* samples = new QHBoxLayout;
    samples->addWidget(m_sample);
    samples->addWidget(m_sampleInfo);
    samples->addStretch(1);
    form->addRow(tr("Sample:"), samples);

    // activated is sent when the user picks a row, even the current one, and not when code sets
    // the index.
    connect(m_popUp, &QComboBox::activated, this, &DateFormatsViewController::chooseDateFormat);
    // clicked, unlike toggled, is not sent by setChecked, so showChoices can set the box without
    // coming back here.
    connect(m_dayZero, &QCheckBox::clicked, this, [this](bool on) {
        m_choices.setLeadingZeroForDay(on);
        showChoices();
    });
    connect(m_monthZero, &QCheckBox::clicked, this, [this](bool on) {
        m_choices.setLeadingZeroForMonth(on);
        showChoices();
    });
    connect(m_century, &QCheckBox::clicked, this, [this](bool on) {
        m_choices.setShowsCentury(on);
        showChoices();
    });
    // Only the user's typing: setting the text from the choices must not come back here.
    connect(m_separator, &QLineEdit::textEdited, this, &DateFormatsViewController::separatorEdited);

    registerAction(cmd::ChooseDateFormat, [this](const ActionSender&) { chooseDateFormat(m_popUp->currentIndex()); });
    // click() flips the box and sends clicked, so the command runs the handler above; on a
    // disabled box it does nothing.
    registerAction(cmd::UseLeadingZeroForDay, [this](const ActionSender&) { m_dayZero->click(); });
    registerAction(cmd::UseLeadingZeroForMonth, [this](const ActionSender&) { m_monthZero->click(); });
    registerAction(cmd::ShowCenturyForYear, [this](const ActionSender&) { m_century->click(); });
    showChoices();
}

// A view with a parent is left for that parent to delete.
DateFormatsViewController::~DateFormatsViewController() {
    // The view may already be gone with its parent window.
    if (m_view && !m_view->parent())
        delete m_view;
}

// The separator is left selected, so the next typing replaces it.
void DateFormatsViewController::loadDateFormat(const std::optional<QString>& format) {
    m_choices.loadDateFormat(format);
    showChoices();
    m_separator->selectAll();
}

// The index is a row of the pop-up, which matches a position in m_choices.items() because
// showChoices gives each item one row.
void DateFormatsViewController::chooseDateFormat(int index) {
    m_choices.chooseItem(index);
    showChoices();
    m_separator->setFocus(Qt::OtherFocusReason);
    m_separator->selectAll();
}

void DateFormatsViewController::separatorEdited(const QString& text) {
    m_choices.editSeparator(text);
    showChoices();
}

// Rebuilds the pop-up and sets every control from m_choices; call it after any change there.
void DateFormatsViewController::showChoices() {
    // Clearing and refilling the pop-up would otherwise send index changes while the list is half
    // built.
    const QSignalBlocker blockPopUp(m_popUp);
    m_popUp->clear();
    const QList<DateFormatMenuItem>& items = m_choices.items();
    // Separators take a row too, so rows and items stay in step: a title, a separator and a title
    // fill rows 0, 1 and 2, and selected index 2 is the second title.
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).isSeparator)
            m_popUp->insertSeparator(i);
        else
            m_popUp->addItem(items.at(i).title, items.at(i).format);
    }
    m_popUp->setCurrentIndex(m_choices.selectedIndex());
    m_dayZero->setChecked(m_choices.leadingZeroForDay());
    m_monthZero->setChecked(m_choices.leadingZeroForMonth());
    m_century->setChecked(m_choices.showsCentury());
    // setText moves the cursor to the end, so the text is left alone when it already matches;
    // otherwise typing in the middle would lose its place.
    if (m_separator->text() != m_choices.separatorText())
        m_separator->setText(m_choices.separatorText());
    const bool enabled = m_choices.controlsEnabled();
    m_separator->setEnabled(enabled);
    m_dayZero->setEnabled(enabled);
    m_monthZero->setEnabled(enabled);
    m_century->setEnabled(enabled);
    refreshSampleDateFormat();
}

// Shows one date, taken in the current year, both in the chosen format and in the system's
// abbreviated one for comparison. An empty format leaves the first label blank.
void DateFormatsViewController::refreshSampleDateFormat() {
    const QDate sample = DateFormatChoices::sampleDate(Clock::current().currentDateTime().date().year());
    const QString format = m_choices.dateFormat();
    m_sample->setText(format.isEmpty() ? QString()
                                       : CalendarDateFormatter(format, false).stringForObjectValue(QVariant(sample)));
    m_sampleInfo->setText(
        CalendarDateFormatter::abbreviatedSystemDateFormatter().stringForObjectValue(QVariant(sample)));
}

} // namespace wf
