/*
 * Names the four-character codes by which the report model tells kinds of expressions, operators,
 * formatters, charts and other parts apart. The model classes store several of them as plain
 * numbers and branch on them, so changing the characters of a code would leave values already
 * stored under the old one unrecognised. Being compile-time constants, they can serve as case
 * labels, as they do when a predicate is evaluated.
 */
#pragma once

#include "platform/core/FourCharCode.h"

namespace wf::ReportCode {

// Expression types.
inline constexpr FourCharCode KeyPath = fourCC("QKey");
// QueryExpression::isAggregate() spells out this code and None as literals, so a change here must
// be made there too.
inline constexpr FourCharCode Aggregate = fourCC("QAgg");
inline constexpr FourCharCode String = fourCC("QStr");
inline constexpr FourCharCode Integer = fourCC("QInt");
inline constexpr FourCharCode Float = fourCC("QFlt");
inline constexpr FourCharCode Boolean = fourCC("QBol");
inline constexpr FourCharCode Date = fourCC("QDat");
inline constexpr FourCharCode Null = fourCC("QNul");
inline constexpr FourCharCode Function = fourCC("QFnc");
inline constexpr FourCharCode Arithmetic = fourCC("QArt");

// Aggregate functions.
inline constexpr FourCharCode None = fourCC("None");
// An aggregate expression whose function is None or 0 is not treated as an aggregate.
inline constexpr FourCharCode Sum = fourCC("QSum");
inline constexpr FourCharCode Average = fourCC("QAvg");
inline constexpr FourCharCode Count = fourCC("QCnt");
inline constexpr FourCharCode CountUnique = fourCC("QCnU");
inline constexpr FourCharCode Min = fourCC("QMin");
inline constexpr FourCharCode Max = fourCC("QMax");

// Predicate operators.
inline constexpr FourCharCode Equal = fourCC("QOp=");
// Operators with two signs drop the "p" to stay within four characters: 'QOp<' but 'QO<='. The
// operators share one switch, so their codes must differ from one another.
inline constexpr FourCharCode NotEqual = fourCC("QO<>");
inline constexpr FourCharCode Less = fourCC("QOp<");
inline constexpr FourCharCode Greater = fourCC("QOp>");
inline constexpr FourCharCode LessOrEqual = fourCC("QO<=");
inline constexpr FourCharCode GreaterOrEqual = fourCC("QO>=");
// And, Or and Not work on subpredicates; the six comparisons above work on two operands.
inline constexpr FourCharCode And = fourCC("QOp&");
inline constexpr FourCharCode Or = fourCC("QOp|");
inline constexpr FourCharCode Not = fourCC("QOp!");

// Page segments.
inline constexpr FourCharCode FirstHeader = fourCC("FHSg");
inline constexpr FourCharCode Header = fourCC("PHSg");
inline constexpr FourCharCode FirstFooter = fourCC("FFSg");
inline constexpr FourCharCode Footer = fourCC("PFSg");
inline constexpr FourCharCode GroupHeader = fourCC("GHSg");
inline constexpr FourCharCode GroupFooter = fourCC("GFSg");
inline constexpr FourCharCode Record = fourCC("RcSg");

// Parameters.
inline constexpr FourCharCode StringParameter = fourCC("Strn");
// Parameters have their own codes, distinct from those of expressions: a date is 'Date' here but
// 'QDat' as an expression type.
inline constexpr FourCharCode DateParameter = fourCC("Date");
inline constexpr FourCharCode IntegerParameter = fourCC("Intg");
inline constexpr FourCharCode RealParameter = fourCC("Real");

// Formatters and their styles.
inline constexpr FourCharCode DateFormatter = fourCC("DtFr");
// The default type of a report formatter; its default style is None, from the aggregate group
// above.
inline constexpr FourCharCode NumberFormatter = fourCC("NmFr");
// The two styles are looked at for number formatters, not for date formatters.
inline constexpr FourCharCode MoneyStyle = fourCC("RCrN");
inline constexpr FourCharCode SpelledOutStyle = fourCC("RPSN");

// Charts.
inline constexpr FourCharCode PieChart = fourCC("PiCh");
// The type a chart outlet falls back on when none is stored.
inline constexpr FourCharCode LineChart = fourCC("LnCh");
inline constexpr FourCharCode BarChart = fourCC("BrCh");

// Display-pattern arguments.
inline constexpr FourCharCode MacroArgument = fourCC("Macr");
inline constexpr FourCharCode ProjectedValueArgument = fourCC("PrVl");
inline constexpr FourCharCode AutoTextArgument = fourCC("AtTx");

// Border line styles.
inline constexpr FourCharCode SolidLine = fourCC("Sold");
inline constexpr FourCharCode DottedLine = fourCC("Dttd");
inline constexpr FourCharCode DashedLine = fourCC("Dshd");
inline constexpr FourCharCode DoubleLine = fourCC("Dubl");

// Form elements.
inline constexpr FourCharCode TextFieldElement = fourCC("TxFl");

} // namespace wf::ReportCode
