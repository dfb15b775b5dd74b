#pragma once

#include "sim/config/applicationState.h"
#include "sim/runs/conversionComparison.h"
#include "sim/runs/sweep.h"

#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

// "Roth Conversions Compared…" of the summary dialog: the plan with conversions off and filling
// the 12, 22 and 24 % brackets, one row each, with its lifetime taxes and after-tax estate (the
// summary run's path) and its success rate and median real spending over the market's paths.
// The four runs go on a worker thread as the window opens; a progress bar with Cancel appears
// when they take longer than a moment.
class ConversionComparisonWindow : public QWidget {
    Q_OBJECT
public:
    ConversionComparisonWindow(ApplicationState state, sweep::Market market = {},
                               QWidget* parent = nullptr);
    ~ConversionComparisonWindow() override;
    ConversionComparisonWindow(const ConversionComparisonWindow&) = delete;
    ConversionComparisonWindow& operator=(const ConversionComparisonWindow&) = delete;

    bool busy() const { return worker_.joinable(); }
    void cancel();
    QTableWidget* table() const { return table_; }
    QString message() const;
    const std::optional<conversionComparison::Comparison>& comparison() const {
        return comparison_;
    }

signals:
    // The runs ended: finished, cancelled or failed.
    void computation_ended();

private:
    void build();
    void start();
    void finish();
    void show_progress(std::size_t done, std::size_t total);
    void fill_table();

    ApplicationState state_;
    sweep::Market market_;
    std::optional<conversionComparison::Comparison> comparison_;
    std::shared_ptr<std::optional<conversionComparison::Comparison>> result_;
    std::shared_ptr<QString> error_;
    std::atomic<bool> cancel_{false};
    std::thread worker_;
    QLabel* message_ = nullptr;
    QTableWidget* table_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};
