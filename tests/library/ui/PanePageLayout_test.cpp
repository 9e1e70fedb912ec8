/*
 * Drives a pane's page layout sheet with scripted answers and checks what is stored under the
 * pane's domain. The layout asks a callback for its place, so the test can change the document
 * under it between runs. A cancelled answer comes first, then an accepted one, then two accepted
 * answers that arrive without a document or without the layout. The landscape choice must survive
 * both late answers, which is why the steps depend on their order.
 */
#include "document/AccountingDocument.h"
#include "document/PaneSettings.h"
#include "library/PanePageSettings.h"
#include "library/ui/PanePageLayout.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/ScriptedPresenter.h"

#include <QPageLayout>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Holds the page layout sheet open when asked, so that a test can answer it after its pane went.
class HeldPageLayoutPresenter : public ScriptedSheetPresenter {
public:
    using ScriptedSheetPresenter::ScriptedSheetPresenter;
    void beginPageLayout(const QPageLayout& layout, QWidget* window,
                         std::function<void(bool accepted, const QPageLayout& layout)> completion) override {
        if (!holds) {
            ScriptedSheetPresenter::beginPageLayout(layout, window, std::move(completion));
            return;
        }
        // The sheet stays open until the test calls this stored completion itself.
        held = std::move(completion);
    }
    bool holds = false;
    std::function<void(bool, const QPageLayout&)> held;
};

const QString Domain = QStringLiteral("PanePageLayoutTest");

// Clears each page setting under the domain, so a value left there cannot change the starting
// layout that the test compares against.
void forget(const QString& domain) {
    PaneSettings settings(domain);
    for (const QString& key :
         {PanePageSettings::TopMarginKey, PanePageSettings::LeftMarginKey, PanePageSettings::BottomMarginKey,
          PanePageSettings::RightMarginKey, PanePageSettings::OrientationKey, PanePageSettings::PaperWidthKey,
          PanePageSettings::PaperHeightKey, PanePageSettings::PrinterNameKey, PanePageSettings::ScalingFactorKey})
        settings.setValue({}, key);
}

TEST(PanePageLayout, OkStoresTheChoiceWhereThePaneSaysAndNothingElseDoes) {
    forget(Domain);
    HeldPageLayoutPresenter presenter(failTest());
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    // The layout's callback reads this variable by reference, so a later change to its document
    // takes effect at the layout's next question.
    PanePageLayout::Place place{document.get(), Domain, nullptr};
    int chosen = 0;
    auto layout = std::make_unique<PanePageLayout>([&] { return place; });
    const PrintInfo before = layout->printInfo();
    ASSERT_EQ(before.orientation(), PrintInfo::Portrait);
    const QPageLayout landscape(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(36, 48, 30, 60),
                                QPageLayout::Point);

    presenter.expectPageLayout(QPageLayout()); // Cancel
    layout->run(nullptr, [&] { ++chosen; });
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(layout->printInfo(), before);

    presenter.expectPageLayout(landscape);
    layout->run(nullptr, [&] { ++chosen; });
    EXPECT_EQ(chosen, 1);
    const PrintInfo after = layout->printInfo();
    EXPECT_EQ(after.orientation(), PrintInfo::Landscape);
    EXPECT_NEAR(after.margins().left(), 36, 0.5);
    EXPECT_NEAR(after.margins().bottom(), 60, 0.5);
    EXPECT_EQ(PanePageLayout([&] {
                  return PanePageLayout::Place{document.get(), Domain + "Other", nullptr};
              }).printInfo(),
              before)
        << "another pane's settings are its own";
    EXPECT_EQ(document->printInfo().orientation(), PrintInfo::Portrait) << "the document's own page settings stay";

    // A pane gone by the answer stores nothing: its place says so, or the layout itself went.
    place.document = nullptr;
    // Without a document the layout falls back to default print info, although landscape is still
    // stored.
    EXPECT_EQ(layout->printInfo(), PrintInfo());
    presenter.expectPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, {}));
    // The sheet is still answered with an acceptance here, but the count stays at 1.
    layout->run(nullptr, [&] { ++chosen; });
    place.document = document.get();
    presenter.holds = true;
    layout->run(nullptr, [&] { ++chosen; });
    ASSERT_TRUE(presenter.held);
    // The presenter still holds the completion after this, so the call below reaches a layout that
    // no longer exists.
    layout.reset();
    presenter.held(true, QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, {}));
    EXPECT_EQ(chosen, 1);
    // A fresh layout reads the stored settings again: landscape means that neither Letter portrait
    // answer was written.
    EXPECT_EQ(PanePageLayout([&] { return place; }).printInfo().orientation(), PrintInfo::Landscape);
    EXPECT_EQ(presenter.pendingCount(), 0);
    forget(Domain);
}

} // namespace
