#include "platform/desktop/WindowPlacement.h"

#include "platform/core/EventGuard.h"
#include "platform/core/ScreenFrames.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace wf::WindowPlacement {

using ScreenFrames::fitted;
using ScreenFrames::screenHolding;

namespace {

QMargins marginsOf(const QWidget* window) {
    if (!window || !window->isVisible())
        return {};
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

QList<QRect> screenAreas() {
    QList<QRect> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            areas << screen->availableGeometry();
    return areas;
}

enum class Own { Frame, None };

void placeFrame(QWidget* window, const QWidget* owner, const std::optional<QRect>& frame, Own own);

// Lets the dialog's own show handler size it, then places it, before the window system maps it.
class PlaceOnShow : public QObject {
public:
    PlaceOnShow(QWidget* dialog, const QWidget* owner) : QObject(dialog), m_owner(owner) {
        setObjectName(QStringLiteral("WindowPlacement"));
        dialog->installEventFilter(this);
    }
    void setOwner(const QWidget* owner) { m_owner = owner; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::Show || event->spontaneous())
            return false;
        auto* dialog = static_cast<QWidget*>(watched);
        // QObject::event is public; the dialog's showEvent runs through it as it would after this filter.
        static_cast<QObject*>(dialog)->event(event);
        // Centred each time it opens unless it was put somewhere, as QDialog does.
        const bool moved = dialog->testAttribute(Qt::WA_Moved);
        guarded([&] { placeFrame(dialog, m_owner, std::nullopt, moved ? Own::Frame : Own::None); },
                "WindowPlacement::placeWhenShown");
        dialog->setAttribute(Qt::WA_Moved, moved);
        return true;
    }

private:
    QPointer<const QWidget> m_owner;
};

} // namespace

QRect frameFor(const QList<QRect>& screens, const Request& request) {
    const bool owned = request.owner.isValid();
    const bool framed = request.frame && request.frame->isValid();
    QRect centred(QPoint(0, 0), request.size);
    if (screens.isEmpty()) {
        if (framed)
            return *request.frame;
        if (owned)
            centred.moveCenter(request.owner.center());
        return centred;
    }
    const qsizetype ownerScreen = owned ? screenHolding(request.owner, screens) : -1;
    const QRect& home = screens[std::max<qsizetype>(ownerScreen, 0)];
    if (framed) {
        const qsizetype held = screenHolding(*request.frame, screens);
        return fitted(*request.frame, held >= 0 ? screens[held] : home);
    }
    centred.moveCenter(ownerScreen >= 0 ? request.owner.center() : home.center());
    return fitted(centred, home);
}

QMargins frameMargins(const QWidget* window, const QWidget* owner) {
    const QMargins own = marginsOf(window);
    if (!own.isNull())
        return own;
    return owner ? marginsOf(owner->window()) : QMargins();
}

namespace {
void placeFrame(QWidget* window, const QWidget* owner, const std::optional<QRect>& frame, Own own) {
    if (!window)
        return;
    window = window->window();
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    if (owner)
        owner = owner->window();
    if (owner == window || (owner && !owner->isVisible()))
        owner = nullptr;
    // A window laid out but never sized takes its layout's size first, or it would be centred by the wrong box.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QMargins margins = frameMargins(window, owner);
    Request request;
    request.size = window->size().grownBy(margins);
    request.owner = owner ? owner->frameGeometry() : QRect();
    if (frame)
        request.frame = frame;
    else if (own == Own::Frame)
        request.frame = window->geometry().marginsAdded(margins);
    // The content's place, given even where it is already: a window given none is put by the window manager.
    window->setGeometry(frameFor(screenAreas(), request).marginsRemoved(margins));
}
} // namespace

void place(QWidget* window, const QWidget* owner, const std::optional<QRect>& frame) {
    if (!window)
        return;
    window = window->window();
    // Put somewhere, or shown before (and perhaps moved by the user since): the window keeps its place.
    const bool own = window->testAttribute(Qt::WA_Moved) || window->isVisible() ||
                     window->testAttribute(Qt::WA_WState_ExplicitShowHide);
    placeFrame(window, owner, frame, own ? Own::Frame : Own::None);
}

void placeWhenShown(QWidget* dialog, const QWidget* owner) {
    if (!dialog)
        return;
    auto* placer = dynamic_cast<PlaceOnShow*>(
        dialog->findChild<QObject*>(QStringLiteral("WindowPlacement"), Qt::FindDirectChildrenOnly));
    if (placer)
        placer->setOwner(owner);
    else
        new PlaceOnShow(dialog, owner);
}

} // namespace wf::WindowPlacement
