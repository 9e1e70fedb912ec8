#pragma once

#include "formeditor/FormDrawPlan.h"
#include "formeditor/FormDrawPlanner.h"
#include "formeditor/FormEditorViewDataSource.h"
#include "formeditor/FormElementStyles.h"
#include "formeditor/FormGridSettings.h"
#include "formeditor/FormMenuValidation.h"
#include "formeditor/FormSpelling.h"
#include "foundation/FormElement.h"
#include "platform/core/KeyValueObserving.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"
#include "platform/core/UndoManager.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wf {

// The form editor without widgets: pages and elements loaded from a data source and observed, page layout and
// zoom, selection, knobs, hit tests, the tracking of a press, drag and release, the clipboard archive,
// palette drops and radio groups. The grid, styles, spelling, menu validation and the draw plan are parts of their own
// that it owns and answers for. Geometry is in page points, y downward; the view divides event positions by the zoom
// before they come here. Main thread only.
class FormEditor {
public:
    static inline const QString PboardType = QStringLiteral("FormEditorPboardType");
    static inline const QString ElementTypeKey = QStringLiteral("FormElementType");
    static inline const QString ElementPropertiesKey = QStringLiteral("FormElementProperties");
    static inline const QString DefaultButtonTitleKey = QStringLiteral("DefaultButtonTitle");
    static constexpr int MaximumRadioButtons = 1000;

    // What the editor asks of its view; each may be left empty.
    struct Display {
        std::function<void(const QRectF&)> invalidate; // in page points
        std::function<void()> invalidateAll;
        std::function<void()> layoutChanged; // the bounds or the zoom changed
        std::function<void()> selectionChanged;
        // Moves and resizes are echoed to rulers while the view shows them.
        std::function<bool()> rulersVisible;
        std::function<void(const QRectF&)> beginEchoingMove;
        std::function<void(const QRectF&)> continueEchoingMove;
        std::function<void()> stopEchoingMove;
    };

    FormEditor();
    ~FormEditor();
    FormEditor(const FormEditor&) = delete;
    FormEditor& operator=(const FormEditor&) = delete;

    void setDisplay(Display display) { m_display = std::move(display); }

    // Not owned; the owner sends reloadData after attaching and keeps the source alive while attached.
    FormEditorViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(FormEditorViewDataSource* source) { m_dataSource = source; }
    // The owner's undo manager: every gesture is one named step of it, and the editor reloads after its undo
    // and redo.
    UndoManager* undoManager() const { return m_undoManager; }
    void setUndoManager(UndoManager* manager);
    SpellChecking* spellChecker() const { return m_spelling.checker(); }
    void setSpellChecker(SpellChecking* checker) { m_spelling.setChecker(checker); }

    // Loading.
    void reloadData();
    void reloadPageBackgrounds();
    const QList<Object*>& pages() const { return m_pages; }
    const QList<Object*>& elements() const { return m_elementObjects; }
    // The background image of a page by position; null when none.
    QImage pageBackground(int index) const;
    QColor pageBackgroundColour(int index);
    static QStringList observerKeyPathsForPage(Object* page);
    static QStringList observerKeyPathsForElement(Object* element);

    // Layout and zoom.
    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);
    void calculatePageRects();
    // From 1; the zero rect with a warning for any other number.
    QRectF rectForPage(int pageNumber) const;
    const QList<QRectF>& pageRects() const { return m_pageRects; }
    QRectF bounds() const { return m_bounds; }
    QSizeF frameSize() const { return m_bounds.size() * m_zoom; }
    double zoomFactor() const { return m_zoom; }
    // 0, negative or not finite: ignored.
    void setZoomFactor(double zoom);
    // Percent, taken only strictly between 20 and 1600.
    void takeZoomFactorFromPercent(double percent);

    // Elements.
    static FormElement* formElement(Object* object) { return dynamic_cast<FormElement*>(object); }
    QRectF frameOf(Object* element) const;
    QRectF clipRectForElement(Object* element) const;
    Object* editedPage() const { return m_editedPage; }
    void setEditedPage(Object* page) { m_editedPage = page; }
    Object* clickedElement() const { return m_clickedElement; }
    void setClickedElement(Object* element) { m_clickedElement = element; }

    // Selection, in element order.
    QList<Object*> selectedElements() const;
    bool isSelected(Object* element) const { return m_selection.contains(element); }
    void setSelectedElements(const QList<Object*>& elements);
    void selectElement(Object* element);
    void deselectElement(Object* element);
    void clearSelection();
    void selectAll();

    // Knobs and hit tests.
    static QRectF rectForKnob(int knob, const QRectF& frame);
    int knobForElement(Object* element, const QPointF& point) const;
    bool knobsHidden() const { return m_knobsHidden; }
    void setKnobsHidden(bool hidden);
    bool shouldDrawSelectionHandlesForElement(Object* element) const;
    Object* elementAtPoint(const QPointF& point) const;
    static QRectF frameForKnobMove(const QRectF& frame, int knob, const QPointF& point, double minimum);
    QRectF frameForElement(Object* element, int knob, const QPointF& point) const;

    // Tracking: a press, drags and the release. Option is whatever the view reads as Option (Alt or Ctrl).
    void mousePressed(const QPointF& point, bool shift, bool option, int clickCount);
    void mouseDragged(const QPointF& point);
    void mouseReleased(const QPointF& point);
    bool isTracking() const { return m_tracking.kind != TrackingKind::None; }
    QRectF rubberbandRect() const { return m_rubberbandRect; }
    QList<Object*> rubberbandElements() const { return m_rubberbandElements; }
    bool rubberbandIsDeselecting() const { return m_rubberbandIsDeselecting; }
    // Moves each selected element, without snapping: an arrow key's nudge is one undo step.
    void moveSelectedElementsBy(double dx, double dy);
    void nudge(double dx, double dy);

    // The grid the elements snap to while they are dragged, and the panel edits.
    FormGridSettings& grid() { return m_grid; }
    const FormGridSettings& grid() const { return m_grid; }

    // Clipboard. The archive is a typed stream of the data source's plain pasteboard objects.
    QPointF pasteCascadeOffset() const { return m_cascadeOffset; }
    void setPasteCascadeOffset(const QPointF& offset) { m_cascadeOffset = offset; }
    unsigned pasteCascadeCount() const { return m_cascadeCount; }
    void setPasteCascadeCount(unsigned count) { m_cascadeCount = count; }
    // Null when nothing is selected.
    QByteArray copyToArchive();
    // Empty archive: nothing to paste. Answers the new elements.
    QList<Object*> pasteFromArchive(const std::optional<QByteArray>& archive, const QString& undoName);
    QByteArray cut();
    QByteArray copy();
    QList<Object*> paste(const std::optional<QByteArray>& archive);
    QList<Object*> duplicate();
    void deleteSelection(const QString& undoName = QStringLiteral("Delete"));
    // True when the element was kept on the edited page.
    bool offsetPastedElement(Object* element);
    // A palette entry dropped with its image's top-left at the point; false refuses the drop.
    bool performPaletteDrop(const std::optional<QByteArray>& archive, const QPointF& imageTopLeft);
    static QByteArray paletteArchive(FourCharCode type, const QVariantMap& properties,
                                     const QString& defaultButtonTitle = {});

    // Radio groups.
    Object* radioButtonAtPoint(const QPointF& point) const;
    // (row, column) within the group for a point, or nothing outside its grid.
    static std::optional<std::pair<int, int>> radioCellAtOffset(const QPointF& offset, const QSizeF& buttonSize,
                                                                const QSizeF& spacing, unsigned rows, unsigned columns);
    Object* editedRadioButton() const { return m_editedRadioButton; }
    void setEditedRadioButton(Object* button);
    QList<Object*> selectedRadioButtons() const { return m_selectedRadioButtons; }
    void selectRadioButton(Object* button);
    void deselectRadioButton(Object* button);
    void clearRadioButtonSelection();
    bool radioButtonDragging() const { return m_radioDragRect.has_value(); }
    QRectF radioButtonDragRect() const { return m_radioDragRect.value_or(QRectF()); }
    Object* radioButtonDragged() const { return m_radioDragRect ? m_tracking.button : nullptr; }
    struct RadioLayout {
        unsigned rows = 1;
        unsigned columns = 1;
        QSizeF buttonSize;
    };
    // The counts (Option) or the button size for a group resized to the frame; nothing for a group whose button
    // size has a dimension under 1 point.
    static std::optional<RadioLayout> radioLayoutForFrame(const QRectF& frame, const RadioLayout& current,
                                                          const QSizeF& spacing, bool changesCount);

    // Styles and fonts.
    void italicize(int senderState) { m_styles.italicize(senderState); }
    void outline(int senderState) { m_styles.outline(senderState); }
    void underline(int senderState) { m_styles.underline(senderState); }
    // Only the outlets' family, size, weight and italic are written.
    void setFont(Object* element, const QString& family, double size, bool bold, bool italic) {
        m_styles.setFont(element, family, size, bold, italic);
    }
    FormFontPlan fontPlanForElement(Object* element) const { return FormElementStyles::fontPlanForElement(element); }

    // Spelling.
    bool checksSpelling() const { return m_spelling.checks(); }
    void setChecksSpelling(bool checks);
    void showMisspelledWords();
    QList<std::pair<int, int>> misspelledWords(const QString& text) const { return m_spelling.misspelledWords(text); }

    using MenuState = FormMenuValidation::MenuState;
    // The panel font's italic decides the Italic item's state when known.
    MenuState validateAction(const QString& action, bool pasteboardHasType,
                             std::optional<bool> panelFontItalic = std::nullopt) const {
        return m_menuValidation.validateAction(action, pasteboardHasType, panelFontItalic);
    }

    // Drawing.
    bool drawsElementCaptions() const { return m_drawPlanner.drawsElementCaptions(); }
    void setDrawsElementCaptions(bool draws) { m_drawPlanner.setDrawsElementCaptions(draws); }
    bool drawsElementIconBadges() const { return m_drawPlanner.drawsElementIconBadges(); }
    void setDrawsElementIconBadges(bool draws) { m_drawPlanner.setDrawsElementIconBadges(draws); }
    bool drawsHiddenElements() const { return m_drawPlanner.drawsHiddenElements(); }
    void setDrawsHiddenElements(bool draws) { m_drawPlanner.setDrawsHiddenElements(draws); }
    FormDrawPlan drawPlan(Object* element) { return m_drawPlanner.drawPlan(element); }
    QList<QImage> iconBadges(Object* element) { return m_drawPlanner.iconBadges(element); }
    // The index of an element among the loaded ones, or -1.
    int indexOfElement(Object* element) const { return m_elementIndex.value(element, -1); }

private:
    // The parts reach the editor's invalidation, selection and drawn clips.
    friend class FormElementStyles;
    friend class FormMenuValidation;
    friend class FormDrawPlanner;

    enum class TrackingKind { None, Move, Knob, RadioKnob, Rubberband, RadioButton };
    struct Tracking {
        TrackingKind kind = TrackingKind::None;
        QPointF start;
        QPointF previous;
        QPointF grab;
        bool moved = false;
        bool option = false;
        Object* element = nullptr;
        Object* button = nullptr;
        int knob = 0;
        RadioLayout layout;
        bool echoing = false;
    };
    struct Entry {
        Object* object = nullptr;
        FormElement* element = nullptr;
        FourCharCode type = 0;
    };

    void invalidate(const QRectF& rect);
    void invalidateAll();
    void invalidateElement(Object* element);
    void selectionDidChange();
    void stopObserving();
    void startObserving();
    void elementChanged(Object* element, const QString& key);
    void beginGesture(const QString& name);
    QRectF selectionBounds() const;
    void beginEcho(const QRectF& rect);
    void continueEcho(const QRectF& rect);
    void endGesture();
    void trackClickedElement(Object* element, bool shift, const QPointF& point);
    void startEditingElement(Object* element, const QPointF& point);
    void dragMove(const QPointF& point);
    void dragKnob(const QPointF& point);
    void dragRadioKnob(const QPointF& point);
    void dragRubberband(const QPointF& point);
    void dragRadioButton(const QPointF& point);
    void dropRadioButton(const QPointF& point);
    bool editedPageIsUsable() const;
    void applyDroppedProperties(Object* element, const QVariantMap& properties);

    Display m_display;
    FormEditorViewDataSource* m_dataSource = nullptr;
    UndoManager* m_undoManager = nullptr;
    std::vector<NotificationObservation> m_undoObservations;

    QList<Object*> m_pages;
    QList<Object*> m_elementObjects;
    std::vector<Entry> m_entries;
    QHash<Object*, int> m_elementIndex;
    QHash<Object*, QRectF> m_drawnClipRects;
    std::vector<ObservationToken> m_observations;
    QList<QImage> m_pageBackgrounds;
    QList<QRectF> m_pageRects;
    QRectF m_bounds;
    double m_availableWidth = 0;
    double m_zoom = 1.0;

    QSet<Object*> m_selection;
    Object* m_editedPage = nullptr;
    Object* m_clickedElement = nullptr;
    bool m_knobsHidden = false;
    QRectF m_rubberbandRect;
    QList<Object*> m_rubberbandElements;
    bool m_rubberbandIsDeselecting = false;
    Tracking m_tracking;
    std::unique_ptr<UndoManager::Step> m_gesture;

    FormGridSettings m_grid{[this] { invalidateAll(); }};

    QPointF m_cascadeOffset{20, 20};
    unsigned m_cascadeCount = 1;

    Object* m_editedRadioButton = nullptr;
    QList<Object*> m_selectedRadioButtons;
    std::optional<QRectF> m_radioDragRect;

    FormSpelling m_spelling;
    FormElementStyles m_styles{*this};
    FormMenuValidation m_menuValidation{*this};
    FormDrawPlanner m_drawPlanner{*this};
};

} // namespace wf
