/*
 * Checks the form editor's grid: snapping to the nearest crossing, finding the lines inside a
 * rectangle, refusing unusable sizes and keeping settings in the user defaults. The first test
 * works on plain values. The second writes through one settings object and reads through another
 * that shares only its autosave name, so what arrives there came by way of the defaults.
 */
#include "formeditor/FormGrid.h"
#include "formeditor/FormGridSettings.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace wf;

TEST(FormGrid, SnapLinesAndRefusedSettings) {
    FormGridSettings grid{[] {}};
    // With the starting spacing of 28.3 the halfway point is 14.15, so 14.1 falls back to 0 and
    // 14.2 goes up to 28.3.
    EXPECT_EQ(grid.snapPointToGrid({14.1, 14.2}), QPointF(0, 28.3));
    EXPECT_EQ(grid.snapPointToGrid({42.5, 0}), QPointF(56.6, 0));

    FormGridLines lines = FormGridLines::inRect({5, 0, 30, 25}, {10, 10}, {10, 0});
    EXPECT_EQ(lines.minorX, (QList<double>{10, 20, 30}));
    EXPECT_EQ(lines.minorY, (QList<double>{0, 10, 20}));
    EXPECT_TRUE(lines.majorY.isEmpty());
    lines = FormGridLines::inRect({0, 0, 100, 100}, {10, 10}, {0.2, 0.2}); // boxes under 1 count as 0
    EXPECT_TRUE(lines.majorX.isEmpty());
    // A box of 5 by 10 cells, each 10 points, puts major lines every 50 points across and every
    // 100 down.
    lines = FormGridLines::inRect({0, 0, 100, 100}, {10, 10}, {5, 10});
    EXPECT_EQ(lines.majorX, (QList<double>{0, 50, 100}));
    EXPECT_EQ(lines.majorY, (QList<double>{0, 100}));
    // A step of 0 would never get from 0 to 100, so the answer is no lines.
    EXPECT_TRUE(FormGridLines::inRect({0, 0, 100, 100}, {0, 10}, {1, 1}).minorX.isEmpty());

    for (QSizeF bad : {QSizeF(0, 10), QSizeF(0.5, 10), QSizeF(std::nan(""), 10), QSizeF(INFINITY, 10)})
        grid.setGridSpacing(bad);
    EXPECT_EQ(grid.gridSpacing(), QSizeF(28.3, 28.3));
    for (float bad : {0.0f, -1.0f, std::nanf("")})
        grid.setGridThickness(bad);
    EXPECT_EQ(grid.gridThickness(), 1.0f);
    grid.setGridSpacing({10, 12});
    const QPointF snapped = grid.snapPointToGrid({1e308, -1e308});
    EXPECT_TRUE(std::isfinite(snapped.x()) && std::isfinite(snapped.y()));
}

TEST(FormGrid, SettingsLiveInTheUserDefaultsUnderAnAutosaveName) {
    FormGridSettings grid{[] {}};
    EXPECT_TRUE(grid.userDefaultsKeyForKey("GridShown").isNull());
    grid.setAutosaveName("ChequeEditor");
    EXPECT_EQ(grid.userDefaultsKeyForKey("GridShown"), "ChequeEditor GridShown");
    grid.setGridSpacing({10, 12});
    grid.setGridColour(Qt::red);
    grid.setSnapsToGrid(true);
    UserDefaults::standard().setObject(0.0, "ChequeEditor GridThickness"); // ignored when read
    UserDefaults::standard().setObject(4.0, "ChequeEditor GridWidth");     // without a height: ignored
    UserDefaults::standard().removeObject("ChequeEditor GridHeight");

    FormGridSettings other{[] {}};
    other.setAutosaveName("ChequeEditor");
    other.loadUserDefaults();
    EXPECT_EQ(other.gridSpacing(), QSizeF(10, 12));
    EXPECT_EQ(other.gridColour(), QColor(Qt::red));
    EXPECT_TRUE(other.snapsToGrid());
    EXPECT_EQ(other.gridThickness(), 1.0f);
    EXPECT_EQ(other.gridBoxSize(), QSizeF(10, 10));
}
