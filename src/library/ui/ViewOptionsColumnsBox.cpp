/*
 * Builds a page of column check boxes and later brings them back in line with the columns they
 * stand for. The boxes hold no state of their own: they read it through the IsShown callback and
 * pass clicks on through Toggled. page() wraps the group box from make(), which marks each check
 * box with a property that synchronise() uses to find it again.
 */
#include "library/ui/ViewOptionsColumnsBox.h"

#include "library/ViewOptionsLayout.h"
#include "platform/core/EventGuard.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QVBoxLayout>

namespace wf {

namespace {
const char* const ColumnProperty = "viewOptionsColumn";
} // namespace

QWidget* ViewOptionsColumnsBox::page(const QString& objectName, const QStringList& items,
                                     const QHash<QString, QString>& titles, const IsShown& isShown,
                                     const Toggled& toggled) {
    auto* view = new QWidget;
    view->setObjectName(objectName);
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(make(items, titles, isShown, toggled));
    layout->addStretch(1);
    view->resize(view->sizeHint());
    return view;
}

QGroupBox* ViewOptionsColumnsBox::make(const QStringList& items, const QHash<QString, QString>& titles,
                                       const IsShown& isShown, const Toggled& toggled) {
    auto* box = new QGroupBox(QObject::tr("Columns"));
    box->setObjectName(QStringLiteral("viewOptionsColumnsBox"));
    auto* content = new QWidget;
    const int width = 220;
    const ViewOptionsLayout stack = ViewOptionsLayout::layOut(items, width);
    const int height = int(stack.height);
    // The layout measures y upwards, while Qt measures it downwards, so each frame is flipped:
    // with a height of 100, an item at y 10 that is 20 high gets its top at 70.
    for (const ViewOptionsLayout::Item& item : stack.items) {
        // Frames count up from the bottom of the box.
        const QRect frame(int(item.frame.x()), height - int(item.frame.y() + item.frame.height()),
                          int(item.frame.width()), int(item.frame.height()));
        if (item.kind == ViewOptionsLayout::Item::Separator) {
            auto* line = new QFrame(content);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setGeometry(frame);
            continue;
        }
        // An identifier without a title gets no check box, but its space in the stack stays empty.
        if (!titles.contains(item.identifier))
            continue;
        auto* check = new QCheckBox(titles.value(item.identifier), content);
        check->setObjectName(item.identifier);
        check->setProperty(ColumnProperty, item.identifier);
        check->setGeometry(frame);
        // Set before the signal is connected, so building the page never calls toggled.
        check->setChecked(isShown(item.identifier));
        const QString identifier = item.identifier;
        QObject::connect(check, &QCheckBox::toggled, check, [toggled, identifier](bool on) {
            guarded([&] { toggled(identifier, on); }, "View Options column box");
        });
    }
    // The children are placed by hand, so without a fixed size the layout around them would not
    // know how much room they need.
    content->setFixedSize(width, height);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

void ViewOptionsColumnsBox::synchronise(QWidget* page, const IsShown& isShown) {
    if (!page)
        return;
    for (QCheckBox* check : page->findChildren<QCheckBox*>()) {
        const QVariant identifier = check->property(ColumnProperty);
        if (!identifier.isValid())
            continue;
        // Without the blocker, setChecked() would emit toggled and run the caller's callback as if
        // the user had clicked.
        const QSignalBlocker block(check);
        check->setChecked(isShown(identifier.toString()));
    }
}

} // namespace wf
