#pragma once

#include "platform/core/FourCharCode.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <utility>

namespace wf {

class Object;

// What to draw for one button cell: everything comes from that button's own properties, nothing from the
// element drawn before it.
struct FormButtonPlan {
    // 4 radio, 3 switch, 7 push.
    int buttonType = 7;
    bool bordered = false;
    bool borderless = false;
    bool enabled = true;
    int state = 0;
    bool allowsMixedState = false;
    unsigned alignment = 4;
    bool transparent = false;
    QString imageName;
    unsigned imagePosition = 0;
    QString keyEquivalent;
    // Empty when the image position is image only.
    QString title;
    QString alternateTitle;
    bool titleShown = true;
};

struct FormTextPlan {
    QString text;
    QString placeholder;
    unsigned alignment = 4;
    bool monospaced = false;
    unsigned borderType = 0;
    bool bezeled = false;
    bool rounded = false;
    bool editable = false;
    bool enabled = true;
    bool drawsBackground = false;
    // Invalid: the standard colours.
    QColor textColour;
    QColor backgroundColour;
    int underlineStyle = 0;
    // Truncated to whole points; 0 draws plain text.
    int strokeWidth = 0;
    // Ranges (start, length) of misspelled words, when the editor checks spelling.
    QList<std::pair<int, int>> misspelled;
};

struct FormFontPlan {
    // Empty: the system font.
    QString name;
    // 0: the system size for the control size.
    double size = 0;
    unsigned controlSize = 0;
    bool italic = false;
    bool bold = false;
};

// One element's drawing, worked out without widgets; the form editor view paints it.
struct FormDrawPlan {
    enum class Kind { None, Cell, Matrix, Path, TextView };
    Kind kind = Kind::None;
    Object* element = nullptr;
    FourCharCode type = 0;
    // "FormButton", "FormSwitchButton", "FormRadioButton", "FormPopUpButton", "FormComboBox", "FormDatePicker",
    // "FormImage", "FormTextField" or "FormTextFieldMonospaced" for a cell.
    QString cellName;
    QRectF frame;
    QRectF clipRect;
    FormFontPlan font;
    FormTextPlan text;
    FormButtonPlan button;
    QString imageName;
    unsigned controlSize = 0;

    // Graphics.
    QPainterPath path;
    bool fills = false;
    bool strokes = false;
    QColor fillColour;
    QColor strokeColour;
    double lineWidth = 1;

    // A radio group's matrix: one entry per cell, row by row.
    struct MatrixCell {
        QRectF rect;
        bool missing = false;
        bool selected = false;
        bool transparent = false;
        FormButtonPlan button;
    };
    QList<MatrixCell> cells;

    bool hiddenTint = false;
    bool transparentWash = false;
    bool knobs = false;
    QList<QRectF> knobRects;
    QString caption;
    bool captionShown = false;
    bool captionBordered = false;
};

} // namespace wf
