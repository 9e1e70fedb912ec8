#pragma once

#include "formeditor/FormDrawPlan.h"
#include "formeditor/FormDrawPlanner.h"
#include "formeditor/FormEditingCommands.h"
#include "formeditor/FormEditorCanvas.h"
#include "formeditor/FormEditorDisplay.h"
#include "formeditor/FormEditorViewDataSource.h"
#include "formeditor/FormElementStyles.h"
#include "formeditor/FormGridSettings.h"
#include "formeditor/FormMenuValidation.h"
#include "formeditor/FormMouseTracking.h"
#include "formeditor/FormRadioGroupEditing.h"
#include "formeditor/FormSelection.h"
#include "formeditor/FormSpelling.h"
#include "foundation/FormElement.h"
#include "platform/core/KeyValueObserving.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"
#include "platform/core/UndoManager.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <functional>
#include <optional>
#include <vector>

namespace wf {

// The form editor without widgets: the pages and elements loaded from a data source and observed, the pages laid
// out in rows at a zoom, what is drawn where and what lies under a point. Its parts hold the other jobs: the
// selection, the tracking of a press, the Edit commands and drops, radio groups opened for editing, the grid,
// styles, spelling, menu validation and the draw plan. The editor owns them, answers them the loaded form, and
// passes on to them the calls its view makes. Geometry is in page points, y downward; the view divides event
// positions by the zoom before they come here. Main thread only.
class FormEditor : private FormEditorCanvas {
public:
    using Display = FormEditorDisplay;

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
    UndoManager* undoManager() const override { return m_undoManager; }
    void setUndoManager(UndoManager* manager);
    SpellChecking* spellChecker() const { return m_spelling.checker(); }
    void setSpellChecker(SpellChecking* checker) { m_spelling.setChecker(checker); }

    // Loading.
    void reloadData();
    void reloadPageBackgrounds();
    const QList<Object*>& pages() const { return m_pages; }
    const QList<Object*>& elements() const override { return m_elementObjects; }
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
    // The index of an element among the loaded ones, or -1.
    int indexOfElement(Object* element) const { return m_elementIndex.value(element, -1); }
    Object* editedPage() const { return m_editedPage; }
    void setEditedPage(Object* page) { m_editedPage = page; }
    Object* clickedElement() const { return m_clickedElement; }
    void setClickedElement(Object* element) { m_clickedElement = element; }
    Object* elementAtPoint(const QPointF& point) const override;
    int knobForElement(Object* element, const QPointF& point) const;
    bool shouldDrawSelectionHandlesForElement(Object* element) const;

    // The parts.
    FormSelection& selection() { return m_selection; }
    const FormSelection& selection() const { return m_selection; }
    FormMouseTracking& tracking() { return m_tracking; }
    const FormMouseTracking& tracking() const { return m_tracking; }
    FormEditingCommands& commands() { return m_commands; }
    FormRadioGroupEditing& radioGroups() { return m_radioGroups; }
    const FormRadioGroupEditing& radioGroups() const { return m_radioGroups; }
    // The grid the elements snap to while they are dragged, and the panel edits.
    FormGridSettings& grid() { return m_grid; }
    const FormGridSettings& grid() const { return m_grid; }

    // Selection, in element order.
    QList<Object*> selectedElements() const { return m_selection.selectedElements(); }
    bool isSelected(Object* element) const { return m_selection.contains(element); }
    void setSelectedElements(const QList<Object*>& elements) { m_selection.setSelectedElements(elements); }
    void selectElement(Object* element) { m_selection.selectElement(element); }
    void clearSelection() { m_selection.clear(); }
    void selectAll();

    // Tracking: a press, drags and the release.
    void mousePressed(const QPointF& point, bool shift, bool option, int clickCount) {
        m_tracking.mousePressed(point, shift, option, clickCount);
    }
    void mouseDragged(const QPointF& point) { m_tracking.mouseDragged(point); }
    void mouseReleased(const QPointF& point) { m_tracking.mouseReleased(point); }
    bool isTracking() const { return m_tracking.isTracking(); }
    QRectF rubberbandRect() const { return m_tracking.rubberbandRect(); }

    // Edit commands.
    QByteArray cut() { return m_commands.cut(); }
    QByteArray copy() { return m_commands.copy(); }
    QList<Object*> paste(const std::optional<QByteArray>& archive) { return m_commands.paste(archive); }
    QList<Object*> duplicate() { return m_commands.duplicate(); }
    void deleteSelection(const QString& undoName = QStringLiteral("Delete")) { m_commands.deleteSelection(undoName); }
    // An arrow key's nudge is one undo step.
    void nudge(double dx, double dy) { m_commands.nudge(dx, dy); }
    bool performPaletteDrop(const std::optional<QByteArray>& archive, const QPointF& imageTopLeft) {
        return m_commands.performPaletteDrop(archive, imageTopLeft);
    }

    // Radio groups.
    Object* radioButtonAtPoint(const QPointF& point) const { return m_radioGroups.radioButtonAtPoint(point); }
    Object* editedRadioButton() const { return m_radioGroups.editedRadioButton(); }
    bool radioButtonDragging() const { return m_tracking.radioButtonDragging(); }
    QRectF radioButtonDragRect() const { return m_tracking.radioButtonDragRect(); }
    Object* radioButtonDragged() const { return m_tracking.radioButtonDragged(); }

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

private:
    struct Entry {
        Object* object = nullptr;
        FormElement* element = nullptr;
        FourCharCode type = 0;
    };

    bool isLoadedElement(Object* element) const override { return m_elementIndex.contains(element); }
    void invalidate(const QRectF& rect) override;
    void invalidateAll() override;
    void invalidateElement(Object* element) override;
    void selectionDidChange();
    void stopObserving();
    void startObserving();
    void elementChanged(Object* element, const QString& key);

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
    Object* m_editedPage = nullptr;
    Object* m_clickedElement = nullptr;

    FormGridSettings m_grid{[this] { invalidateAll(); }};
    FormSelection m_selection{*this, [this] { selectionDidChange(); }};
    FormRadioGroupEditing m_radioGroups{*this};
    FormEditingCommands m_commands{*this};
    FormMouseTracking m_tracking;
    FormSpelling m_spelling;
    FormElementStyles m_styles{*this, m_selection, [this] { selectionDidChange(); }};
    FormMenuValidation m_menuValidation{m_selection, m_spelling};
    // The area each element was drawn in is redrawn at its next change.
    FormDrawPlanner m_drawPlanner{
        *this, [this] { invalidateAll(); },
        [this](Object* element, const QRectF& clip) { m_drawnClipRects.insert(element, clip); }};
};

} // namespace wf
