/*
 * Holds the conversions behind the charts' common look: inches and points to pixels, names and
 * positions to colours, amounts to dollar text, and a number of years to axis ticks. Figure sizes,
 * fonts and line widths rest on the same pixels-per-inch constant, so they keep their proportions
 * if it changes. The last helpers read the simulation's settings to place the retirement line and
 * word the captions. The one piece of kept state is the colour table, built on first use.
 */
#include "charts/chartStyle.h"

#include "dataClasses/person.h"
#include "sim/config/simulationObject.h"
#include "utils/textFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <string>

namespace chartStyle {

QSize figure_size(double width_inches, double height_inches) {
    return {static_cast<int>(std::lround(width_inches * PIXELS_PER_INCH)),
            static_cast<int>(std::lround(height_inches * PIXELS_PER_INCH))};
}

// At 100 pixels per inch, 9 points give 9 * 100 / 72 = 12.5 pixels.
double points_to_pixels(double points) {
    return points * PIXELS_PER_INCH / 72.0;
}

// QFont takes whole pixel sizes, so the size is rounded: 10 points are 13.89 pixels and become 14.
QFont chart_font(double points, bool bold) {
    QFont font(QStringLiteral("Arial"));
    // Pixel sizes keep the text in proportion to the figure on every screen and in every file.
    font.setPixelSize(static_cast<int>(std::lround(points_to_pixels(points))));
    font.setBold(bold);
    return font;
}

double floating_text_scale(double area_height_pixels) {
    constexpr double full_size_from = 400.0;
    constexpr double smallest = 0.7;
    // A height of 320 pixels gives 0.8; at 200 pixels the ratio 0.5 is raised to 0.7.
    return std::clamp(area_height_pixels / full_size_from, smallest, 1.0);
}

QColor named_color(std::string_view name, double opacity) {
    QColor color =
        QColor::fromString(QUtf8StringView(name.data(), static_cast<qsizetype>(name.size())));
    if (!color.isValid()) {
        color = Qt::black;
    }
    // Set after the fallback, so the opacity applies to the substituted black as well.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QPen line_pen(const QColor& color, double width_points) {
    QPen pen(color);
    pen.setWidthF(points_to_pixels(width_points));
    // A flat cap ends the line exactly at its last point; Qt's default square cap would extend it
    // by half the pen's width.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

namespace {

// Entry i blends the ends at i / 255 and rounds each channel to the nearest of 256 levels.
std::array<QRgb, BLUE_CYAN_SIZE> make_blue_cyan_table() {
    constexpr std::array<double, 3> low = {0.0, 255.0, 255.0}; // #00FFFF
    constexpr std::array<double, 3> high = {0.0, 0.0, 139.0};  // #00008B
    std::array<QRgb, BLUE_CYAN_SIZE> table{};
    for (int i = 0; i < BLUE_CYAN_SIZE; ++i) {
        // Dividing by 255 rather than 256 lets the last entry reach the dark end exactly. Entry 51
        // has t = 0.2, so green is 255 - 51 = 204 and blue is 255 - 23.2 = 231.8, stored as 232.
        const double t = static_cast<double>(i) / (BLUE_CYAN_SIZE - 1);
        std::array<int, 3> channel{};
        for (std::size_t c = 0; c < 3; ++c) {
            channel[c] = static_cast<int>(std::lround(low[c] + (high[c] - low[c]) * t));
        }
        table[static_cast<std::size_t>(i)] = qRgb(channel[0], channel[1], channel[2]);
    }
    return table;
}

} // namespace

QColor blue_cyan(double position, double opacity) {
    static const std::array<QRgb, BLUE_CYAN_SIZE> table = make_blue_cyan_table();
    // Position 0.5 picks entry 128. Position 1 gives 256, one past the table, and the clamp brings
    // it back to 255.
    const double scaled = std::floor(position * BLUE_CYAN_SIZE);
    const int entry = static_cast<int>(std::clamp(scaled, 0.0, double{BLUE_CYAN_SIZE - 1}));
    QColor color = QColor::fromRgb(table[static_cast<std::size_t>(entry)]);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QString whole_dollars(double value) {
    return QString::fromStdString(textFormat::grouped_whole_number(std::trunc(value)));
}

// The sign is taken from the value before truncation and the digits from its absolute value, which
// puts the minus in front of the dollar sign.
QString signed_dollars(double value) {
    return (value < 0 ? QStringLiteral("-$") : QStringLiteral("$")) +
           whole_dollars(std::abs(value));
}

int year_tick_step(int n) {
    if (n <= 10) {
        return 1;
    }
    if (n <= 20) {
        return 2;
    }
    if (n <= 50) {
        return 5;
    }
    return 10;
}

std::vector<double> year_ticks(int n, bool include_last) {
    const int step = year_tick_step(n);
    std::vector<double> ticks;
    // The last year appears only if it is a multiple of the step. For n = 20 the ticks end at 20
    // or 18 depending on include_last; for n = 23 the step is 5 and they end at 20 either way.
    for (int t = 0; include_last ? t <= n : t < n; t += step) {
        ticks.push_back(t);
    }
    return ticks;
}

std::optional<int> retirement_offset(const Simulation& sim_config, const Person* husband,
                                     const Person* wife, int n) {
    if (!sim_config.overlay_retirement_age || husband == nullptr) {
        return std::nullopt;
    }
    // Ages 60 and 55 with retirement at 65 and 67 give 5 and 12, so the line stands at year 12.
    // Someone already retired gives a negative offset, which the clamp turns into 0.
    int offset = husband->retire_age - husband->age;
    if (sim_config.second_person_enabled && wife != nullptr) {
        offset = std::max(offset, wife->retire_age - wife->age);
    }
    // std::clamp needs an upper bound no lower than the lower one, hence the max for a negative n.
    return std::clamp(offset, 0, std::max(n, 0));
}

QString value_type_text(const Simulation& sim_config) {
    return sim_config.plot_mode == "real" ? QStringLiteral("Real") : QStringLiteral("Nominal");
}

QString start_year_caption(const Simulation& sim_config) {
    // The rate is stored as a fraction: 0.025 is shown as 2.5%.
    return QString::fromStdString(fmt::format("Start Year: {} | Inflation: {:.1f}%",
                                              sim_config.start_year,
                                              sim_config.inflation_rate * 100.0));
}

} // namespace chartStyle
