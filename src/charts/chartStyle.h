#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QSize>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

struct Person;
class Simulation;

// The look the three charts share: sizes of the 100-pixels-per-inch figure, fonts, colours, the
// "blue_cyan" colour scale, the dollar tick labels, the year tick rules and the retirement offset.
namespace chartStyle {

inline constexpr double PIXELS_PER_INCH = 100.0;

// A figure of the given inches on screen and in image files.
QSize figure_size(double width_inches, double height_inches);

// Point sizes (text, line widths) in pixels of the figure: a point is 1/72 inch.
double points_to_pixels(double points);

// The chart font ("Arial") at a point size of the figure.
QFont chart_font(double points, bool bold = false);

// How much the text floating over a plotting area (annotation blocks, the shortfall label) is
// scaled for the area's height in pixels: 1 from 400 pixels up, in proportion below, but never
// under 0.7, so that a small panel of the explorer still has room beside its data.
double floating_text_scale(double area_height_pixels);

// A CSS colour keyword ("darkblue", "lightcoral") or #RRGGBB, with an opacity from 0 to 1.
// Empty or unknown names give black, so that a stray name in a scenario file still draws.
QColor named_color(std::string_view name, double opacity = 1.0);

// A solid pen of a colour and a width in points.
QPen line_pen(const QColor& color, double width_points);

// The chart's colour scale "blue_cyan": a linear blend in RGB from cyan "#00FFFF" at 0 to dark
// blue "#00008B" at 1, held as 256 evenly spaced colours. Position t picks entry
// floor(256 · t), entry 255 for t = 1; positions outside 0 ... 1 take the nearest end.
inline constexpr int BLUE_CYAN_SIZE = 256;
QColor blue_cyan(double position, double opacity = 1.0);

// A dollar value for a tick label: truncated toward zero to a whole number, with a comma
// between groups of three digits and no currency sign (1234567.9 reads 1,234,567).
QString whole_dollars(double value);

// A dollar amount for a readout or a table: "$1,234" or "-$1,234", truncated toward zero like
// whole_dollars.
QString signed_dollars(double value);

// The step of the year ticks for n years: 1 up to 10, 2 up to 20, 5 up to 50, else 10.
int year_tick_step(int n);

// The multiples of the step from 0 up to n, with or without n itself.
std::vector<double> year_ticks(int n, bool include_last);

// The year offset of the retirement line, or nothing when the line is off or no husband is
// given: the husband's years to retirement, or the larger of both persons' when the second
// person is enabled and given, clamped to 0 ... n.
std::optional<int> retirement_offset(const Simulation& sim_config, const Person* husband,
                                     const Person* wife, int n);

// "Real" when plot_mode is "real", "Nominal" for any other value.
QString value_type_text(const Simulation& sim_config);

// "Start Year: 2026 | Inflation: 2.5%", the caption under the single-path charts.
QString start_year_caption(const Simulation& sim_config);

} // namespace chartStyle
