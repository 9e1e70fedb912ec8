/*
 * Builds report model objects in a live object context and checks what they answer when values are
 * missing, out of range, damaged or reloaded. Most values go in through setters or by key, and the
 * getters must then give a usable default. Changes to sections run inside explicit undo groups,
 * since their ordered list is cached and must follow undo and redo. The storage test saves one
 * context in three store kinds, reads each file through a second context, and then damages
 * primitive values in the first one to imitate a bad load.
 */
#include "support/ReportFixture.h"

#include "foundation/PatternNumberFormatter.h"
#include "model/ChequeTemplate.h"
#include "model/QueryExpression.h"
#include "model/QueryPredicate.h"
#include "model/ReportChartOutlet.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportImageOutlet.h"
#include "model/ReportOutletBorder.h"
#include "model/ReportOutletParameter.h"
#include "model/ReportPageSegment.h"
#include "model/ReportParameter.h"
#include "model/ReportSection.h"
#include "model/ReportTextFieldOutlet.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"

#include <QImage>
#include <QTemporaryDir>

namespace wf::test {
namespace {

// GoogleTest builds a fresh fixture for each test, so the context, the temporary folder and the
// save counter are not shared between tests.
class ReportEntitiesTest : public ::testing::Test, public ReportFixture {
protected:
    template <class T> T* make(const QString& entity) { return context->insert<T>(entity); }
    // Saves the context and opens the file in a new one.
    std::unique_ptr<ObjectContext> reopened(StoreKind kind = StoreKind::Binary) {
        Error error;
        // The counter gives each save its own file, books-1, books-2 and so on, so a later save in
        // another store kind does not land on a file an earlier context opened.
        const QString path = dir.filePath(QStringLiteral("books-%1").arg(++saves));
        EXPECT_TRUE(context->saveAs(path, kind, &error)) << error.localizedDescription().toStdString();
        auto other = std::make_unique<ObjectContext>(documentModel());
        EXPECT_TRUE(other->open(path, &error)) << error.localizedDescription().toStdString();
        return other;
    }
    // Gives the first fetched object, or null when the fetch is empty or that object is not a T.
    // It does not count the results, so use it for entities of which the test makes just one.
    template <class T> static T* only(ObjectContext& c, const QString& entity) {
        const QList<ManagedObject*> all = c.executeFetch(FetchRequest(entity));
        return all.isEmpty() ? nullptr : dynamic_cast<T*>(all.first());
    }
    // Deletes the folder with its saved files when the fixture goes. The contexts opened on them
    // are locals of the tests and are gone before that.
    QTemporaryDir dir;
    int saves = 0;
};

TEST_F(ReportEntitiesTest, EmptyValuesAndDefaults) {
    auto* t = newTemplate();
    EXPECT_FLOAT_EQ(t->printScalingFactor(), 1.0f);
    // An invalid QVariant set by key clears the attribute, which the typed setter cannot express.
    // A cleared scaling and a scaling of 0 both read as 1.0, while a cleared width reads as 0.
    t->setValueForKey(QVariant(), QStringLiteral("printScalingFactor"));
    EXPECT_FLOAT_EQ(t->printScalingFactor(), 1.0f);
    t->setPrintScalingFactor(0.0f);
    EXPECT_FLOAT_EQ(t->printScalingFactor(), 1.0f);
    t->setValueForKey(QVariant(), QStringLiteral("pageWidth"));
    EXPECT_FLOAT_EQ(t->pageWidth(), 0.0f);
    // Lengths stay within 0 to 10,000 points whatever they are given.
    t->setPageHeight(1e9f);
    EXPECT_FLOAT_EQ(t->pageHeight(), 10000.0f);

    auto* segment = make<ReportPageSegment>(ReportPageSegment::EntityName);
    // From here on, a cleared code must read as a valid member of its own enumeration, so that
    // code switching on it needs no case for a missing value.
    segment->setValueForKey(QVariant(), QStringLiteral("type"));
    EXPECT_EQ(segment->type(), ReportCode::Record);
    auto* chart = make<ReportChartOutlet>(ReportChartOutlet::EntityName);
    EXPECT_EQ(chart->chartType(), ReportCode::PieChart);
    // The chart is first moved away from its default. Otherwise the pie read after clearing could
    // simply be the value it was created with.
    chart->setChartType(ReportCode::BarChart);
    chart->setValueForKey(QVariant(), QStringLiteral("chartType"));
    EXPECT_EQ(chart->chartType(), ReportCode::PieChart);
    auto* border = make<ReportOutletBorder>(ReportOutletBorder::EntityName);
    border->setValueForKey(QVariant(), QStringLiteral("lineStyle"));
    EXPECT_EQ(border->lineStyle(), ReportCode::SolidLine);
    auto* argument = make<ReportOutletParameter>(ReportOutletParameter::EntityName);
    argument->setValueForKey(QVariant(), QStringLiteral("type"));
    EXPECT_EQ(argument->type(), ReportCode::MacroArgument);
    auto* formatter = make<ReportFormatter>(ReportFormatter::EntityName);
    // With no type chosen there is nothing to build, so callers have to expect null here.
    EXPECT_EQ(formatter->platformFormatter(), nullptr);
}

TEST_F(ReportEntitiesTest, OrderedSectionsFollowEveryChangeOfTheSet) {
    UndoManager* undo = context->undoManager();
    // Without this the undo manager would group by event and could merge several steps. With
    // explicit groups, one undo takes back just one call of step.
    undo->setGroupsByEvent(false);
    auto step = [&](const std::function<void()>& change) {
        undo->beginUndoGrouping();
        change();
        undo->endUndoGrouping();
    };
    ReportTemplate* t = nullptr;
    ReportSection *one = nullptr, *two = nullptr, *zero = nullptr;
    step([&] {
        t = newTemplate();
        // Sections with indexes 0, 1 and 2 are created, but only the last joins the template here.
        // The other two are held back to be added later by different routes.
        for (auto [s, index] : {std::pair{&zero, 0}, std::pair{&one, 1}, std::pair{&two, 2}}) {
            *s = context->insert<ReportSection>(ReportSection::EntityName);
            (*s)->setSortedIndex(index);
        }
        t->addSectionsObject(two);
    });
    // The cache follows the membership by every road: setters, undo and redo, the other side.
    auto sorted = [&] {
        // The expected order is worked out anew from the unordered membership on each call, so it
        // does not depend on the cache under test.
        QList<ReportSection*> list = t->sections();
        std::stable_sort(list.begin(), list.end(),
                         [](auto* a, auto* b) { return a->sortedIndex() < b->sortedIndex(); });
        return list;
    };
    EXPECT_EQ(t->orderedSections(), QList<ReportSection*>{two});
    // The section with index 1 is added after the one with index 2, so appending to the cached
    // list would give the wrong order.
    step([&] { t->addSectionsObject(one); });
    EXPECT_EQ(t->orderedSections(), (QList<ReportSection*>{one, two}));
    undo->undo();
    EXPECT_EQ(t->orderedSections(), sorted());
    EXPECT_EQ(t->orderedSections().size(), t->sections().size());
    undo->redo();
    EXPECT_EQ(t->orderedSections(), sorted());
    // Here the relationship is set from the section. The template's own add method is not called,
    // yet its cached list must take the section in, and at the front, because its index is 0.
    step([&] { zero->setReportTemplate(t); });
    EXPECT_EQ(t->orderedSections(), sorted());
    EXPECT_EQ(t->orderedSections().first(), zero);
    // An index change alone keeps the cached order.
    const QList<ReportSection*> before = t->orderedSections();
    // By index 9 this section would sort last, behind 1 and 2, but the list keeps it first: only a
    // change of membership rebuilds the order.
    step([&] { zero->setSortedIndex(9); });
    EXPECT_EQ(t->orderedSections(), before);
}

TEST_F(ReportEntitiesTest, ParametersTypeTheirText) {
    auto* t = newTemplate();
    // Type and text are set before refreshObjectValue, which turns the text into a typed value
    // according to the type. The parameter then joins the template, so parameterForKey can find it
    // by name further down.
    auto parameter = [&](const char* name, FourCharCode type, const char* text) {
        auto* p = make<ReportParameter>(ReportParameter::EntityName);
        p->setName(QLatin1String(name));
        p->setType(type);
        p->setStringValue(QLatin1String(text));
        p->refreshObjectValue();
        t->addParametersObject(p);
        return p;
    };
    // Text that is not wholly a number gives 0 and not the 12 inside it. A date that cannot be
    // read gives an invalid value instead of some default day.
    EXPECT_EQ(parameter("i", ReportCode::IntegerParameter, "x12")->intValue(), 0);
    EXPECT_EQ(parameter("j", ReportCode::IntegerParameter, "12")->intValue(), 12);
    EXPECT_DOUBLE_EQ(parameter("r", ReportCode::RealParameter, "2.25")->objectValue().toDouble(), 2.25);
    EXPECT_FALSE(parameter("d", ReportCode::DateParameter, "never")->objectValue().isValid());
    EXPECT_EQ(parameter("s", ReportCode::StringParameter, "text")->objectValue().toString(), QStringLiteral("text"));
    // The capture has to exist before the parameter is made, because the warning about the type is
    // logged while its value is refreshed.
    log::Capture capture;
    EXPECT_FALSE(parameter("z", 0, "text")->objectValue().isValid());
    EXPECT_TRUE(capture.contains(QStringLiteral("Illegal report parameter type: 0")));
    EXPECT_EQ(t->parameterForKey(QStringLiteral("j"))->intValue(), 12);
    // An unknown name is an ordinary miss and gives null, while an empty name counts as a caller's
    // error and throws.
    EXPECT_FALSE(t->parameterForKey(QStringLiteral("nothing")));
    EXPECT_THROW(t->parameterForKey(QString()), Exception);
}

TEST_F(ReportEntitiesTest, NumberFormatsByTheirParts) {
    auto* f = make<ReportFormatter>(ReportFormatter::EntityName);
    f->setType(ReportCode::NumberFormatter);
    struct Case {
        const char* format;
        const char* negative;
        const char* zero;
    };
    // One part serves all numbers, with a minus sign for negatives. With two parts the second is
    // for negatives. With three the middle one is for zero and the last for negatives, so 0 gives
    // "-" and -1234.5 gives "(1,234.50)".
    const Case cases[] = {
        {"#,##0.00", "-1,234.50", "0.00"},
        {"#,##0.00;(#,##0.00)", "(1,234.50)", "0.00"},
        {"#,##0.00;-;(#,##0.00)", "(1,234.50)", "-"},
    };
    for (const Case& c : cases) {
        f->setFormat(QLatin1String(c.format));
        // The caller owns the formatter it gets. A new one is fetched after each setFormat, so the
        // check sees the pattern just set.
        const std::unique_ptr<Formatter> number = f->platformFormatter();
        ASSERT_TRUE(number);
        EXPECT_EQ(number->stringForObjectValue(-1234.5), QLatin1String(c.negative)) << c.format;
        EXPECT_EQ(number->stringForObjectValue(0), QLatin1String(c.zero)) << c.format;
    }
    // The three-part pattern from the last case is still set, so "twelve" shows that the
    // spelled-out style takes precedence over the pattern.
    f->setReportFormatterStyle(ReportCode::SpelledOutStyle);
    EXPECT_EQ(f->platformFormatter()->stringForObjectValue(12), QStringLiteral("twelve"));
    // The spelled-out style also stays set, but for the date type the format decides the text.
    f->setType(ReportCode::DateFormatter);
    f->setFormat(QStringLiteral("yyyy"));
    EXPECT_EQ(f->platformFormatter()->stringForObjectValue(QDateTime(QDate(2021, 5, 1), QTime(12, 0))),
              QStringLiteral("2021"));
}

TEST_F(ReportEntitiesTest, OutletsAnswerTheFormEditor) {
    auto* outlet = make<ReportTextFieldOutlet>(ReportTextFieldOutlet::EntityName);
    outlet->setFrame(QRectF(10, 20, 30, 40));
    EXPECT_FLOAT_EQ(outlet->xPosition(), 10);
    EXPECT_FLOAT_EQ(outlet->height(), 40);
    EXPECT_EQ(outlet->frame(), QRectF(10, 20, 30, 40));
    auto* image = make<ReportImageOutlet>(ReportImageOutlet::EntityName);
    EXPECT_EQ(image->formElementType(), ReportCode::TextFieldElement);
    EXPECT_EQ(image->knobMask(), 255);

    auto* segment = make<ReportPageSegment>(ReportPageSegment::EntityName);
    auto* cheque = make<ChequeTemplate>(ChequeTemplate::EntityName);
    // A plain page segment is not accepted through setFormPage and leaves the page null, while a
    // cheque template is. A segment has to come in through setPageSegment, and formPage then
    // answers with it even though a cheque was set before.
    outlet->setFormPage(segment);
    EXPECT_EQ(outlet->formPage(), nullptr);
    outlet->setFormPage(cheque);
    EXPECT_EQ(outlet->formPage(), cheque);
    outlet->setPageSegment(segment);
    EXPECT_EQ(outlet->formPage(), segment);

    EXPECT_EQ(outlet->editingFormatter(), nullptr);
    auto* money = make<ReportFormatter>(ReportFormatter::EntityName);
    money->setType(ReportCode::NumberFormatter);
    money->setReportFormatterStyle(ReportCode::MoneyStyle);
    money->setFormat(QStringLiteral("#,##0.00;(#,##0.00)"));
    outlet->setFormatter(money);
    const std::unique_ptr<Formatter> editing = outlet->editingFormatter();
    // The cast gives null for a missing formatter as well as for one of another class, so this one
    // check covers both before the pointer is used.
    ASSERT_TRUE(dynamic_cast<PatternNumberFormatter*>(editing.get()));
    EXPECT_EQ(editing->stringForObjectValue(-2), QStringLiteral("(2.00)"));

    // Actions come from an allow-list, which holds none yet.
    outlet->setActionName(QStringLiteral("terminate:"));
    EXPECT_TRUE(outlet->action().isEmpty());
}

TEST_F(ReportEntitiesTest, StoredValuesComeBackAndBadDataReadsAsNone) {
    auto* t = newTemplate();
    t->setIdentifier(QStringLiteral("Kept"));
    auto* field = make<ReportTextFieldOutlet>(ReportTextFieldOutlet::EntityName);
    field->setIdentifier(QStringLiteral("field"));
    field->setTextColour(QColor(10, 20, 30));
    // The largest unsigned value would show a store that narrows the number or brings it back with
    // another sign or width.
    field->setTextAlignment(unsigned(-1));
    field->setSortedIndex(4);
    auto* image = make<ReportImageOutlet>(ReportImageOutlet::EntityName);
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    image->setImage(picture);
    image->setImageScaling(2);
    // An outlet that never had an image is saved beside the one with a picture. Its identifier
    // tells the two apart after reloading, as a fetch promises no order here.
    auto* empty = make<ReportImageOutlet>(ReportImageOutlet::EntityName);
    empty->setIdentifier(QStringLiteral("empty"));
    auto* border = make<ReportOutletBorder>(ReportOutletBorder::EntityName);
    border->setEdge(3);

    // The same unsaved objects are written once per store kind, so a difference in what comes back
    // is due to the store and not to the data.
    for (StoreKind kind : {StoreKind::Binary, StoreKind::SQLite, StoreKind::XML}) {
        std::unique_ptr<ObjectContext> other = reopened(kind);
        auto* f = only<ReportTextFieldOutlet>(*other, ReportTextFieldOutlet::EntityName);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->textColour(), QColor(10, 20, 30));
        EXPECT_FALSE(f->backgroundColour().isValid());
        EXPECT_EQ(f->textAlignment(), unsigned(-1));
        EXPECT_EQ(f->sortedIndex(), 4);
        int images = 0;
        for (ManagedObject* o : other->executeFetch(FetchRequest(ReportImageOutlet::EntityName))) {
            auto* i = static_cast<ReportImageOutlet*>(o);
            if (i->identifier() == QStringLiteral("empty")) {
                EXPECT_TRUE(i->image().isNull());
                EXPECT_TRUE(i->primitive<QByteArray>(QStringLiteral("imageData")).isEmpty());
            } else {
                EXPECT_EQ(i->image().size(), QSize(4, 3));
                EXPECT_EQ(i->imageScaling(), 2u);
                ++images;
            }
        }
        // Without this count the loop would also pass if the outlet with the picture had not come
        // back at all.
        EXPECT_EQ(images, 1);
        EXPECT_EQ(only<ReportOutletBorder>(*other, ReportOutletBorder::EntityName)->edge(), 3);
    }

    // Damaged stored data, as a load finds it: bad colour and image bytes read as none, a scaling of 0 as
    // 1.0, a lost expression type as a key path, a lost aggregate type as none (with a warning), a lost
    // operator as equality, a lost parameter type as text.
    log::Capture capture;
    // The primitive setter puts the bytes in place without the work of setTextColour. Calling
    // awakeFromFetch by hand then makes the object rebuild its colour from them, as after a load.
    field->setPrimitiveValueForKey(QByteArray("not an archive"), QStringLiteral("textColourData"));
    field->awakeFromFetch();
    EXPECT_FALSE(field->textColour().isValid());
    image->setPrimitiveValueForKey(QByteArray("\x89PNG broken"), QStringLiteral("imageData"));
    image->awakeFromFetch();
    EXPECT_TRUE(image->image().isNull());
    // No awakeFromFetch is needed for the scaling, because the getter itself turns a stored 0 into
    // 1.0.
    t->setPrimitiveValueForKey(0.0, QStringLiteral("printScalingFactor"));
    EXPECT_FLOAT_EQ(t->printScalingFactor(), 1.0f);
    auto* expression = make<QueryExpression>(QueryExpression::EntityName);
    expression->setPrimitiveValueForKey(QVariant(), QStringLiteral("expressionType"));
    expression->setPrimitiveValueForKey(QVariant(), QStringLiteral("aggregateType"));
    expression->awakeFromFetch();
    EXPECT_EQ(expression->expressionType(), ReportCode::KeyPath);
    EXPECT_EQ(expression->aggregateType(), ReportCode::None);
    EXPECT_TRUE(capture.contains(QStringLiteral("Warning: QueryExpression function type undefined.")));
    auto* predicate = make<QueryPredicate>(QueryPredicate::EntityName);
    predicate->setPrimitiveValueForKey(QVariant(), QStringLiteral("operatorType"));
    predicate->awakeFromFetch();
    EXPECT_EQ(predicate->operatorType(), ReportCode::Equal);
    auto* parameter = make<ReportParameter>(ReportParameter::EntityName);
    parameter->setStringValue(QStringLiteral("kept"));
    parameter->setPrimitiveValueForKey(QVariant(), QStringLiteral("type"));
    // Nothing here calls refreshObjectValue, so the awakening must both restore the type and
    // rebuild the typed value from the kept text.
    parameter->awakeFromFetch();
    EXPECT_EQ(parameter->type(), ReportCode::StringParameter);
    EXPECT_EQ(parameter->objectValue().toString(), QStringLiteral("kept"));
}

} // namespace
} // namespace wf::test
