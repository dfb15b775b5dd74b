#pragma once

#include <QPointF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcustomplot.h>

class QLabel;
class QAction;
class QToolBar;

// A chart in a window of its own: the drawn plot at its figure size, a toolbar to save the
// image (PNG or PDF) and to go back to the drawn view, zooming with the mouse wheel and panning
// by dragging, and a readout of the year and the value nearest the pointer. The window does not
// block other windows, closes on Escape and deletes itself when closed.
class ChartWindow : public QWidget {
    Q_OBJECT

public:
    // Takes the drawn plot; the window title is `title`, or the chart's title when empty.
    ChartWindow(std::unique_ptr<QCustomPlot> plot, QSize figure_size, const QString& title = {},
                QWidget* parent = nullptr);

    // A new window, shown at once.
    static ChartWindow* open(std::unique_ptr<QCustomPlot> plot, QSize figure_size,
                             const QString& title = {});

    QCustomPlot* plot() const { return plot_; }

    // The one way to give a chart window a button of its own: added to the toolbar after the
    // window's own ones, named `object_name` for tests, running `on_trigger` while the window
    // lives.
    QAction* add_toolbar_action(const QString& text, const QString& tool_tip,
                                const QString& object_name, std::function<void()> on_trigger);

    // The axis ranges shown now become the view that "Reset View" returns to.
    void remember_view();
    void reset_view();

    // Writes the chart at its current size: PDF when the name ends in ".pdf", else PNG.
    bool save_image(const QString& path);

    // Where "Save Image…" proposes to write: the window's title as a PNG name in the user's
    // Pictures folder, or in the home folder when there is none.
    QString proposed_image_path() const;

private:
    void choose_file_and_save();
    void show_readout(const QPointF& pixel);

    QCustomPlot* plot_;
    QToolBar* toolbar_;
    QLabel* readout_;
    QCPRange initial_x_;
    QCPRange initial_y_;
};

// The readout for a pointer at a pixel of the plot: the year offset nearest the pointer and, of
// the series drawn at that year, the value nearest the pointer ("Year 12 | median: 1,234,567").
// Empty outside the plotting area.
QString chart_readout(QCustomPlot& plot, const QPointF& pixel);
