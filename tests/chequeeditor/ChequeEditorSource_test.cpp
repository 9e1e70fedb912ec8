/*
 * Runs the source that feeds a cheque template to a FormEditor, and the commands that change the
 * template, on model objects in a set of test books. The fixture binds one template, one source
 * and one editor and empties the undo stack; each test then gives commands and reads the results
 * back from the model, the editor's selection and the name of the latest undo step. Commands build
 * on one another within a test, so the order of its steps matters: a count set first decides the
 * heights and frames expected later.
 */
#include "chequeeditor/ChequeEditorSource.h"
#include "chequeeditor/ChequeFields.h"
#include "formeditor/FormEditor.h"
#include "model/ChequeTemplate.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportTextFieldOutlet.h"
#include "platform/core/UndoManager.h"
#include "support/LedgerBooks.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// The books are a base and not a member, so they are built before the source and the editor and
// destroyed after them. The template pointer held by the source therefore has its books behind it
// for as long as the source exists.
class ChequeSourceTest : public ::testing::Test, public test::LedgerBooks {
protected:
    ChequeSourceTest() {
        chequeTemplate = ChequeTemplate::insertNew(library);
        source.setChequeTemplate(chequeTemplate);
        source.setDocumentIdentifier("books");
        editor.setDataSource(&source);
        editor.setUndoManager(undo());
        editor.reloadData();
        // Set-up must leave nothing to undo, so that the action names and undo calls in the tests
        // speak of the test's own commands.
        undo()->removeAllActions();
    }
    UndoManager* undo() { return context->undoManager(); }

    ChequeTemplate* chequeTemplate;
    ChequeEditorSource source;
    FormEditor editor;
};

} // namespace

TEST_F(ChequeSourceTest, TheTemplateIsThePageAndItsOutletsTheElements) {
    ASSERT_EQ(source.pages(editor), QList<Object*>{chequeTemplate});
    EXPECT_EQ(source.backgroundColourForPage(editor, chequeTemplate), QColor(Qt::white));
    EXPECT_FALSE(source.backgroundImageForPage(editor, chequeTemplate));

    // Counts runs of the callback, not elements made: the three requests below include one for an
    // unknown type, and the count expected at the end is still three.
    int created = 0;
    source.setElementCreated([&] { ++created; });
    auto* field = dynamic_cast<ReportTextFieldOutlet*>(*source.createElementOfType(editor, FormElementType::TextField));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->chequeTemplate(), chequeTemplate);
    EXPECT_TRUE(*source.createElementOfType(editor, FormElementType::Image));
    // The star takes the element pointer out of the result. For an unknown type the result holds a
    // null pointer, and no outlet is added, which is why two elements are counted below.
    EXPECT_EQ(*source.createElementOfType(editor, fourCC("Zzzz")), nullptr);
    EXPECT_EQ(created, 3);
    EXPECT_EQ(source.elementsForPage(editor, chequeTemplate).size(), 2);

    // The pointer is still read after the deletion: the outlet is marked as deleted and leaves the
    // page's elements, while the object itself can still be asked.
    source.deleteElement(editor, field);
    EXPECT_TRUE(field->isDeleted());
    EXPECT_EQ(source.elementsForPage(editor, chequeTemplate).size(), 1);
    EXPECT_TRUE(source.elementsForPage(editor, nullptr).isEmpty());

    // A source without a template has no pages, and a request for a known type gives null just as
    // an unknown type does.
    source.setChequeTemplate(nullptr);
    EXPECT_TRUE(source.pages(editor).isEmpty());
    EXPECT_EQ(*source.createElementOfType(editor, FormElementType::TextField), nullptr);
}

TEST_F(ChequeSourceTest, NewTextFieldsPrintTheNextAttributeWithAFormatterOfTheirOwn) {
    // Three cheques on a sheet 792 points high are 264 points each. A new field of 120 by 20 is
    // then centred at x = (612 - 120) / 2 = 246 and y = (264 - 20) / 2 = 122, the frame checked
    // below.
    ChequeTemplateEditing::setChequesPerPage(chequeTemplate, 3);
    undo()->removeAllActions();
    QList<ReportOutlet*> fields;
    for (int i = 0; i < 3; ++i) {
        // Every call passes both a date pattern and a number style; the attribute the new field
        // takes decides which is used. The amount takes the style, the cheque number takes neither
        // and has no formatter, and the date takes the pattern.
        fields << ChequeTemplateEditing::addTextField(editor, source, "yyyy-MM-dd", ReportCode::SpelledOutStyle);
        ASSERT_TRUE(fields.last());
        EXPECT_EQ(undo()->undoActionName(), "New Text Field");
    }
    EXPECT_EQ(fields[0]->identifier(), "amount");
    EXPECT_EQ(dynamic_cast<ReportTextFieldOutlet*>(fields[0])->placeholderString(), "Amount");
    EXPECT_EQ(fields[0]->formatter()->type(), ReportCode::NumberFormatter);
    EXPECT_EQ(fields[0]->formatter()->reportFormatterStyle(), ReportCode::SpelledOutStyle);
    EXPECT_EQ(fields[1]->identifier(), "chequeNumber");
    EXPECT_EQ(fields[1]->formatter(), nullptr);
    EXPECT_EQ(fields[2]->formatter()->format(), "yyyy-MM-dd");
    // Centred on the first of three cheques, and selected.
    EXPECT_EQ(fields[2]->frame(), QRectF(246, 122, 120, 20));
    EXPECT_EQ(editor.selectedElements(), QList<Object*>{fields[2]});

    // One undo takes back the whole of the last addition, so the template and the editor both drop
    // from three fields to two.
    undo()->undo();
    EXPECT_EQ(chequeTemplate->outlets().size(), 2);
    EXPECT_EQ(editor.elements().size(), 2);
}

TEST_F(ChequeSourceTest, SheetCommandsKeepCountsAndHeightsInRange) {
    struct Case {
        int count;
        int kept;
        float height;
    } cases[] = {{2, 2, 396}, {0, 1, 792}, {-3, 1, 792}, {4, 4, 198}};
    // Counts below one are kept as one, and the height becomes the sheet's share: 792 / 2 = 396,
    // 792 / 4 = 198. The case of four must stay last, as the heights tested next depend on it.
    for (const Case& c : cases) {
        ChequeTemplateEditing::setChequesPerPage(chequeTemplate, c.count);
        EXPECT_EQ(chequeTemplate->chequesPerPage(), c.kept) << c.count;
        EXPECT_FLOAT_EQ(chequeTemplate->chequeHeight(), c.height) << c.count;
        EXPECT_EQ(undo()->undoActionName(), "Cheques per Page");
    }
    // Four a sheet: between 8 points and 198.
    const std::pair<double, float> heights[] = {{100, 100}, {3, 8}, {-50, 8}, {1000, 198}, {std::nan(""), 198}};
    // NaN compares false with everything, so it needs an outcome of its own: it ends at the upper
    // limit, 198, as a height that is too large does.
    for (const auto& [dragged, kept] : heights) {
        ChequeTemplateEditing::setChequeHeight(chequeTemplate, dragged);
        EXPECT_FLOAT_EQ(chequeTemplate->chequeHeight(), kept) << dragged;
    }
    // Paper with no size is refused; A4 is shared by the four cheques.
    ChequeTemplateEditing::setPaperSize(chequeTemplate, QSizeF(0, 0));
    EXPECT_EQ(chequeTemplate->size(), QSizeF(612, 792));
    // The cheque height is 198 from the last drag. The new paper shares itself out again, so the
    // height becomes 842 / 4 = 210.5 and does not stay at the old value.
    ChequeTemplateEditing::setPaperSize(chequeTemplate, QSizeF(595, 842));
    EXPECT_FLOAT_EQ(chequeTemplate->chequeHeight(), 842.0f / 4);
    EXPECT_EQ(undo()->undoActionName(), "Page Setup");
    undo()->undo();
    EXPECT_EQ(chequeTemplate->size(), QSizeF(612, 792));
}

TEST_F(ChequeSourceTest, FieldOptionsTouchOnlyAmountAndDateFields) {
    // The first field on an empty template takes the amount, so it starts with a number formatter,
    // which the next steps rely on.
    auto* memo = ChequeTemplateEditing::addTextField(editor, source, "dd/MM/yyyy", ReportCode::MoneyStyle);
    ChequeTemplateEditing::setFieldAttribute(memo, "memo", "   Memo");
    EXPECT_EQ(undo()->undoActionName(), "Field Attribute");
    // The field now prints the memo, which is neither an amount nor a date, so the format command
    // must pass it by.
    ChequeTemplateEditing::setFieldFormat(memo, "yyyy", ReportCode::MoneyStyle);
    EXPECT_EQ(memo->formatter()->type(), ReportCode::NumberFormatter); // the amount's formatter, left as it was
    ChequeTemplateEditing::setFieldAttribute(memo, "journalEntry.date", "   Date...");
    EXPECT_EQ(dynamic_cast<ReportTextFieldOutlet*>(memo)->placeholderString(), "Date");
    // As the field now prints a date, the pattern is used and the money style beside it has no
    // effect.
    ChequeTemplateEditing::setFieldFormat(memo, "yyyy.MM.dd", ReportCode::MoneyStyle);
    EXPECT_EQ(memo->formatter()->type(), ReportCode::DateFormatter);
    EXPECT_EQ(memo->formatter()->format(), "yyyy.MM.dd");
    EXPECT_EQ(undo()->undoActionName(), "Field Format");
    ChequeTemplateEditing::setTextAlignment(memo, FormMonospacedAlignment);
    EXPECT_EQ(memo->textAlignment(), FormMonospacedAlignment);
    EXPECT_EQ(undo()->undoActionName(), "Text Alignment");
}

TEST_F(ChequeSourceTest, APastedFieldHasAFormatterOfItsOwnOnTheTemplateItIsPastedInto) {
    auto* amount = ChequeTemplateEditing::addTextField(editor, source, "dd/MM/yyyy", ReportCode::MoneyStyle);
    amount->setFrame({40, 50, 120, 20});
    // The elements to be copied are announced first, and then each is turned into bytes by a call
    // of its own.
    source.willCopyElements(editor, {amount});
    const QVariant copied = source.pasteboardObjectForElement(editor, amount);
    ASSERT_EQ(copied.typeId(), QMetaType::QByteArray);

    ChequeTemplate* other = ChequeTemplate::insertNew(library);
    // The source changes templates between copy and paste, so the pasted field must join the
    // template the source holds now, not the one it was copied from.
    source.setChequeTemplate(other);
    auto* pasted = dynamic_cast<ReportTextFieldOutlet*>(source.makeElementForPasteboardObject(editor, copied));
    ASSERT_TRUE(pasted);
    EXPECT_NE(pasted, amount);
    EXPECT_EQ(pasted->chequeTemplate(), other);
    EXPECT_EQ(amount->chequeTemplate(), chequeTemplate);
    EXPECT_EQ(pasted->identifier(), "amount");
    EXPECT_EQ(pasted->frame(), amount->frame());
    ASSERT_TRUE(pasted->formatter());
    // Were the formatter shared, a new format for one field would also change what the other
    // prints.
    EXPECT_NE(pasted->formatter(), amount->formatter());
    EXPECT_EQ(pasted->formatter()->reportFormatterStyle(), ReportCode::MoneyStyle);

    // Bytes that are no archive, or no bytes at all, make nothing.
    EXPECT_EQ(source.makeElementForPasteboardObject(editor, QByteArray("not an archive")), nullptr);
    EXPECT_EQ(source.makeElementForPasteboardObject(editor, QVariant(42)), nullptr);
    // The two failed pastes must leave no half-made outlet behind, so the one good paste is all
    // the template holds.
    EXPECT_EQ(other->outlets().size(), 1);
}

TEST_F(ChequeSourceTest, BackgroundImageIsKeptAndClearedAsOneStepEach) {
    QImage picture(30, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ChequeTemplateEditing::setBackgroundImage(chequeTemplate, picture);
    EXPECT_EQ(source.backgroundImageForPage(editor, chequeTemplate)->size(), QSize(30, 10));
    EXPECT_EQ(undo()->undoActionName(), "Background");
    // A null image is the way to clear the background: the stored bytes become empty. The single
    // undo that follows must bring the picture back.
    ChequeTemplateEditing::setBackgroundImage(chequeTemplate, QImage());
    EXPECT_FALSE(source.backgroundImageForPage(editor, chequeTemplate));
    EXPECT_TRUE(chequeTemplate->backgroundImageData().isEmpty());
    undo()->undo();
    EXPECT_TRUE(source.backgroundImageForPage(editor, chequeTemplate));
}
