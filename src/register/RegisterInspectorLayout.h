#pragma once

#include <QVariant>
#include <optional>

namespace wf {

// The rules of the register's split between its rows and the inspector: the divider's limits, the stored
// "InspectorShown" and "InspectorWidth", the grab area and how a resize is shared.
class RegisterInspectorLayout {
public:
    static inline const QString ShownKey = QStringLiteral("InspectorShown");
    static inline const QString WidthKey = QStringLiteral("InspectorWidth");
    static constexpr double LeastRowsWidth = 400;
    static constexpr double GreatestInspectorWidth = 600;
    static constexpr double LeastGrabWidth = 5;

    struct Limits {
        double least = 0;
        double greatest = 0;
    };
    // The divider's position from the left edge of a split view of the width, the inspector being at least
    // inspectorMinWidth wide while shown; while hidden the divider cannot be dragged into view.
    static Limits dividerLimits(double splitWidth, bool inspectorShown, double inspectorMinWidth);
    static double constrainDivider(double proposed, const Limits& limits);
    // Only "YES" shows.
    static bool storedShown(const QVariant& stored);
    // The stored width when it is a number, clamped to what the divider allows.
    static std::optional<double> storedWidth(const QVariant& stored, double splitWidth, double inspectorMinWidth);
    // The grab area's width about a drawn divider: none while hidden, at least 5 points while shown.
    static double grabWidth(double drawnWidth, bool inspectorShown);
    // Whether a resize goes to the rows' side alone: only while it stays wider and taller than 200 points.
    static bool rowsTakeResize(double newRowsWidth, double newRowsHeight) {
        return newRowsWidth > 200 && newRowsHeight > 200;
    }
};

} // namespace wf
