// How long the lesson panel takes to open each step of every lesson: the step's figures worked
// out, its text filled and its views opened, as a click on "Next" does it. The success map draws
// on a worker thread after the step has opened and is not counted. Runs offscreen; prints the
// median and the slowest of the runs of each step, then the median over all steps. A step that
// fails to open ends the run with its message and exit status 1.
//
//   pelmora_lesson_steps [runs]

#include "gui/lessons/lessonPanel.h"
#include "gui/lessons/lessonProgress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir home;
    LessonPanel panel(lesson::lessons_folder(),
                      LessonProgress(home.filePath(QStringLiteral("progress.json")).toStdString()),
                      {});
    panel.show();
    std::vector<double> medians;
    for (int row = 0; row < panel.lesson_list()->count(); ++row) {
        panel.start_lesson(row);
        const lesson::Lesson* taken = panel.lesson();
        if (taken == nullptr) {
            std::fprintf(stderr, "lesson %d cannot be read\n", row + 1);
            return 1;
        }
        for (std::size_t step = 0; step < taken->steps.size(); ++step) {
            std::vector<double> times;
            for (int run = 0; run < runs; ++run) {
                panel.show_step(step);
                QCoreApplication::processEvents();
                if (!panel.message().isEmpty()) {
                    std::fprintf(stderr, "%s\n", panel.message().toUtf8().constData());
                    return 1;
                }
                times.push_back(panel.last_step_ms());
            }
            medians.push_back(median(times));
            fmt::print("{:<24} step {}  median {:7.1f} ms  slowest {:7.1f} ms\n", taken->name,
                       step + 1, medians.back(), *std::max_element(times.begin(), times.end()));
        }
        panel.close_lesson();
        QCoreApplication::processEvents();
    }
    fmt::print("all {} steps: median {:.1f} ms, slowest median {:.1f} ms\n", medians.size(),
               median(medians), *std::max_element(medians.begin(), medians.end()));
    return 0;
}
