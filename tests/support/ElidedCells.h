#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTreeView>

namespace wf::test {

namespace detail {

// A paint device that keeps the texts drawn on it and nothing else: what a cell's delegate really draws, elided
// or whole, in the font, with the image and the indentation it has.
class DrawnTexts : public QPaintDevice {
public:
    QStringList texts;
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int dpi = screen ? int(screen->logicalDotsPerInch()) : 96;
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 100000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 100000 * 254 / (10 * dpi);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(QStringList& texts) : QPaintEngine(AllFeatures), m_texts(texts) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { m_texts << item.text(); }
        Type type() const override { return User; }

    private:
        QStringList& m_texts;
    };
    mutable Engine m_engine{texts};
};

inline const QHeaderView* columnHeader(const QAbstractItemView& view) {
    if (auto* tree = qobject_cast<const QTreeView*>(&view))
        return tree->header();
    if (auto* table = qobject_cast<const QTableView*>(&view))
        return table->horizontalHeader();
    return nullptr;
}

// The rows a user can scroll to: under expanded parents only, hidden rows left out.
inline QModelIndexList shownRows(const QAbstractItemView& view) {
    QModelIndexList rows;
    const QAbstractItemModel* model = view.model();
    if (auto* tree = qobject_cast<const QTreeView*>(&view)) {
        for (QModelIndex row = model->index(0, 0); row.isValid(); row = tree->indexBelow(row))
            rows << row;
        return rows;
    }
    auto* table = qobject_cast<const QTableView*>(&view);
    for (int row = 0; row < model->rowCount(); ++row)
        if (!table || !table->isRowHidden(row))
            rows << model->index(row, 0);
    return rows;
}

} // namespace detail

// The texts of the shown cells that come out cut with an ellipsis, each painted by the view's own delegate at its
// cell's width: its font (a bold group row's too), its icon, its outline indentation and any image the delegate
// draws beside it count. Every column is measured, those scrolled out of sight sideways too; rows under collapsed
// parents are not shown.
inline QStringList elidedCells(const QAbstractItemView& view) {
    QStringList cut;
    const QAbstractItemModel* model = view.model();
    if (!model)
        return cut;
    const QHeaderView* header = detail::columnHeader(view);
    const QChar ellipsis(0x2026);
    detail::DrawnTexts device;
    QPainter painter(&device);
    for (const QModelIndex& row : detail::shownRows(view)) {
        for (int column = 0; column < model->columnCount(row.parent()); ++column) {
            if (header && header->isSectionHidden(column))
                continue;
            const QModelIndex cell = row.siblingAtColumn(column);
            const QString text = cell.data(Qt::DisplayRole).toString();
            QStyleOptionViewItem option;
            option.initFrom(&view);
            option.widget = &view;
            option.font = view.font();
            option.fontMetrics = view.fontMetrics();
            option.rect = view.visualRect(cell);
            option.textElideMode = view.textElideMode();
            option.decorationSize = view.iconSize().isValid()
                                        ? view.iconSize()
                                        : QSize(view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view),
                                                view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view));
            if (option.rect.width() <= 0)
                continue;
            device.texts.clear();
            view.itemDelegateForIndex(cell)->paint(&painter, option, cell);
            for (const QString& drawn : std::as_const(device.texts))
                if (drawn.count(ellipsis) > text.count(ellipsis))
                    cut << QStringLiteral("%1 (column %2 drawn \"%3\" in %4 px)")
                               .arg(text)
                               .arg(column)
                               .arg(drawn)
                               .arg(option.rect.width());
        }
    }
    return cut;
}

} // namespace wf::test
