#pragma once

#include "chequeeditor/ChequeFields.h"

class QDialog;
class QWidget;

namespace wf {

// The options sheets of amount and date fields, built in code; OK answers 1, Cancel 0. Their controls are
// named so tests can answer them: "amountFormat" (a combo box whose items carry style codes), "dateOrder"
// (tags 1 to 3), "dateSeparator" (tags 0 to 3) and "dateSample" (today in the chosen pattern).
namespace ChequeOptionsSheets {

QDialog* makeAmountSheet(FourCharCode style, QWidget* parent);
FourCharCode chosenAmountStyle(const QDialog* sheet);
QDialog* makeDateSheet(const ChequeFields::DateChoice& choice, QWidget* parent);
QString chosenDatePattern(const QDialog* sheet);

} // namespace ChequeOptionsSheets

} // namespace wf
