#pragma once

#include <QVariant>
#include <optional>

namespace wf {

// How a QVariant holds a number; bool counts as a signed integer, as a number object's BOOL does.
enum class NumberKind { None, Signed, Unsigned, Floating, Decimal };

NumberKind numberKind(const QVariant& v);

inline bool isNumberVariant(const QVariant& v) { return numberKind(v) != NumberKind::None; }
// Integers of any width, bool included or not.
bool isIntegerVariant(const QVariant& v, bool countBool = false);

// Exact comparison across integer widths, doubles and decimals (0.1 equals the decimal 0.1);
// nullopt when either side is NaN or not a number.
std::optional<int> compareNumbers(const QVariant& a, const QVariant& b);

} // namespace wf
