#pragma once

#include "formeditor/FormDrawPlan.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <functional>

namespace wf {

class FormButton;
class FormEditor;
class FormRadioGroup;
class FormTextField;
class Object;

// What each of the form editor's elements draws, as a plan without widgets, and the drawing switches (captions,
// icon badges, hidden elements).
class FormDrawPlanner {
public:
    // The editor is asked for frames, knobs and spelling, and its data source for captions and badges. redraw: told
    // when a switch changes what every element draws; drawn: told the area each planned element is drawn in.
    FormDrawPlanner(FormEditor& editor, std::function<void()> redraw, std::function<void(Object*, const QRectF&)> drawn)
        : m_editor(editor), m_redraw(std::move(redraw)), m_drawn(std::move(drawn)) {}

    bool drawsElementCaptions() const { return m_drawsCaptions; }
    void setDrawsElementCaptions(bool draws);
    bool drawsElementIconBadges() const { return m_drawsBadges; }
    void setDrawsElementIconBadges(bool draws);
    bool drawsHiddenElements() const { return m_drawsHidden; }
    void setDrawsHiddenElements(bool draws);
    FormDrawPlan drawPlan(Object* element);
    QList<QImage> iconBadges(Object* element);
    // Warnings are told once per element until the editor reloads.
    void forgetWarnings() { m_warned.clear(); }

private:
    static void fillButtonPlan(FormButtonPlan& plan, FormButton* button);
    void fillTextPlan(FormDrawPlan& plan, FormTextField* field);
    void fillMatrixPlan(FormDrawPlan& plan, FormRadioGroup* group);
    void warnOnce(Object* element, const QString& text);

    FormEditor& m_editor;
    std::function<void()> m_redraw;
    std::function<void(Object*, const QRectF&)> m_drawn;
    bool m_drawsCaptions = false;
    bool m_drawsBadges = false;
    bool m_drawsHidden = false;
    QSet<Object*> m_warned;
};

} // namespace wf
