/*
 * Builds the settings page on which plots, overlays, annotations, CSV output and lifespans are
 * chosen, and writes each choice into the shared controls_ as soon as it changes. The constructor
 * builds a left and a right panel, whose helpers create the widgets from the stored values, and
 * then calls the apply_ methods, which show, hide or grey whatever depends on another choice.
 * Later changes arrive through Qt signals: a handler stores the new value and, where other widgets
 * depend on it, calls the matching apply_ method again. Widgets take their stored state before
 * their signals are connected, so building the page changes nothing in controls_.
 */
#include "gui/pages/gui_simulationControls.h"

#include "gui/pages/gui_userAnnotations.h"
#include "gui/widgets/gui_utils.h"
#include "gui/widgets/tooltip.h"
#include "sim/engines/lifeTable.h"
#include "utils/utilities.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

namespace {

constexpr int PANEL_GAP = 30;
constexpr int ROW_SPACING = 6;
// Applies to both columns of the left panel, so that panel is at least 600 pixels wide before its
// spacing.
constexpr int LEFT_COLUMN_MIN_WIDTH = 300;
constexpr int DESCRIPTION_WRAP = 900;
constexpr int PLOT_STYLE_GAP = 14;
constexpr int BANDS_STYLE_GAP = 20;
constexpr int CSV_SECTION_GAP = 120;
// Counted in characters, unlike the pixel gaps above; FolderEntry turns it into pixels with the
// entry's own font.
constexpr int CSV_ENTRY_WIDTH = 50;
// The narrowest the folder entry gets when the window cannot give it its full width.
constexpr int CSV_ENTRY_MIN_WIDTH = 16;
constexpr int LIFESPANS_GAP = 14;
// Also a count of characters, passed to set_width_in_chars.
constexpr int PERCENT_ENTRY_WIDTH = 8;

// Name of the dynamic property under which choice_button keeps a button's stored key and from
// which chosen_value reads it back. Both must use this one name, or chosen_value returns an empty
// string.
const char* const CHOICE_VALUE = "choice_value";

QFont tip_font() {
    return gui_utils::arial_font(11);
}

QLabel* heading_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(gui_utils::arial_font(12, true));
    return label;
}

// Returns the key of the checked button rather than its label, so labels can be reworded without
// touching the comparisons. A group with nothing checked gives an empty string.
std::string chosen_value(const QButtonGroup* group) {
    const QAbstractButton* button = group->checkedButton();
    return button != nullptr ? button->property(CHOICE_VALUE).toString().toStdString()
                             : std::string();
}

// The folder entry asks for room for 50 characters; the page's four columns then need more than
// the window's width, so the entry gives way first, down to a minimum.
class FolderEntry : public QLineEdit {
public:
    FolderEntry(const QString& text, QWidget* parent)
        : QLineEdit(text, parent) {
        // Worked out once, from the font the entry has at construction, while sizeHint measures
        // again on each call. Without this explicit minimum the layout could not be relied on to
        // stop shrinking the entry at 16 characters.
        setMinimumWidth(gui_utils::entry_width_for_characters(this, CSV_ENTRY_MIN_WIDTH));
    }

    // Only the width is replaced; the height stays the one QLineEdit computes for the current
    // style and font.
    QSize sizeHint() const override {
        return {gui_utils::entry_width_for_characters(this, CSV_ENTRY_WIDTH),
                QLineEdit::sizeHint().height()};
    }

protected:
    // Without the focus, a path too long for the box shows its start and its end with an
    // ellipsis between, rather than its tail only; typing shows the text as it is.
    void paintEvent(QPaintEvent* event) override {
        QStyleOptionFrame option;
        initStyleOption(&option);
        // The rectangle the style leaves for text, narrowed by 2 pixels on each side: a contents
        // width of 200 leaves 196. The same width decides whether the text fits and where it is
        // elided, so the two cannot disagree.
        const QRect area = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, this)
                               .adjusted(TEXT_MARGIN_PX, 0, -TEXT_MARGIN_PX, 0);
        // The normal painting is kept while the entry has the focus, because the cursor and the
        // selection have to line up with the real text, and also whenever the whole path fits.
        if (hasFocus() || fontMetrics().horizontalAdvance(text()) <= area.width()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // The base class does not paint on this path, so the frame and background have to be drawn
        // here, and before the text, which they would otherwise cover.
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
        // The hand-drawn text must pick its own palette group, or a disabled entry would keep the
        // colour of an enabled one.
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        // Only the drawing is shortened. text() keeps the full path, so no textChanged is emitted
        // and the stored folder is not affected by the ellipsis.
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }

private:
    static constexpr int TEXT_MARGIN_PX = 2;
};

// Blocks until the dialog closes and returns an empty string when it is cancelled. The constructor
// stores this function in folder_chooser_, and _browse_csv_output_dir calls it through that
// member.
QString open_folder_chooser(QWidget* parent, const QString& title, const QString& start_folder) {
    return QFileDialog::getExistingDirectory(parent, title, start_folder);
}

} // namespace

// Both panels must exist before the apply_ calls at the end, since those use widgets the builders
// store in members. The calls are needed because the builders set the initial states before
// connecting any signals, so no handler has yet adjusted the dependent widgets.
SimulationControlsEditFrame::SimulationControlsEditFrame(QWidget* parent,
                                                         SimulationControls& controls)
    : QWidget(parent)
    , controls_(controls)
    , folder_chooser_(open_folder_chooser) {
    setObjectName(QStringLiteral("simulation_controls_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(gui_utils::make_page_description(
        QStringLiteral("Controls how simulation results are displayed, exported, and annotated."),
        DESCRIPTION_WRAP, this));

    auto* panels = new QHBoxLayout();
    panels->setSpacing(0);
    panels->addWidget(build_left_panel(), 0, Qt::AlignTop);
    panels->addSpacing(PANEL_GAP);
    panels->addWidget(build_right_panel(), 0, Qt::AlignTop);
    panels->addStretch(1);
    layout->addLayout(panels);

    apply_plot_style_sections();
    apply_percentile_bands_mode();
    apply_annotation_enabling();
    apply_csv_folder_row();
    apply_lifespans_enabling();
}

QWidget* SimulationControlsEditFrame::build_left_panel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("left_panel"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnMinimumWidth(0, LEFT_COLUMN_MIN_WIDTH);
    grid->setColumnMinimumWidth(1, LEFT_COLUMN_MIN_WIDTH);

    grid->addWidget(bound_box(QStringLiteral("Constant Y Plots"), controls_.constant_y_plots,
                              QStringLiteral("Constant Y Plots."), "constant_y_plots", panel),
                    0, 0, Qt::AlignLeft);
    grid->addWidget(
        bound_box(QStringLiteral("Rebalance Every Year"), controls_.rebalance_every_year,
                  QStringLiteral("Rebalance Every Year."), "rebalance_every_year", panel),
        1, 0, Qt::AlignLeft);

    grid->addWidget(heading_label(QStringLiteral("Overlays"), panel), 0, 1, Qt::AlignLeft);
    // Each entry holds a pointer to a field of controls_. The array itself ends with this method,
    // but the boxes go on writing to the fields, so the pointers must not lead to local variables.
    const std::array<std::tuple<QString, bool*, QString, const char*>, 5> overlays = {{
        {QStringLiteral("Tax Impacts"), &controls_.overlay_tax_impacts,
         QStringLiteral("Add overlay of tax impacts\nOnly used for Portfolio Plots"),
         "overlay_tax_impacts"},
        {QStringLiteral("Fund Expense Impacts"), &controls_.overlay_fund_expense_impacts,
         QStringLiteral("Add overlay of fund expense impacts\nOnly used for Portfolio Plots"),
         "overlay_fund_expense_impacts"},
        {QStringLiteral("Household Expense Line Plot"), &controls_.overlay_household_expenses,
         QStringLiteral("Add overlay of household expenses\nOnly used for Income Plots"),
         "overlay_household_expenses"},
        {QStringLiteral("Household Profit/Loss Line Plot"), &controls_.overlay_profit_loss,
         QStringLiteral("Add overlay of profit/losses\nOnly used for Income Plots"),
         "overlay_profit_loss"},
        {QStringLiteral("Mark Last Retirement Age"), &controls_.overlay_retirement_age,
         QStringLiteral("Add a vertical line to mark last retirement age of husband or wife"),
         "overlay_retirement_age"},
    }};
    // Row 0 holds the heading, so the five overlays take rows 1 to 5 and row is 6 after the loop.
    // The annotation heading then goes into row 6 and the editor into row 7; another overlay moves
    // both down without further changes.
    int row = 1;
    for (const auto& [label, value, tooltip, name] : overlays) {
        grid->addWidget(bound_box(label, *value, tooltip, name, panel), row++, 1, Qt::AlignLeft);
    }

    // The annotation section starts in the row after the longer column.
    auto* heading_row = new QHBoxLayout();
    heading_row->addWidget(heading_label(QStringLiteral("Custom Annotations"), panel));
    annotate_box_ = bound_box(QStringLiteral("Enable"), controls_.annotate_plots,
                              QStringLiteral("Enable or disable custom plot annotations."),
                              "annotate_plots", panel);
    // A second handler beside the one bound_box connects. Qt runs them in the order of connection,
    // so annotate_plots is already stored when the rows are enabled or greyed.
    connect(annotate_box_, &QCheckBox::toggled, this, [this] { apply_annotation_enabling(); });
    heading_row->addWidget(annotate_box_);
    heading_row->addStretch(1);
    grid->addLayout(heading_row, row++, 0, 1, 2);
    annotations_editor_ = new AnnotationsEditFrame(panel, controls_.user_annotation_strings);
    // The enabled state is applied again whenever the list of rows changes, so that rows added
    // after construction follow the "Enable" box too.
    connect(annotations_editor_->rows(), &gui_utils::RowListEditor::rows_changed, this,
            [this] { apply_annotation_enabling(); });
    grid->addWidget(annotations_editor_, row, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    return panel;
}

QWidget* SimulationControlsEditFrame::build_right_panel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("right_panel"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(PANEL_GAP);

    // The grid's two spacings differ, so its inner columns take the usual spacing themselves.
    auto* first = new QVBoxLayout();
    first->setSpacing(ROW_SPACING);
    first->addWidget(new QLabel(QStringLiteral("Real/Nominal Mode"), panel));
    // The plot modes and plot styles are radio buttons with the same parent, which Qt would treat
    // as one exclusive set. Separate groups let one button of each set stay checked.
    auto* plot_modes = new QButtonGroup(panel);
    // Any stored text other than "real" shows as "Raw (nominal)", so one of the two buttons is
    // checked from the start.
    const bool real = controls_.plot_mode == "real";
    first->addWidget(choice_button(plot_modes, QStringLiteral("Real (inflation-adjusted)"), "real",
                                   QStringLiteral("Show inflation-adjusted values."), "plot_mode",
                                   panel, real, [this] { controls_.plot_mode = "real"; }));
    first->addWidget(choice_button(plot_modes, QStringLiteral("Raw (nominal)"), "raw",
                                   QStringLiteral("Show non-inflation-adjusted nominal values."),
                                   "plot_mode", panel, !real,
                                   [this] { controls_.plot_mode = "raw"; }));

    first->addSpacing(PLOT_STYLE_GAP);
    first->addWidget(new QLabel(QStringLiteral("Plot Style"), panel));
    plot_styles_ = new QButtonGroup(panel);
    const std::array<std::pair<QString, std::string>, 4> styles = {{
        {QStringLiteral("Fill"), "fill"},
        {QStringLiteral("Percentile Bands"), "monte_carlo"},
        {QStringLiteral("Sub Categories"), "sub_categories"},
        {QStringLiteral("Pre / Post Tax Savings"), "pre_post_tax"},
    }};
    // A stored style that matches none of the four keys is shown as "Fill". This affects only
    // which button starts checked; subplot_mode keeps its text until a button is switched on.
    const bool known_style = std::any_of(styles.begin(), styles.end(), [this](const auto& style) {
        return style.second == controls_.subplot_mode;
    });
    for (const auto& [label, value] : styles) {
        const bool chosen = known_style ? value == controls_.subplot_mode : value == "fill";
        // The handler runs long after the loop and the local array are gone, so it captures its
        // own copy of the key. A named copy is also needed because C++17 does not let a lambda
        // capture a structured binding.
        const std::string style = value;
        first->addWidget(choice_button(
            plot_styles_, label, value,
            QStringLiteral("Use ") + label + QStringLiteral(" plot style."), "subplot_mode", panel,
            chosen, [this, style] { _on_plot_style_changed(style); }));
    }
    first->addWidget(bound_box(QStringLiteral("Show Simulated Shortfall Rate"),
                               controls_.show_simulated_shortfall_rate,
                               QStringLiteral("Display the share of Monte Carlo runs that end in "
                                              "shortfall. This is a simulation outcome summary "
                                              "for educational use and is not financial advice."),
                               "show_simulated_shortfall_rate", panel));
    first->addSpacing(LIFESPANS_GAP);
    first->addWidget(build_lifespans_section(panel));
    first->addStretch(1);
    grid->addLayout(first, 0, 0);

    auto* second = new QVBoxLayout();
    second->setSpacing(ROW_SPACING);
    // The real-estate and percentile-bands sections share one cell and never show together.
    realestate_section_ = new QWidget(panel);
    realestate_section_->setObjectName(QStringLiteral("realestate_section"));
    auto* realestate_layout = new QVBoxLayout(realestate_section_);
    realestate_layout->setContentsMargins(0, 0, 0, 0);
    realestate_layout->addWidget(
        bound_box(QStringLiteral("Include Real Estate in Simulation"), controls_.include_realestate,
                  QStringLiteral("Include real estate in simulation results. Hidden when Plot "
                                 "Style is Monte Carlo."),
                  "include_realestate", realestate_section_));
    second->addWidget(realestate_section_);
    second->addWidget(build_percentile_bands_section(panel));
    second->addSpacing(CSV_SECTION_GAP);
    second->addWidget(build_csv_section(panel));
    second->addStretch(1);
    grid->addLayout(second, 0, 1);
    return panel;
}

// Builds the section that shares its place with the real-estate box. It stores the section, the
// "Historical Windows" button, the correlation box and the note in members, because
// apply_plot_style_sections, apply_percentile_bands_mode and _on_plot_style_changed use them
// later.
QWidget* SimulationControlsEditFrame::build_percentile_bands_section(QWidget* parent) {
    percentile_bands_section_ = new QWidget(parent);
    percentile_bands_section_->setObjectName(QStringLiteral("percentile_bands_section"));
    QWidget* section = percentile_bands_section_;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(new QLabel(QStringLiteral("Percentile Bands Mode"), section));
    auto* bands_modes = new QButtonGroup(section);
    // Makes the action for one mode button. The inner lambda keeps only the pointer, so mode must
    // be a string literal or something else that lives as long as the button. When the action
    // runs, the group has already unchecked the other button, so apply_percentile_bands_mode sees
    // the new state.
    const auto choose_mode = [this](const char* mode) {
        return [this, mode] {
            controls_.monte_carlo_mode = mode;
            apply_percentile_bands_mode();
        };
    };
    layout->addWidget(choice_button(
        bands_modes, QStringLiteral("Monte Carlo"), "pathBasedAnnualSampling",
        QStringLiteral("Sample one full annual return path using the configured return "
                       "assumptions."),
        "monte_carlo_mode", section, controls_.monte_carlo_mode == "pathBasedAnnualSampling",
        choose_mode("pathBasedAnnualSampling")));
    // A stored mode that matches neither key leaves both buttons unchecked, and
    // apply_percentile_bands_mode then treats the page as not historical: the correlation box is
    // enabled and the note hidden.
    historical_windows_button_ = choice_button(
        bands_modes, QStringLiteral("Historical Windows"), "rollingHistoricalWindows",
        QStringLiteral("Run all overlapping rolling historical return windows from the historical "
                       "CSV file."),
        "monte_carlo_mode", section, controls_.monte_carlo_mode == "rollingHistoricalWindows",
        choose_mode("rollingHistoricalWindows"));
    layout->addWidget(historical_windows_button_);

    layout->addSpacing(BANDS_STYLE_GAP);
    layout->addWidget(new QLabel(QStringLiteral("Percentile Bands Plot Style"), section));
    auto* bands_styles = new QButtonGroup(section);
    // The stored values stay short keys; the buttons read as words.
    struct BandStyle {
        QString label;
        const char* value;
        const char* tooltip;
    };
    const std::array<BandStyle, 3> band_styles = {{
        {QStringLiteral("Filled Band"), "fill", "Display Monte Carlo results using a filled band."},
        {QStringLiteral("Summary Lines"), "line",
         "Display Monte Carlo results using summary lines."},
        {QStringLiteral("All Paths"), "all_lines", "Display all Monte Carlo paths as lines."},
    }};
    for (const auto& [label, style, tooltip] : band_styles) {
        // Turned into a std::string so that the comparison below looks at the characters and not
        // at pointers, and so that the handler owns its copy.
        const std::string value = style;
        layout->addWidget(choice_button(
            bands_styles, label, value, QString::fromLatin1(tooltip), "monte_carlo_plot_style",
            section, controls_.monte_carlo_plot_style == value,
            [this, value] { controls_.monte_carlo_plot_style = value; }));
    }

    correlated_box_ = bound_box(
        QStringLiteral("Correlated Asset Returns"), controls_.use_correlated_returns,
        QStringLiteral("Use correlated annual returns across asset classes in Monte Carlo mode."),
        "use_correlated_returns", section);
    layout->addWidget(correlated_box_);
    historical_windows_note_ =
        new QLabel(QStringLiteral("Historical Windows uses annual returns from the historical CSV "
                                  "file.\nCorrelated returns do not apply in this mode."),
                   section);
    historical_windows_note_->setObjectName(QStringLiteral("historical_windows_note"));
    historical_windows_note_->setWordWrap(true);
    layout->addWidget(historical_windows_note_);
    return section;
}

QWidget* SimulationControlsEditFrame::build_csv_section(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("csv_section"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading_label(QStringLiteral("CSV Output"), section));

    csv_box_ = new QCheckBox(QStringLiteral("Write CSV Output"), section);
    csv_box_->setObjectName(QStringLiteral("output_csv_box"));
    // Any stored text except "None" counts as on. Such a text stays as it is until the box is
    // toggled; from then on only "Output" or "None" is written.
    csv_box_->setChecked(controls_.output_csv != "None");
    new Tooltip(csv_box_,
                QStringLiteral("Enable CSV output for simulation data. Default directory is "
                               "Pelmora on your desktop."),
                tip_font());
    connect(csv_box_, &QCheckBox::toggled, this, [this](bool checked) {
        controls_.output_csv = checked ? "Output" : "None";
        apply_csv_folder_row();
    });
    layout->addWidget(csv_box_);

    csv_folder_row_ = new QWidget(section);
    csv_folder_row_->setObjectName(QStringLiteral("csv_folder_row"));
    auto* row = new QHBoxLayout(csv_folder_row_);
    row->setContentsMargins(0, 0, 0, 0);
    csv_folder_entry_ =
        new FolderEntry(QString::fromStdString(controls_.csv_output_dir), csv_folder_row_);
    csv_folder_entry_->setObjectName(QStringLiteral("csv_output_dir_entry"));
    new Tooltip(csv_folder_entry_,
                QStringLiteral("Directory where CSV output files will be saved."), tip_font());
    // Stores every edit at once and without checking the path. Text set by _browse_csv_output_dir
    // takes this route as well, so that method does not write csv_output_dir itself.
    connect(csv_folder_entry_, &QLineEdit::textChanged, this,
            [this](const QString& text) { controls_.csv_output_dir = text.toStdString(); });
    row->addWidget(csv_folder_entry_);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), csv_folder_row_);
    browse->setObjectName(QStringLiteral("csv_browse_button"));
    new Tooltip(browse, QStringLiteral("Browse to select CSV output directory."), tip_font());
    connect(browse, &QPushButton::clicked, this, [this] { _browse_csv_output_dir(); });
    row->addWidget(browse);
    row->addStretch(1);
    layout->addWidget(csv_folder_row_);
    return section;
}

QWidget* SimulationControlsEditFrame::build_lifespans_section(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("lifespans_section"));
    // Labels above their controls keep the column as narrow as the choices above it.
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ROW_SPACING);

    layout->addWidget(new QLabel(QStringLiteral("Lifespans:"), section));
    lifespans_menu_ = new QComboBox(section);
    lifespans_menu_->setObjectName(QStringLiteral("lifespans_menu"));
    lifespans_menu_->addItems(gui_utils::choice_texts("lifespans"));
    const QString current = QString::fromStdString(controls_.lifespans);
    // findText compares exactly, including upper and lower case. The missing item has to be added
    // before setCurrentText, which on a menu that is not editable ignores a text it does not list.
    if (lifespans_menu_->findText(current) < 0) {
        // A value from elsewhere is shown as it is rather than replaced by the first choice.
        lifespans_menu_->addItem(current);
    }
    lifespans_menu_->setCurrentText(current);
    new Tooltip(lifespans_menu_,
                QStringLiteral("Through the horizon: everyone lives to the last simulated year.\n"
                               "Ages entered: each person dies in the year of the age at death "
                               "entered on the Income page.\n"
                               "Drawn from the life table: every path draws each person's age "
                               "at death from the national period life table."),
                tip_font());
    // Connected only after the menu is filled and set. Filling an empty menu selects its first
    // item and emits this signal, which would overwrite the stored lifespans with the first
    // choice. Inside the handler the value is stored first, because apply_lifespans_enabling reads
    // it from controls_.
    connect(lifespans_menu_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        controls_.lifespans = text.toStdString();
        apply_lifespans_enabling();
    });
    layout->addWidget(lifespans_menu_, 0, Qt::AlignLeft);

    layout->addWidget(
        new QLabel(QStringLiteral("Household spending after\na death (%):"), section));
    // The field works directly on spending_after_death_pct, with one function to read the typed
    // text and one to show the stored number. An empty text is reported as "Blank"; a malformed
    // and a negative number both as "Invalid". No upper limit is passed to the parser here.
    spending_after_death_entry_ = gui_utils::make_validated_field(
        controls_.spending_after_death_pct,
        [](std::string_view text) {
            return utilities::parse_decimal_field(text, {.blank_message = "Blank",
                                                         .invalid_message = "Invalid",
                                                         .negative_message = "Invalid"});
        },
        [](double stored) { return gui_utils::format_two_decimals(stored); }, section);
    spending_after_death_entry_->setObjectName(QStringLiteral("spending_after_death_pct_entry"));
    gui_utils::set_width_in_chars(spending_after_death_entry_, PERCENT_ENTRY_WIDTH);
    new Tooltip(spending_after_death_entry_,
                QStringLiteral("The household's expenses from the year after a death, in percent "
                               "of what the couple spent."),
                tip_font());
    layout->addWidget(spending_after_death_entry_, 0, Qt::AlignLeft);
    return section;
}

// The handler keeps a reference to value, so value must outlive the box: a field of controls_
// fits, a local variable does not. The name gets "_box" appended, so "annotate_plots" becomes the
// object name "annotate_plots_box".
QCheckBox* SimulationControlsEditFrame::bound_box(const QString& label, bool& value,
                                                  const QString& tooltip, const char* name,
                                                  QWidget* parent) {
    auto* box = new QCheckBox(label, parent);
    box->setObjectName(QString::fromLatin1(name) + QStringLiteral("_box"));
    box->setChecked(value);
    new Tooltip(box, tooltip, tip_font());
    connect(box, &QCheckBox::toggled, this, [&value](bool checked) { value = checked; });
    return box;
}

// Creates one radio button whose object name joins group and key, such as "plot_mode_real" for
// "plot_mode" and "real". The checked state is set before the signal is connected, so choose does
// not run during building. Afterwards it runs for a click and equally for setChecked from code,
// which _on_plot_style_changed relies on.
QRadioButton* SimulationControlsEditFrame::choice_button(
    QButtonGroup* group, const QString& label, const std::string& value, const QString& tooltip,
    const char* group_name, QWidget* parent, bool chosen, std::function<void()> choose) {
    auto* button = new QRadioButton(label, parent);
    button->setObjectName(QString::fromLatin1(group_name) + QLatin1Char('_') +
                          QString::fromStdString(value));
    button->setProperty(CHOICE_VALUE, QString::fromStdString(value));
    button->setChecked(chosen);
    group->addButton(button);
    new Tooltip(button, tooltip, tip_font());
    connect(button, &QRadioButton::toggled, this, [choose = std::move(choose)](bool checked) {
        // Switching emits toggled twice, off for the old button and on for the new one. Only the
        // second may act, or the old button would store its own key again.
        if (checked) {
            choose();
        }
    });
    return button;
}

void SimulationControlsEditFrame::_on_plot_style_changed(const std::string& style) {
    // Read before the next line overwrites it, since the test below needs both the old and the new
    // style.
    const std::string previous = controls_.subplot_mode;
    controls_.subplot_mode = style;
    // Leaving the percentile bands returns them to the historical windows for the next time.
    if (previous == "monte_carlo" && style != "monte_carlo") {
        controls_.monte_carlo_mode = "rollingHistoricalWindows";
        // If the button was off, this emits toggled and runs its choose_mode action, which also
        // greys the correlation box and shows the note. If it was already on, nothing is emitted
        // and nothing needs refreshing. Going from "monte_carlo" with "pathBasedAnnualSampling" to
        // "fill" thus leaves "rollingHistoricalWindows" stored.
        historical_windows_button_->setChecked(true);
    }
    apply_plot_style_sections();
}

// Reads the checked button, not subplot_mode, so the sections match what the page shows even when
// the stored style is unknown and "Fill" is checked in its place. The group already points to the
// new button when a style's handler gets here.
void SimulationControlsEditFrame::apply_plot_style_sections() {
    const bool bands = chosen_value(plot_styles_) == "monte_carlo";
    realestate_section_->setVisible(!bands);
    percentile_bands_section_->setVisible(bands);
}

void SimulationControlsEditFrame::apply_percentile_bands_mode() {
    const bool historical = historical_windows_button_->isChecked();
    // Greying the box does not untick it, so use_correlated_returns keeps its value while
    // historical windows are chosen.
    correlated_box_->setEnabled(!historical);
    historical_windows_note_->setVisible(historical);
}

void SimulationControlsEditFrame::apply_annotation_enabling() {
    annotations_editor_->set_rows_enabled(annotate_box_->isChecked());
}

// Hides the entry and its button together. The path stays in the entry and in csv_output_dir, and
// is there again when the box is ticked.
void SimulationControlsEditFrame::apply_csv_folder_row() {
    csv_folder_row_->setVisible(csv_box_->isChecked());
}

// Decides from the stored value, not from the menu, so controls_.lifespans has to be up to date
// before the call. Every value other than the horizon choice, including one the menu did not list
// at first, leaves the percentage open for input.
void SimulationControlsEditFrame::apply_lifespans_enabling() {
    spending_after_death_entry_->setEnabled(controls_.lifespans != lifeTable::LIFESPANS_HORIZON);
}

void SimulationControlsEditFrame::_browse_csv_output_dir() {
    const QString chosen = folder_chooser_(this, QStringLiteral("Select CSV Output Directory"),
                                           csv_folder_entry_->text());
    // A cancelled dialog gives an empty string; returning here keeps the folder entered before.
    if (chosen.isEmpty()) {
        return;
    }
    // Emits textChanged when the path differs from the current one, and that handler stores it in
    // csv_output_dir.
    csv_folder_entry_->setText(chosen);
    // A folder that cannot be created is left for the run to report.
    std::error_code ignored;
    // This overload puts a file system error into its last argument instead of throwing out of the
    // click handler. Missing parent folders are created too, and a folder that already exists is
    // no error. Only a browsed folder is created here; a typed one is just stored.
    std::filesystem::create_directories(std::filesystem::path(chosen.toStdString()), ignored);
}
