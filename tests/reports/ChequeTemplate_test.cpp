/*
 * Checks the cheque template as a stored object and the print settings derived from it. The
 * fixture can save the books to a temporary file and open them in a second context, so a test
 * compares what was really written and not the objects still in memory. Model tests cover
 * defaults, orientation, empty values, the background picture and the link to accounts. The print
 * settings test replaces the system's printers with a fixed list, so its results do not depend on
 * the machine.
 */
#include "support/ReportFixture.h"

#include "model/ChequeTemplate.h"
#include "model/DocumentModel.h"
#include "model/LedgerAccount.h"
#include "model/ReportOutlet.h"
#include "platform/core/UndoManager.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "reports/ChequeTemplatePrinting.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

namespace wf::test {
namespace {

class ChequeTemplateModelTest : public ::testing::Test, public ReportFixture {
protected:
    // Saves the current context and returns a new one that has read the file. Objects fetched from
    // the result belong to that context, so callers keep it alive in a block while they use them.
    // The checks are EXPECT, since ASSERT needs a function that returns void.
    std::unique_ptr<ObjectContext> reopenedBooks() {
        Error error;
        // The counter gives each save its own file: cheques-1, then cheques-2. A later save
        // therefore never meets the file of an earlier one.
        const QString path = dir.filePath(QStringLiteral("cheques-%1").arg(++saves));
        EXPECT_TRUE(context->saveAs(path, StoreKind::Binary, &error)) << error.localizedDescription().toStdString();
        auto other = std::make_unique<ObjectContext>(documentModel());
        EXPECT_TRUE(other->open(path, &error)) << error.localizedDescription().toStdString();
        return other;
    }
    // Returns null both when the store holds no such object and when the object is of another
    // class. The fetch asks for no order, so the helper suits an entity with a single object.
    template <class T> static T* first(ObjectContext& c, const QString& entity) {
        const QList<ManagedObject*> all = c.executeFetch(FetchRequest(entity));
        return all.isEmpty() ? nullptr : dynamic_cast<T*>(all.first());
    }
    QTemporaryDir dir;
    int saves = 0;
};

TEST_F(ChequeTemplateModelTest, NewTemplateAndOrientation) {
    ChequeTemplate* t = ChequeTemplate::insertNew(library);
    EXPECT_EQ(t->size(), QSizeF(612, 792));
    EXPECT_EQ(t->chequesPerPage(), 1);
    EXPECT_FLOAT_EQ(t->chequeHeight(), 792);
    EXPECT_TRUE(t->printerName().isEmpty());
    EXPECT_EQ(t->library(), library);
    // The template is itself a form page, so code that handles pages through the base class can
    // take it.
    EXPECT_EQ(dynamic_cast<FormPage*>(static_cast<ManagedObject*>(t)), t);

    struct Case {
        QSizeF paper;
        int requested;
        QSizeF after;
    };
    // Asking for an orientation swaps the sides only if they lie the other way: 792 × 612 becomes
    // 612 × 792 for portrait, while landscape leaves it alone. A square has nothing to swap.
    const Case cases[] = {
        {{612, 792}, ChequeTemplate::Landscape, {792, 612}},
        {{792, 612}, ChequeTemplate::Landscape, {792, 612}},
        {{792, 612}, ChequeTemplate::Portrait, {612, 792}},
        {{500, 500}, ChequeTemplate::Portrait, {500, 500}},
        {{500, 500}, ChequeTemplate::Landscape, {500, 500}},
        {{792, 612}, 7, {612, 792}}, // any value but landscape asks for portrait
    };
    for (const Case& c : cases) {
        t->setSize(c.paper);
        t->setOrientation(c.requested);
        EXPECT_EQ(t->size(), c.after) << c.paper.width() << "x" << c.paper.height() << " to " << c.requested;
        // The orientation read back follows from the size, not from the last request. A 500 × 500
        // page asked to be portrait still reads as landscape, because equal sides count as
        // landscape.
        EXPECT_EQ(t->valueForKey(QStringLiteral("orientation")).toInt(),
                  c.after.width() >= c.after.height() ? ChequeTemplate::Landscape : ChequeTemplate::Portrait);
    }

    // Empty values typed into bound fields become 0; the values are stored as given otherwise.
    for (const char* key : {"pageWidth", "pageHeight", "chequeHeight", "chequesPerPage", "sortedIndex"}) {
        t->setValueForKey(QVariant(), QString::fromLatin1(key));
        EXPECT_EQ(t->valueForKey(QString::fromLatin1(key)).toDouble(), 0.0) << key;
    }
    // The model does not limit the number; ChequeSheetPlan is what reads -3 as one cheque a sheet.
    t->setChequesPerPage(-3);
    EXPECT_EQ(t->chequesPerPage(), -3);
}

TEST_F(ChequeTemplateModelTest, SurvivesSaveWithImageOutletsAndAccounts) {
    Ledger* books = ledger(QStringLiteral("Books"), nullptr);
    LedgerAccount* cheque = account(books, QStringLiteral("Cheque"), fourCC("Bank"));
    LedgerAccount* plain = account(books, QStringLiteral("Savings"), fourCC("Bank"));
    ChequeTemplate* t = ChequeTemplate::insertNew(library);
    t->setName(QStringLiteral("Business"));
    t->setChequesPerPage(3);
    t->setChequeHeight(264);
    t->setPrinterName(QStringLiteral("Office"));
    // Unequal sides, so a picture that came back with width and height exchanged would fail the
    // size check.
    QImage picture(5, 2, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    t->setBackgroundImage(picture);
    auto* outlet = context->insert<ReportOutlet>(ReportOutlet::EntityName);
    outlet->setIdentifier(QStringLiteral("amount"));
    t->addOutletsObject(outlet);
    // Setting the account's side is enough: the template's usedByAccounts is filled in as the
    // inverse.
    cheque->setChequeTemplate(t);
    EXPECT_EQ(t->usedByAccounts(), QList<LedgerAccount*>{cheque});

    {
        std::unique_ptr<ObjectContext> other = reopenedBooks();
        auto* r = first<ChequeTemplate>(*other, ChequeTemplate::EntityName);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->name(), QStringLiteral("Business"));
        EXPECT_EQ(r->chequesPerPage(), 3);
        EXPECT_FLOAT_EQ(r->chequeHeight(), 264);
        EXPECT_EQ(r->printerName(), QStringLiteral("Office"));
        EXPECT_EQ(r->backgroundImage().size(), QSize(5, 2));
        ASSERT_EQ(r->outlets().size(), 1);
        EXPECT_EQ(r->outlets().first()->identifier(), QStringLiteral("amount"));
        ASSERT_EQ(r->usedByAccounts().size(), 1);
        EXPECT_EQ(r->usedByAccounts().first()->name(), QStringLiteral("Cheque"));
    }

    // Cleared, the picture stores no data; stored bytes that are no PNG give no picture.
    t->setBackgroundImage(QImage());
    {
        std::unique_ptr<ObjectContext> other = reopenedBooks();
        auto* r = first<ChequeTemplate>(*other, ChequeTemplate::EntityName);
        EXPECT_TRUE(r->backgroundImageData().isEmpty());
        EXPECT_TRUE(r->backgroundImage().isNull());
    }
    // The primitive write puts bytes in the store field without passing through
    // setBackgroundImage, which takes a picture. awakeFromFetch is then called by hand, as after a
    // load, and must cope with data it cannot decode.
    t->setPrimitiveValueForKey(QByteArray("\x89PNG not really"), QStringLiteral("backgroundImageData"));
    t->awakeFromFetch();
    EXPECT_TRUE(t->backgroundImage().isNull());

    // Deleting the template leaves the accounts without one.
    context->deleteObject(t);
    // The accounts are looked at after pending changes are processed, when the deletion has
    // reached their side of the relationship.
    context->processPendingChanges();
    EXPECT_EQ(cheque->chequeTemplate(), nullptr);
    EXPECT_EQ(plain->chequeTemplate(), nullptr);
}

// Knows two printers but reports a printable area for Office alone, which separates an unknown
// printer from a known one that gives no area. It has no QPrinter to offer, so the settings must
// be worked out from names and areas.
class OnePrinterList : public Printers {
public:
    QStringList printerNames() const override { return {QStringLiteral("Office"), QStringLiteral("Hall")}; }
    std::optional<QRectF> imageableArea(const QString& name, const QSizeF& paper) const override {
        if (name == QStringLiteral("Office"))
            return QRectF(18, 12, paper.width() - 36, paper.height() - 30);
        return std::nullopt;
    }
    std::shared_ptr<QPrinter> printer(const QString&) const override { return nullptr; }
};

TEST_F(ChequeTemplateModelTest, PrintSettingsFollowTheKnownPrinter) {
    ChequeTemplate* t = ChequeTemplate::insertNew(library);
    t->setSize(QSizeF(595, 842));
    const OnePrinterList printers;
    // Expected values are taken from a default PrintInfo rather than written out, so the test
    // holds whatever the defaults are.
    const PrintInfo defaults;
    struct Case {
        const char* printer;
        QString expectedPrinter;
        QMarginsF margins;
    };
    // Margins are what the printable area leaves of the paper. For Office on 595 × 842 the area is
    // 559 × 812 at (18, 12), so the right margin is 595 - 18 - 559 = 18 and the bottom one 842 -
    // 12 - 812 = 18. A printer that is not in the list loses its name as well, and the default
    // margins apply.
    const Case cases[] = {
        {"Office", QStringLiteral("Office"), QMarginsF(18, 12, 18, 18)},
        {"Gone away", QString(), defaults.margins()},
        {"", QString(), defaults.margins()},
        {"Hall", QStringLiteral("Hall"), defaults.margins()}, // known, but no area reported
    };
    for (const Case& c : cases) {
        t->setPrinterName(QString::fromUtf8(c.printer));
        const PrintInfo info = ChequeTemplatePrinting::printInfo(*t, printers);
        EXPECT_EQ(info.paperSize(), QSizeF(595, 842)) << c.printer;
        EXPECT_EQ(info.printerName(), c.expectedPrinter) << c.printer;
        EXPECT_EQ(info.margins(), c.margins) << c.printer;
    }
    // 0 × 0 paper keeps the default paper rather than printing on nothing.
    t->setSize(QSizeF(0, 0));
    EXPECT_EQ(ChequeTemplatePrinting::printInfo(*t, printers).paperSize(), defaults.paperSize());
}

} // namespace
} // namespace wf::test
