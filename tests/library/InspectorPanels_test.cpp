/*
 * Checks how a panel description becomes an order, titles and outlet names, first from a map built
 * here and then from the plist in the resources.
 */
#include "library/InspectorPanels.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

InspectorPanels twoInspectorPanels() {
    return InspectorPanels(
        QVariantMap{{InspectorPanels::OrderKey, QStringList{"Attributes", "Comments"}},
                    {InspectorPanels::PanelsKey,
                     QVariantMap{{"Attributes", QVariantMap{{"title", "Attributes"}, {"outlet", "attributesPanel"}}},
                                 {"Comments", QVariantMap{{"title", "Comments"}, {"outlet", "commentsPanel"}}}}}});
}

} // namespace

TEST(InspectorPanelsTest, StoredOrderOnlyWhenAListAndUnknownPanelsWarn) {
    const InspectorPanels panels = twoInspectorPanels();
    EXPECT_EQ(panels.order({}), (QStringList{"Attributes", "Comments"}));
    // A stored value that is a plain string, not a list, gives the described order, just as an
    // invalid value does.
    EXPECT_EQ(panels.order(QString("Comments")), (QStringList{"Attributes", "Comments"}));
    // A stored list comes back as it stands: "Charts" stays in the order although no panel has
    // that name.
    EXPECT_EQ(panels.order(QVariantList{"Comments", "Charts"}), (QStringList{"Comments", "Charts"}));
    EXPECT_EQ(panels.outlet("Comments"), "commentsPanel");
    EXPECT_EQ(panels.title("Attributes"), "Attributes");

    // The capture starts just before the lookup of the unknown panel, so the one line it holds
    // comes from that lookup.
    log::Capture capture;
    EXPECT_TRUE(panels.outlet("Charts").isEmpty());
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(capture.lines().first(),
              "Warning: The NSUserDefaults value for the key 'InspectorPanelOrder' specifies an unknown panel: Charts. "
              "No such inspector panel exists. Delete the user defaults value to clear this warning.");
}

TEST(InspectorPanelsTest, ShippedSecuritiesPanelsRead) {
    const InspectorPanels panels = InspectorPanels::fromResource(":/library/SecuritiesInspectorPanels.plist");
    EXPECT_EQ(panels.order({}), (QStringList{"Attributes", "Comments"}));
    EXPECT_EQ(panels.outlet("Attributes"), "attributesPanel");
}
