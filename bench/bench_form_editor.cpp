// A form of 2 pages and 1,000 text fields in a form editor on an offscreen scroll area. Prints, each the median of
// several runs: reloadData beside a bare walk that reads every observed key of every element; one drag step (the
// frame set, its observation and the repaint of the dirty area) beside a paint of the whole view; Select All with an
// arrow nudge of every field, repaint included; and elementAtPoint over points across the form.
#include "../tests/support/FormFakes.h"
#include "formeditor/ui/FormEditorView.h"
#include "support/BenchRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace wf;
using namespace wf::test;

namespace {

// Split evenly over the two pages. The drag below picks element 455, so the form must keep more
// elements than that.
constexpr int Fields = 1000;
// An odd count, so the median is one real run: the eighth of 15 once sorted.
constexpr int Runs = 15;

// Times each call of work on its own. As work runs Runs times over, it must leave things fit for
// its next call.
template <class F> double medianMilliseconds(F&& work) {
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_FormEditor(benchmark::State& state) {
    for (auto _ : state) {
        // Order of declaration matters: locals go in reverse, so scroll and the view it owns are
        // destroyed before the source, and the source before the undo manager it points to.
        UndoManager undo;
        FakeFormSource source(&undo);
        for (int p = 0; p < 2; ++p) {
            FakeFormPage* page = source.addPage({612, 792});
            // Ten columns, 59 by 15 apart: i = 499 lands at x 541, y 745, and still ends inside
            // the 612 by 792 page.
            for (int i = 0; i < Fields / 2; ++i) {
                auto* field =
                    source.add(page, FormElementType::TextField, {10.0 + (i % 10) * 59, 10.0 + (i / 10) * 15, 55, 13});
                field->props.insert("stringValue", QStringLiteral("Field %1").arg(p * 500 + i));
            }
        }
        QScrollArea scroll;
        auto* view = new FormEditorView;
        scroll.setWidget(view);
        scroll.resize(1300, 900);
        scroll.show();
        view->setUndoManager(&undo);
        view->setDataSource(&source);
        view->reloadData();
        // Lets the events from showing and loading run now, outside the first timing.
        QApplication::processEvents();
        FormEditor& editor = view->editor();

        // A reload of the full form can't be timed alone here, as each run first empties the
        // editor. The next measurement repeats these steps without the last reload, and the
        // difference is what gets reported.
        const double reload = medianMilliseconds([&] {
            view->setDataSource(nullptr);
            editor.reloadData();
            view->setDataSource(&source);
            editor.reloadData();
        });
        const double emptyAndAttach = medianMilliseconds([&] {
            view->setDataSource(nullptr);
            editor.reloadData();
            view->setDataSource(&source);
        });
        // The runs above end with the source attached but not loaded again; everything below needs
        // the elements back.
        editor.reloadData();
        qint64 sink = 0;
        // The baseline for reload: the reads alone. Summing into sink gives their results a use,
        // so the compiler can't drop them.
        const double walk = medianMilliseconds([&] {
            for (Object* page : source.pages(editor)) {
                for (Object* element : source.elementsForPage(editor, page)) {
                    for (const QString& key : FormEditor::observerKeyPathsForElement(element)) {
                        if (auto* accessor = element->keyTable().find(key))
                            sink += accessor->get(*element).isValid();
                    }
                    sink += dynamic_cast<FormElement*>(element)->frame().isValid();
                }
            }
        });
        benchmark::DoNotOptimize(sink);

        // repaint() paints before it returns, unlike update(), so no event processing is needed
        // inside the timing.
        const double fullPaint = medianMilliseconds([&] { view->repaint(); });

        Object* dragged = editor.elements().at(455);
        const QPointF start = editor.frameOf(dragged).center();
        editor.setSelectedElements({dragged});
        QApplication::processEvents();
        // The press and the first move stay untimed, so each timed step continues a drag already
        // under way.
        editor.mousePressed(start, false, false, 1);
        editor.mouseDragged(start + QPointF(3, 3));
        QApplication::processEvents();
        int step = 0;
        const double dragStep = medianMilliseconds([&] {
            ++step;
            // Offsets count from start, so they don't add up, and each differs from the one
            // before: step 6 gives (9, 4), step 7 gives (3, 5).
            editor.mouseDragged(start + QPointF(3 + step % 7, 3 + step % 5));
            // Delivers the repaint the move has queued, so that it counts in the step.
            QApplication::processEvents();
        });
        editor.mouseReleased(start);
        QApplication::processEvents();

        const double selectAllAndNudge = medianMilliseconds([&] {
            // Without this, later runs would call selectAll with everything selected already.
            editor.clearSelection();
            editor.selectAll();
            editor.nudge(1, 0);
            QApplication::processEvents();
        });

        // The same work without event processing, which leaves out queued repaints; they are
        // flushed after the timing, before the draw plans are measured.
        const double selectAllAndNudgeLogic = medianMilliseconds([&] {
            editor.clearSelection();
            editor.selectAll();
            editor.nudge(1, 0);
        });
        QApplication::processEvents();
        const double plans = medianMilliseconds([&] {
            for (Object* element : editor.elements())
                benchmark::DoNotOptimize(editor.drawPlan(element));
        });

        const int probes = 2000;
        QElapsedTimer timer;
        timer.start();
        // The strides scatter the points over an area two page widths by one page height: i = 40
        // probes (256, 536). One lookup is too short to time, so the total is divided by the
        // probes.
        for (int i = 0; i < probes; ++i)
            benchmark::DoNotOptimize(editor.elementAtPoint(QPointF((i * 37) % 1224, (i * 53) % 792)));
        const double hitMicroseconds = timer.nsecsElapsed() / 1e3 / probes;

        state.counters["reload_ms"] = reload - emptyAndAttach;
        state.counters["bare_walk_ms"] = walk;
        state.counters["reload_per_walk"] = (reload - emptyAndAttach) / walk;
        state.counters["drag_step_ms"] = dragStep;
        state.counters["full_paint_ms"] = fullPaint;
        state.counters["drag_step_per_paint"] = dragStep / fullPaint;
        state.counters["select_all_nudge_ms"] = selectAllAndNudge;
        state.counters["select_all_nudge_logic_ms"] = selectAllAndNudgeLogic;
        state.counters["draw_plans_ms"] = plans;
        state.counters["element_at_point_us"] = hitMicroseconds;
        // Detaches the source while view and source both still exist, ahead of the teardown at the
        // end of the iteration.
        view->setDataSource(nullptr);
    }
}

} // namespace

// One iteration is enough, since the body repeats each measurement itself. The figures to read are
// the counters; the benchmark's own time includes building the form.
BENCHMARK(BM_FormEditor)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
