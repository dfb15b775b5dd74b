#pragma once

#include "gui/fileDialogs.h"
#include "sim/config/applicationState.h"
#include "sim/runs/sweep.h"

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

class QButtonGroup;
class QComboBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "Results ▾" → "Success Map": the household's success rate over a grid of one or two changed
// parameters, as a heatmap with the target rate as a contour and the current plan marked, and a
// solver that answers in a sentence. Computations run on worker threads; a progress bar with
// Cancel appears when one takes longer than a moment. The window works on the household as it
// was when the window was opened or last shown from the menu.
class SuccessMapWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the portfolio chart of a cell's configuration; the seed is that of the sampled paths,
    // absent over historical windows.
    using OpenChart =
        std::function<void(const ApplicationState& state, std::optional<std::uint64_t> seed)>;

    SuccessMapWindow(ApplicationState state, OpenChart open_chart, QWidget* parent = nullptr);
    ~SuccessMapWindow() override;
    SuccessMapWindow(const SuccessMapWindow&) = delete;
    SuccessMapWindow& operator=(const SuccessMapWindow&) = delete;

    // A new household for later computations. A map or answer drawn for another plan is
    // cleared, and a computation under way for it is cancelled and its result dropped.
    void set_state(ApplicationState state);

    // "Draw Map" and "Solve". Each refuses to start while another computation runs.
    void compute_map();
    void solve();
    // "Cancel": the computation stops after the cells under way.
    void cancel();

    bool busy() const { return worker_.joinable(); }
    const std::optional<sweep::Map>& map() const { return map_; }
    QCustomPlot* plot() const { return plot_; }
    QString message() const;
    QString answer() const;
    // Chooses the parameters and market as the controls would (tests and the menu's defaults).
    void set_axes(sweep::Param x, double from, double to, double step,
                  std::optional<sweep::Param> y = std::nullopt, double y_from = 0.0,
                  double y_to = 0.0, double y_step = 1.0);
    void set_market(const sweep::Market& market);
    void set_file_chooser(fileDialogs::FileChooser chooser) { file_chooser_ = std::move(chooser); }

signals:
    // A computation ended: finished, cancelled or failed.
    void computation_ended();

private:
    struct AxisControls {
        QComboBox* param;
        QDoubleSpinBox* from;
        QDoubleSpinBox* to;
        QDoubleSpinBox* step;
    };

    void build();
    AxisControls add_axis_row(class QGridLayout* grid, int row, const QString& title,
                              bool optional);
    void apply_defaults(const AxisControls& axis);
    std::optional<sweep::Param> param_of(const AxisControls& axis) const;
    sweep::Market market() const;
    // Starts `work` on the worker thread; `done` runs on the window's thread afterwards.
    void start(std::function<void()> work);
    void finish();
    // Cancelled by "Cancel"; tells the progress bar from the worker threads.
    sweep::Control worker_control();
    void show_progress(std::size_t done, std::size_t total);
    void show_cell_under(const QPointF& pixel);
    void open_cell_at(const QPointF& pixel);
    void save_image();
    void export_csv();
    void set_message(const QString& text, bool error = false);
    void clear_results();
    // "Save Image…" and "Export CSV…" act on a map, and not while a computation runs.
    void enable_buttons();

    ApplicationState state_;
    OpenChart open_chart_;
    fileDialogs::FileChooser file_chooser_ = fileDialogs::choose_file;

    AxisControls x_{};
    AxisControls y_{};
    QRadioButton* historical_ = nullptr;
    QRadioButton* sampled_ = nullptr;
    QSpinBox* paths_ = nullptr;
    QDoubleSpinBox* target_ = nullptr;
    QPushButton* draw_button_ = nullptr;
    QComboBox* solve_for_ = nullptr;
    QPushButton* solve_button_ = nullptr;
    QLabel* answer_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* csv_button_ = nullptr;
    QCustomPlot* plot_ = nullptr;

    std::optional<sweep::Map> map_;
    sweep::Market map_market_;
    double map_target_ = 95.0;

    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::function<void()> on_finished_;
    std::uint64_t run_number_ = 0;
};
