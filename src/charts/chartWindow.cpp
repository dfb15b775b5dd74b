/*
 * Shows a drawn plot in its own window, with zooming, panning, saving and a readout that follows
 * the pointer. The constructor takes over the plot, connects the toolbar actions and mouse moves
 * to the methods below, and remembers the axis ranges that a reset restores. A mouse move goes
 * from the plot to chart_readout, which works from the plot alone and returns a text or nothing.
 * Saving asks for a path, completes its extension and lets the extension decide the format.
 */
#include "charts/chartWindow.h"

#include "charts/chartArrangement.h"
#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace {

// The name stored in the plottable's dynamic property wins; a missing or empty property falls back
// to the plottable's own name.
QString series_name(const QCPAbstractPlottable& plottable) {
    const QVariant series = plottable.property(chartCanvas::SERIES_PROPERTY);
    return series.isValid() && !series.toString().isEmpty() ? series.toString() : plottable.name();
}

} // namespace

QString chart_readout(QCustomPlot& plot, const QPointF& pixel) {
    const QCPAxisRect* area = plot.axisRect();
    if (area == nullptr || !area->rect().contains(pixel.toPoint())) {
        return {};
    }
    // Points are looked up by exact key, so the pointer is rounded to a whole year first: 12.4
    // looks up 12. A series without a point at that key is passed over.
    const double year = std::round(plot.xAxis->pixelToCoord(pixel.x()));
    const double pointer_value = plot.yAxis->pixelToCoord(pixel.y());

    struct Nearest {
        double distance = std::numeric_limits<double>::infinity();
        double value = 0.0;
        QString name;
    } nearest;
    // position is where the point is drawn and value is what the text shows. They differ for
    // stacked bars, whose drawn top includes the segments underneath.
    const auto consider = [&](double position, double value, const QString& name) {
        const double distance = std::fabs(position - pointer_value);
        // The strict comparison keeps the first of two equally near series. With the pointer at
        // 100, a series at 90 (distance 10) stays chosen when one at 120 (distance 20) follows.
        if (std::isfinite(value) && distance < nearest.distance) {
            nearest = {distance, value, name};
        }
    };
    for (int i = 0; i < plot.plottableCount(); ++i) {
        const QCPAbstractPlottable* plottable = plot.plottable(i);
        if (const auto* graph = qobject_cast<const QCPGraph*>(plottable)) {
            // With false, findBegin returns the first point at or after the year, or the end, so
            // both the end and the key must be checked before the value is used.
            const auto it = graph->data()->findBegin(year, false);
            if (it != graph->data()->constEnd() && it->key == year) {
                consider(it->value, it->value, series_name(*graph));
            }
        } else if (const auto* bars = qobject_cast<const QCPBars*>(plottable)) {
            const auto it = bars->data()->findBegin(year, false);
            if (it != bars->data()->constEnd() && it->key == year) {
                consider(chartArrangement::stacked_bar_top(*bars, year, it->value), it->value,
                         series_name(*bars));
            }
        }
    }
    const QString year_text = QStringLiteral("Year %1").arg(static_cast<long long>(year));
    // The distance is still infinite when no series had a finite value at this year.
    if (!std::isfinite(nearest.distance)) {
        return year_text;
    }
    return QStringLiteral("%1 | %2: %3")
        .arg(year_text, nearest.name, chartStyle::whole_dollars(nearest.value));
}

ChartWindow::ChartWindow(std::unique_ptr<QCustomPlot> plot, QSize figure_size, const QString& title,
                         QWidget* parent)
    : QWidget(parent)
    , plot_(plot.release())
    , toolbar_(new QToolBar(this))
    , readout_(new QLabel(this)) {
    // The window deletes itself on close, so it must be created on the heap, and a pointer to it
    // is invalid afterwards unless it is guarded.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title.isEmpty() ? chartCanvas::chart_title(*plot_) : title);

    QToolBar* toolbar = toolbar_;
    toolbar->setObjectName(QStringLiteral("chartToolbar"));
    QAction* save = toolbar->addAction(tr("Save Image…"));
    save->setObjectName(QStringLiteral("saveImageAction"));
    save->setShortcut(QKeySequence::Save);
    save->setToolTip(tr("Save the chart as a PNG image or a PDF document"));
    connect(save, &QAction::triggered, this, &ChartWindow::choose_file_and_save);
    QAction* reset = toolbar->addAction(tr("Reset View"));
    reset->setObjectName(QStringLiteral("resetViewAction"));
    reset->setToolTip(tr("Show the whole chart again after zooming or panning"));
    connect(reset, &QAction::triggered, this, &ChartWindow::reset_view);
    // Escape closes the window, as it closes a dialog.
    auto* close_window = new QAction(this);
    close_window->setObjectName(QStringLiteral("closeWindowAction"));
    close_window->setShortcut(QKeySequence(Qt::Key_Escape));
    // Window scope lets Escape work whichever child widget has the focus.
    close_window->setShortcutContext(Qt::WindowShortcut);
    connect(close_window, &QAction::triggered, this, &QWidget::close);
    addAction(close_window);

    // The constructor released the plot from its unique_ptr; from here on the window is its parent
    // and deletes it.
    plot_->setParent(this);
    plot_->setObjectName(QStringLiteral("chartPlot"));
    plot_->setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
    // The readout needs moves that arrive while no button is held.
    plot_->setMouseTracking(true);
    connect(plot_, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* event) { show_readout(event->position()); });

    readout_->setObjectName(QStringLiteral("chartReadout"));
    readout_->setContentsMargins(8, 2, 8, 2);
    readout_->setText(tr("Wheel to zoom, drag to pan"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    // The stretch factor gives the plot all the extra height when the window grows.
    layout->addWidget(plot_, 1);
    layout->addWidget(readout_);

    // The plot arrives already drawn, so its present ranges are the full view.
    remember_view();
    // The toolbar's and readout's heights are added so that the plot itself gets about its figure
    // size.
    resize(figure_size.width(),
           figure_size.height() + toolbar->sizeHint().height() + readout_->sizeHint().height());
}

ChartWindow* ChartWindow::open(std::unique_ptr<QCustomPlot> plot, QSize figure_size,
                               const QString& title) {
    auto* window = new ChartWindow(std::move(plot), figure_size, title);
    window->show();
    return window;
}

QAction* ChartWindow::add_toolbar_action(const QString& text, const QString& tool_tip,
                                         const QString& object_name,
                                         std::function<void()> on_trigger) {
    QAction* action = toolbar_->addAction(text);
    action->setToolTip(tool_tip);
    action->setObjectName(object_name);
    // Passing this as the context ends the connection when the window is destroyed.
    connect(action, &QAction::triggered, this, std::move(on_trigger));
    return action;
}

void ChartWindow::remember_view() {
    initial_x_ = plot_->xAxis->range();
    initial_y_ = plot_->yAxis->range();
}

void ChartWindow::reset_view() {
    plot_->xAxis->setRange(initial_x_);
    plot_->yAxis->setRange(initial_y_);
    // Setting the ranges does not repaint the plot by itself.
    plot_->replot();
}

bool ChartWindow::save_image(const QString& path) {
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        return plot_->savePdf(path);
    }
    return plot_->savePng(path);
}

QString ChartWindow::proposed_image_path() const {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    return QDir(folder).filePath(windowTitle() + QStringLiteral(".png"));
}

void ChartWindow::choose_file_and_save() {
    const QString png_filter = tr("PNG image (*.png)");
    const QString pdf_filter = tr("PDF document (*.pdf)");
    // Starts as PNG and is overwritten by the dialog with the user's choice. It matters only for a
    // name typed without an extension.
    QString filter = png_filter;
    QString path =
        QFileDialog::getSaveFileName(this, tr("Save Image"), proposed_image_path(),
                                     png_filter + QStringLiteral(";;") + pdf_filter, &filter);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) {
        return;
    }
    // With the PDF filter chosen, "plan" becomes "plan.pdf". A name that has an extension stays as
    // typed, and save_image goes by that extension.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += filter == pdf_filter ? QStringLiteral(".pdf") : QStringLiteral(".png");
    }
    if (!save_image(path)) {
        QMessageBox::warning(this, tr("Save Image"),
                             tr("The chart could not be written to %1.").arg(path));
    }
}

void ChartWindow::show_readout(const QPointF& pixel) {
    const QString text = chart_readout(*plot_, pixel);
    // Outside the plotting area the text is empty, and the last readout stays visible.
    if (!text.isEmpty()) {
        readout_->setText(text);
    }
}
