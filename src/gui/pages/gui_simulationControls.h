#pragma once

#include "sim/config/applicationState.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class AnnotationsEditFrame;

namespace gui_utils {
class ValidatedField;
} // namespace gui_utils

// "Simulation ▾" → "Controls": how results are computed and shown. Real or nominal dollars, the
// portfolio chart's style, how the many market paths are made and drawn, chart overlays, the
// simulated shortfall rate, the lifespans and the household's spending after a death, real estate,
// CSV output and its folder, and the user's own chart annotations. Every change writes its key at
// once. Hidden or disabled controls keep their keys' values: a hidden real-estate box still decides
// percentile-band runs.
class SimulationControlsEditFrame : public QWidget {
    Q_OBJECT
public:
    // Asks for a folder: parent, title and the folder to start in; an empty text when cancelled.
    using FolderChooser =
        std::function<QString(QWidget* parent, const QString& title, const QString& start_folder)>;

    SimulationControlsEditFrame(QWidget* parent, SimulationControls& controls);

    AnnotationsEditFrame* annotations_editor() const { return annotations_editor_; }

    // The command of "Browse...": the chosen folder goes into the entry and the controls and is
    // created with its missing parents; cancelling changes nothing.
    void _browse_csv_output_dir();
    // The operating system's folder chooser unless another one is set.
    void set_folder_chooser(FolderChooser chooser) { folder_chooser_ = std::move(chooser); }

private:
    QWidget* build_left_panel();
    QWidget* build_right_panel();
    QWidget* build_percentile_bands_section(QWidget* parent);
    QWidget* build_csv_section(QWidget* parent);
    QWidget* build_lifespans_section(QWidget* parent);

    // A check box that writes its key on every change.
    QCheckBox* bound_box(const QString& label, bool& value, const QString& tooltip,
                         const char* name, QWidget* parent);
    // A radio button of `group` for `value`, ticked when `chosen`; `choose` runs whenever it
    // becomes the group's choice.
    QRadioButton* choice_button(QButtonGroup* group, const QString& label, const std::string& value,
                                const QString& tooltip, const char* group_name, QWidget* parent,
                                bool chosen, std::function<void()> choose);

    void _on_plot_style_changed(const std::string& style);
    void apply_plot_style_sections();
    void apply_percentile_bands_mode();
    void apply_annotation_enabling();
    void apply_csv_folder_row();
    // The spending after a death matters only when someone can die within the horizon.
    void apply_lifespans_enabling();

    SimulationControls& controls_;
    FolderChooser folder_chooser_;
    QButtonGroup* plot_styles_ = nullptr;
    QWidget* realestate_section_ = nullptr;
    QWidget* percentile_bands_section_ = nullptr;
    QRadioButton* historical_windows_button_ = nullptr;
    QCheckBox* correlated_box_ = nullptr;
    QLabel* historical_windows_note_ = nullptr;
    QCheckBox* annotate_box_ = nullptr;
    AnnotationsEditFrame* annotations_editor_ = nullptr;
    QCheckBox* csv_box_ = nullptr;
    QWidget* csv_folder_row_ = nullptr;
    QLineEdit* csv_folder_entry_ = nullptr;
    QComboBox* lifespans_menu_ = nullptr;
    gui_utils::ValidatedField* spending_after_death_entry_ = nullptr;
};
