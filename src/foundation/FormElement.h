#pragma once

#include "platform/core/FourCharCode.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>

namespace wf {

class Formatter;
class Object;

// What the form editor knows of a form: pages and elements are Objects (observed through Object::addObserver on
// the keys the editor names) that also adopt these interfaces; the editor finds the optional ones by
// dynamic_cast. The report outlets and cheque templates adopt them; the editor never owns them.

namespace FormElementType {
inline constexpr FourCharCode Button = fourCC("Bttn");
inline constexpr FourCharCode Switch = fourCC("Swtc");
inline constexpr FourCharCode RadioButton = fourCC("RdBt");
inline constexpr FourCharCode RadioGroup = fourCC("RdGr");
inline constexpr FourCharCode PopUpButton = fourCC("PpUp");
inline constexpr FourCharCode ComboBox = fourCC("CmBx");
inline constexpr FourCharCode DatePicker = fourCC("DtPc");
inline constexpr FourCharCode Image = fourCC("Imge");
inline constexpr FourCharCode TextField = fourCC("TxFl");
inline constexpr FourCharCode TextView = fourCC("TxVw");
inline constexpr FourCharCode ColourWell = fourCC("ClWl");
inline constexpr FourCharCode Rectangle = fourCC("Rect");
inline constexpr FourCharCode Circle = fourCC("Crcl");
inline constexpr FourCharCode Line = fourCC("Line");
} // namespace FormElementType

// Resize knobs, one bit each; the knob number is its bit.
namespace FormKnob {
inline constexpr int TopLeft = 1;
inline constexpr int TopMiddle = 2;
inline constexpr int TopRight = 4;
inline constexpr int MiddleLeft = 8;
inline constexpr int MiddleRight = 16;
inline constexpr int BottomLeft = 32;
inline constexpr int BottomMiddle = 64;
inline constexpr int BottomRight = 128;
inline constexpr int All = 255;
} // namespace FormKnob

namespace FormFontTrait {
inline constexpr unsigned Italic = 1;
inline constexpr unsigned Unitalic = 16777216;
} // namespace FormFontTrait

// A text alignment of all ones asks for one character per box.
inline constexpr unsigned FormMonospacedAlignment = 4294967295u;

class FormPage {
public:
    virtual ~FormPage() = default;
    virtual QSizeF size() const = 0;
    virtual void setSize(const QSizeF& size) = 0;
};

class FormElement {
public:
    virtual ~FormElement() = default;
    // In the editor's coordinates, y downward; a radio group's button is relative to the group's origin.
    virtual QRectF frame() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual int knobMask() const = 0;
    virtual Object* formPage() const = 0;
    virtual void setFormPage(Object* page) = 0;
    virtual FourCharCode formElementType() const = 0;
};

// An element that is a control.
class FormOutlet : public virtual FormElement {
public:
    virtual QString action() const = 0;
    virtual void setAction(const QString& action) = 0;
    virtual int autoresizingMask() const = 0;
    virtual void setAutoresizingMask(int mask) = 0;
    virtual bool bordered() const = 0;
    virtual void setBordered(bool bordered) = 0;
    // 0 regular, 1 small, 2 mini.
    virtual unsigned controlSize() const = 0;
    virtual void setControlSize(unsigned size) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Empty: the system font.
    virtual QString fontName() const = 0;
    virtual void setFontName(const QString& name) = 0;
    // 0: the system size for the control size.
    virtual float fontSize() const = 0;
    virtual void setFontSize(float size) = 0;
    virtual unsigned fontTraits() const = 0;
    virtual void setFontTraits(unsigned traits) = 0;
    virtual bool hidden() const = 0;
    virtual void setHidden(bool hidden) = 0;
    virtual const Formatter* outletFormatter() const = 0;
    virtual int sortedIndex() const = 0;
    virtual void setSortedIndex(int index) = 0;
    virtual QString stringValue() const = 0;
    virtual void setStringValue(const QString& value) = 0;
    virtual int tag() const = 0;
    virtual void setTag(int tag) = 0;
    // 0 left, 1 right, 2 centre, 3 justified, 4 natural; FormMonospacedAlignment for one character per box.
    virtual unsigned textAlignment() const = 0;
    virtual void setTextAlignment(unsigned alignment) = 0;
    virtual QString toolTip() const = 0;
    virtual void setToolTip(const QString& toolTip) = 0;
    virtual void sizeToFit() = 0;
};

class FormTextField : public virtual FormOutlet {
public:
    virtual QColor backgroundColour() const = 0;
    virtual void setBackgroundColour(const QColor& colour) = 0;
    // 0 none, 1 line, 2 bezel, 3 groove.
    virtual unsigned borderType() const = 0;
    virtual void setBorderType(unsigned type) = 0;
    virtual bool drawsBackground() const = 0;
    virtual void setDrawsBackground(bool draws) = 0;
    virtual bool editable() const = 0;
    virtual void setEditable(bool editable) = 0;
    virtual QString placeholderString() const = 0;
    virtual void setPlaceholderString(const QString& placeholder) = 0;
    virtual bool rounded() const = 0;
    virtual void setRounded(bool rounded) = 0;
    virtual bool selectable() const = 0;
    virtual void setSelectable(bool selectable) = 0;
    // Non-zero draws the text outlined.
    virtual float strokeWidth() const = 0;
    virtual void setStrokeWidth(float width) = 0;
    // Invalid: the standard text colour.
    virtual QColor textColour() const = 0;
    virtual void setTextColour(const QColor& colour) = 0;
    // 0 none, 1 single.
    virtual int underlineStyle() const = 0;
    virtual void setUnderlineStyle(int style) = 0;
};

class FormGraphic : public virtual FormElement {
public:
    // In page coordinates.
    virtual QPainterPath bezierPath() const = 0;
    virtual bool drawsFill() const = 0;
    virtual void setDrawsFill(bool draws) = 0;
    virtual bool drawsStroke() const = 0;
    virtual void setDrawsStroke(bool draws) = 0;
    virtual QColor fillColour() const = 0;
    virtual void setFillColour(const QColor& colour) = 0;
    virtual QColor strokeColour() const = 0;
    virtual void setStrokeColour(const QColor& colour) = 0;
    virtual float strokeWidth() const = 0;
    virtual void setStrokeWidth(float width) = 0;
};

class FormRadioGroup;

class FormButton : public virtual FormOutlet {
public:
    virtual bool allowsMixedState() const = 0;
    virtual void setAllowsMixedState(bool allows) = 0;
    virtual QString alternateImageName() const = 0;
    virtual void setAlternateImageName(const QString& name) = 0;
    virtual QString alternateTitle() const = 0;
    virtual void setAlternateTitle(const QString& title) = 0;
    virtual QString imageName() const = 0;
    virtual void setImageName(const QString& name) = 0;
    // 1: image only.
    virtual unsigned imagePosition() const = 0;
    virtual void setImagePosition(unsigned position) = 0;
    virtual QString keyEquivalent() const = 0;
    virtual void setKeyEquivalent(const QString& key) = 0;
    virtual int keyEquivalentModifierMask() const = 0;
    virtual void setKeyEquivalentModifierMask(int mask) = 0;
    virtual bool showsBorderOnlyWhileMouseInside() const = 0;
    virtual void setShowsBorderOnlyWhileMouseInside(bool shows) = 0;
    virtual int state() const = 0;
    virtual void setState(int state) = 0;
    virtual QString title() const = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual bool transparent() const = 0;
    virtual void setTransparent(bool transparent) = 0;
    virtual FormRadioGroup* radioGroup() const = 0;
    virtual void setRadioGroup(FormRadioGroup* group) = 0;
};

class FormRadioGroup : public virtual FormOutlet {
public:
    virtual unsigned numberOfRows() const = 0;
    virtual void setNumberOfRows(unsigned rows) = 0;
    virtual unsigned numberOfColumns() const = 0;
    virtual void setNumberOfColumns(unsigned columns) = 0;
    // FormElementType::RadioButton or FormElementType::Switch.
    virtual FourCharCode buttonType() const = 0;
    virtual void setButtonType(FourCharCode type) = 0;
    virtual QSizeF buttonSize() const = 0;
    virtual void setButtonSize(const QSizeF& size) = 0;
    virtual QSizeF buttonSpacing() const = 0;
    virtual void setButtonSpacing(const QSizeF& spacing) = 0;
    // Row by row, left to right.
    virtual QList<FormButton*> orderedButtons() const = 0;
    virtual void generateButtonsIfNeeded() = 0;
};

} // namespace wf
