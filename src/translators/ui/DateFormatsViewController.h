#pragma once

#include "platform/desktop/Responder.h"
#include "translators/DateFormatChoices.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace wf {

// The date-format chooser: a pop-up of orders, three check boxes, a one-character separator
// and two samples. The rules live in DateFormatChoices; this only mirrors them on the controls.
class DateFormatsViewController : public QObject, public Responder {
    Q_OBJECT

public:
    // No system format: the user's short date format.
    explicit DateFormatsViewController(QWidget* parent = nullptr,
                                       const std::optional<QString>& systemShortDateFormat = std::nullopt);
    ~DateFormatsViewController() override;

    // The controls, laid out in one view the assistants place where they need it.
    QWidget* view() const { return m_view; }

    QString dateFormat() const { return m_choices.dateFormat(); }
    void loadDateFormat(const std::optional<QString>& format);

    QComboBox* dateFormatPopUpButton() const { return m_popUp; }
    QCheckBox* leadingZeroForDayButton() const { return m_dayZero; }
    QCheckBox* leadingZeroForMonthButton() const { return m_monthZero; }
    QCheckBox* showCenturyButton() const { return m_century; }
    QLineEdit* separatorTextField() const { return m_separator; }
    QLabel* sampleDateTextField() const { return m_sample; }
    QLabel* sampleDateInfoTextField() const { return m_sampleInfo; }

private:
    void chooseDateFormat(int index);
    void separatorEdited(const QString& text);
    // Puts the choices on the controls without their signals firing back.
    void showChoices();
    void refreshSampleDateFormat();

    DateFormatChoices m_choices;
    QPointer<QWidget> m_view;
    QComboBox* m_popUp = nullptr;
    QCheckBox* m_dayZero = nullptr;
    QCheckBox* m_monthZero = nullptr;
    QCheckBox* m_century = nullptr;
    QLineEdit* m_separator = nullptr;
    QLabel* m_sample = nullptr;
    QLabel* m_sampleInfo = nullptr;
};

} // namespace wf
