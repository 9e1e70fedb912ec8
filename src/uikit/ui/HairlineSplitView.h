#pragma once

#include <QSplitter>

namespace wf {

// A split view whose divider is a one-point light grey line.
class HairlineSplitView : public QSplitter {
public:
    explicit HairlineSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    static QColor dividerColour();

protected:
    QSplitterHandle* createHandle() override;
};

} // namespace wf
